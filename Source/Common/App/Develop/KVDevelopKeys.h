#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// One develop setting that Kavora exchanges with Lightroom.
struct KVDevelopKey {
    QString key;
    bool hasProcess2012Name = false;   // Lightroom knows it as key + "2012"
};

// The develop settings Kavora knows, built before main runs and never changed afterwards, so
// any thread may read it.
class KVDevelopKeyTable {
public:
    KVDevelopKeyTable();

    const KVDevelopKey* find(const QString& inKey) const;
    // The keys in table order (the order in which JSON is read).
    const QStringList& keys() const { return mKeys; }

private:
    QHash<QString, KVDevelopKey> mByKey;
    QStringList mKeys;
};

extern const KVDevelopKeyTable kDevelopKeys;

// The name Lightroom expects for a key ("Exposure" -> "Exposure2012"); empty for a key that
// is not in the table.
QString developKeyHostName(const QString& inKey);
