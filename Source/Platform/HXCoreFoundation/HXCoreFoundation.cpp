#include "HXCoreFoundation.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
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

namespace {

QCollator makeCollator(bool inNumeric, bool inCaseInsensitive)
{
    // The C locale collates by code point and has no numeric mode: a process started without
    // a language (services, tests) compares as English does.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(inNumeric);
    collator.setCaseSensitivity(inCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return collator;
}

// QCollator is not safe to share between threads: each thread has its own four.
const QCollator& collator(bool inNumeric, bool inCaseInsensitive)
{
    thread_local const QCollator sCollators[2][2] = {
        {makeCollator(false, false), makeCollator(false, true)},
        {makeCollator(true, false), makeCollator(true, true)},
    };
    return sCollators[inNumeric ? 1 : 0][inCaseInsensitive ? 1 : 0];
}

// The text with its accents and other combining marks taken off.
QString withoutDiacritics(const QString& inText)
{
    const QString decomposed = inText.normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            stripped.append(c);
    }
    return stripped;
}

CFComparisonResult sign(int inResult)
{
    return inResult < 0 ? kCFCompareLessThan : (inResult > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo);
}

} // namespace

CFComparisonResult HXCFStringCompareTexts(const QString& inA, const QString& inB, CFStringCompareFlags inOptions)
{
    const bool numeric = (inOptions & kCFCompareNumerically) != 0;
    const bool caseInsensitive = (inOptions & kCFCompareCaseInsensitive) != 0;
    const bool diacriticInsensitive = (inOptions & kCFCompareDiacriticInsensitive) != 0;
    const QCollator& chosen = collator(numeric, caseInsensitive);
    CFComparisonResult result = diacriticInsensitive
                                    ? sign(chosen.compare(withoutDiacritics(inA), withoutDiacritics(inB)))
                                    : sign(chosen.compare(inA, inB));
    if (result == kCFCompareEqualTo && (inOptions & kCFCompareForcedOrdering) && inA != inB) {
        // Texts the options call equal still get one order: the strict collation's, and the
        // code points' where even that sees no difference.
        result = sign(collator(numeric, false).compare(inA, inB));
        if (result == kCFCompareEqualTo)
            result = sign(inA.compare(inB));
    }
    return result;
}

CFComparisonResult CFStringCompare(CFStringRef inA, CFStringRef inB, CFStringCompareFlags inOptions)
{
    return HXCFStringCompareTexts(HXCFStringGetQString(inA), HXCFStringGetQString(inB), inOptions);
}
