// The string comparison the styles menu orders its names by: numeric, case- and
// accent-insensitive, and with forced ordering never calling two different names equal.

#include "HXCoreFoundation/HXCoreFoundation.h"

#include <gtest/gtest.h>

TEST(HXCFStringCompareTest, OptionsTable)
{
    constexpr CFStringCompareFlags kStyles =
        kCFCompareCaseInsensitive | kCFCompareNumerically | kCFCompareDiacriticInsensitive | kCFCompareForcedOrdering;
    constexpr CFStringCompareFlags kLoose = kCFCompareCaseInsensitive | kCFCompareDiacriticInsensitive;
    struct Case {
        const char* a;
        const char* b;
        CFStringCompareFlags options;
        int expected;
    };
    const Case cases[] = {
        {"Style 2", "style 10", kStyles, -1},
        {"Style 2", "Style 10", 0, 1},                    // without numeric: '1' < '2'
        {"Café", "cafe", kLoose, 0},
        {"Café", "Cafe", kCFCompareCaseInsensitive, 1},   // the accent counts without the option
        {"Café", "cafe", kStyles, 1},                     // forced: different texts are ordered
        {"cafe", "Cafe", kStyles, -1},
        {"Éclair", "eclairs", kStyles, -1},
        {"b", "Á", kStyles, 1},
        {"same", "same", kStyles, 0},
        {"", "a", kStyles, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 / %2 / %3").arg(QString::fromUtf8(c.a), QString::fromUtf8(c.b)).arg(c.options).toStdString());
        CFStringRef a = HXCFStringCreate(QString::fromUtf8(c.a));
        CFStringRef b = HXCFStringCreate(QString::fromUtf8(c.b));
        EXPECT_EQ(CFStringCompare(a, b, c.options), c.expected);
        EXPECT_EQ(CFStringCompare(b, a, c.options), -c.expected);
        CFRelease(a);
        CFRelease(b);
    }
    EXPECT_EQ(CFStringCompare(nullptr, CFSTR(""), kStyles), kCFCompareEqualTo);
}
