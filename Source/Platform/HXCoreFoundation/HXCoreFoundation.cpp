#include "HXCoreFoundation.h"

#include <QHash>
#include <QMutex>

CFTypeRef CFRetain(CFTypeRef inObject)
{
    if (inObject)
        const_cast<HXCFType*>(inObject)->AddRef();
    return inObject;
}

void CFRelease(CFTypeRef inObject)
{
    if (inObject)
        const_cast<HXCFType*>(inObject)->Release();
}

CFStringRef HXCFConstantString(const char* inText)
{
    // Never freed: constants live for the process, and the table stays reachable to the end so
    // leak checkers do not count them.
    static QMutex sMutex;
    static auto* sStrings = new QHash<QByteArray, HXCFString*>;
    const QByteArray key(inText ? inText : "");
    QMutexLocker lock(&sMutex);
    auto it = sStrings->find(key);
    if (it != sStrings->end())
        return it.value();
    auto* s = new HXCFString(QString::fromUtf8(key));
    s->mImmortal = true;
    sStrings->insert(key, s);
    return s;
}

CFStringRef HXCFStringCreate(const QString& inText)
{
    return new HXCFString(inText);
}

CFDataRef HXCFDataCreate(const QByteArray& inBytes)
{
    return new HXCFData(inBytes);
}

CFURLRef HXCFURLCreate(const QUrl& inUrl)
{
    return new HXCFURL(inUrl);
}

QString HXCFStringGetQString(CFStringRef inString)
{
    return inString ? inString->value() : QString();
}

QByteArray HXCFDataGetBytes(CFDataRef inData)
{
    return inData ? inData->value() : QByteArray();
}

const unsigned char* CFDataGetBytePtr(CFDataRef inData)
{
    return inData ? reinterpret_cast<const unsigned char*>(inData->value().constData()) : nullptr;
}

long CFDataGetLength(CFDataRef inData)
{
    return inData ? long(inData->value().size()) : 0;
}

QUrl HXCFURLGetQUrl(CFURLRef inUrl)
{
    return inUrl ? inUrl->value() : QUrl();
}
