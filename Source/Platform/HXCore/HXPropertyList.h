#pragma once

#include <QByteArray>
#include <QVariant>

// Property lists, read and written through libplist. In memory a property list is a QVariant:
// QVariantMap (dictionary), QVariantList (array), bool, qint64, double, QString, QByteArray
// (data) or QDateTime (date).

enum HXPropertyListFormat : int {
    kHXPropertyListXMLFormat = 100,
    kHXPropertyListBinaryFormat = 200,
};

// Parses binary or XML property-list bytes. Empty or malformed data gives kHXStatusBadInput.
int HXUtilsCreatePropertyListFromData(const QByteArray& inData, QVariant& outValue);

// Serialises a property list in the given format. A value of a type a property list cannot hold
// gives kHXStatusBadInput and leaves outData empty.
int HXUtilsCreatePropertyListData(const QVariant& inValue, int inFormat, QByteArray& outData);
