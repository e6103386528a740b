/*
 * Orders texts with digit runs compared as numbers, ignoring case only when the caller asks.
 */
#include "HXNaturalStringCompare.h"

#include "HXCoreFoundation/HXCoreFoundation.h"

int NaturalStringCompare(const QString& inA, const QString& inB, bool inCaseInsensitive)
{
    return HXCFStringCompareTexts(inA, inB, kCFCompareNumerically | (inCaseInsensitive ? CFStringCompareFlags(kCFCompareCaseInsensitive) : 0u));
}
