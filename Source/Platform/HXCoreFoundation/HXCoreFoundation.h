#pragma once

#include "HXCore/CBaseCore.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// A small CoreFoundation-style object layer over Qt types. Objects are reference counted:
// one obtained from a function whose name holds Create or Copy belongs to the caller and is
// released with CFRelease; one from a Get function is borrowed. Constant strings made with
// CFSTR live for the whole process and ignore retain and release.

class HXCFType : public CBaseCore {
public:
    int AddRef() override { return mImmortal ? 1 : CBaseCore::AddRef(); }
    int Release() override { return mImmortal ? 1 : CBaseCore::Release(); }
protected:
    bool mImmortal = false;
    friend const class HXCFString* HXCFConstantString(const char* inText);
};

class HXCFString : public HXCFType {
public:
    explicit HXCFString(QString inValue) : mValue(std::move(inValue)) {}
    const QString& value() const { return mValue; }
private:
    QString mValue;
};

class HXCFData : public HXCFType {
public:
    explicit HXCFData(QByteArray inValue) : mValue(std::move(inValue)) {}
    const QByteArray& value() const { return mValue; }
private:
    QByteArray mValue;
};

class HXCFURL : public HXCFType {
public:
    explicit HXCFURL(QUrl inValue) : mValue(std::move(inValue)) {}
    const QUrl& value() const { return mValue; }
private:
    QUrl mValue;
};

using CFTypeRef = const HXCFType*;
using CFStringRef = const HXCFString*;
using CFDataRef = const HXCFData*;
using CFURLRef = const HXCFURL*;

CFTypeRef CFRetain(CFTypeRef inObject);
void CFRelease(CFTypeRef inObject);

// Owns the one reference of a CF-style object that a Create or Copy call handed out, and
// releases it when it goes. Not copyable.
template <typename Ref>
class HXCFOwner {
public:
    explicit HXCFOwner(Ref inObject = nullptr) : mObject(inObject) {}
    ~HXCFOwner() { CFRelease(mObject); }
    HXCFOwner(const HXCFOwner&) = delete;
    HXCFOwner& operator=(const HXCFOwner&) = delete;

    Ref get() const { return mObject; }
    // Releases what it holds and takes inObject over.
    void reset(Ref inObject = nullptr)
    {
        CFRelease(mObject);
        mObject = inObject;
    }
    // For an out-parameter of a Copy call: releases what it holds first.
    Ref* out()
    {
        reset();
        return &mObject;
    }

private:
    Ref mObject;
};

// The interned constant string for a literal, made once and never freed.
CFStringRef HXCFConstantString(const char* inText);
#define CFSTR(text) HXCFConstantString("" text "")

CFStringRef HXCFStringCreate(const QString& inText);
CFDataRef HXCFDataCreate(const QByteArray& inBytes);
CFURLRef HXCFURLCreate(const QUrl& inUrl);

// Borrowed views of the value; an empty value for a null reference.
QString HXCFStringGetQString(CFStringRef inString);
QByteArray HXCFDataGetBytes(CFDataRef inData);
// The bytes of a data object and their count, as CoreFoundation reads them; null and 0 for a
// null reference. The pointer is borrowed: valid while the object lives.
const unsigned char* CFDataGetBytePtr(CFDataRef inData);
long CFDataGetLength(CFDataRef inData);
QUrl HXCFURLGetQUrl(CFURLRef inUrl);

// Options of CFStringCompare, combined with |.
using CFStringCompareFlags = unsigned;
enum : CFStringCompareFlags {
    kCFCompareCaseInsensitive = 1,
    kCFCompareNumerically = 64,            // runs of digits by their value: "Style 2" < "Style 10"
    kCFCompareDiacriticInsensitive = 128,  // "e" and "é" alike
    kCFCompareForcedOrdering = 512,        // texts that differ never compare equal
};
enum CFComparisonResult : int { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 };

// Compares two strings by the locale's collation (English when the process has none) with the
// options. A null string compares as the empty one. Any thread.
CFComparisonResult CFStringCompare(CFStringRef inA, CFStringRef inB, CFStringCompareFlags inOptions);
// The same comparison of two texts.
CFComparisonResult HXCFStringCompareTexts(const QString& inA, const QString& inB, CFStringCompareFlags inOptions);
