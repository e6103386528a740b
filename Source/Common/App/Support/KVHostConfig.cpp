/*
 * Keeps the process-wide host configuration: the product and edition, the ordered plug-in
 * identifier lists and a fixed set of yes or no answers. completeForProduct looks up the product,
 * derives the edition from it and then fills the identifier map, which buildList expands from two
 * constant tables. productDisplayName and supportFolderPath pass the stored product on, so they
 * depend on completeForProduct having set it. The capability answers depend on no stored state.
 */
#include "KVHostConfig.h"

#include "HXQtCore/HXTRXPluginIDs.h"

// The one instance the application shares; KVDocLoader, for one, takes the product name in its
// messages from it.
KVHostConfig gKVHostConfig;

namespace {

// One application identifier in its numbered forms: "%1%2" of the identifier and each number,
// from the highest down; 0 stands for the bare identifier.
struct SiblingIDs {
    // The bare form, without a number; buildList appends the digits directly, with no separator.
    const char* identifier;
    // Largest number appended. A row yields highest + 1 identifiers, since the bare form is added
    // after the numbered ones.
    int highest;
};

// Photo-processing hosts, in the order the libraries try them.
const SiblingIDs kProcessLists[] = {
    {"com.halvex.tagsmith.process", 3},
    {"com.halvex.kavora.process", 2},
    {"com.halvex.lumivane.process", 4},
    {"com.halvex.strafold.process", 2},
    {"com.halvex.photoplug.process", 1},
};

// Matches the process table row for row, with the same order and the same highest numbers. Each
// table expands to 17 identifiers: 4 + 3 + 5 + 3 + 2. A host added to one table needs a row in the
// other if it offers both kinds.
const SiblingIDs kResizeLists[] = {
    {"com.halvex.tagsmith.resize", 3},
    {"com.halvex.kavora.resize", 2},
    {"com.halvex.lumivane.resize", 4},
    {"com.halvex.strafold.resize", 2},
    {"com.halvex.photoplug.resize", 1},
};

// Flattens a table into one list, keeping the row order and counting down within each row. N is
// deduced from the array, so a new row needs no count changed elsewhere. A row with highest 2
// gives the identifier ending in 2, then the one ending in 1, then the bare one, before the next
// row starts.
template <size_t N>
std::list<QString> buildList(const SiblingIDs (&inLists)[N])
{
    std::list<QString> result;
    for (const SiblingIDs& ids : inLists) {
        // Runs down to 0 inclusive; stopping at 1 would lose the bare identifier.
        for (int number = ids.highest; number >= 0; --number) {
            const QString id = QString::fromLatin1(ids.identifier);
            // The first arg fills %1 with the identifier and the second fills %2 with the number.
            // This relies on the identifiers holding no percent sign, which the second arg could
            // otherwise replace.
            result.push_back(number == 0 ? id : QStringLiteral("%1%2").arg(id).arg(number));
        }
    }
    return result;
}

} // namespace

QString KVHostConfig::productDisplayName() const
{
    return HXQtStringUtils::createQStringFromCFStringRef(HXProductGetDisplayName(mProduct));
}

// The order matters: the edition lookup needs the product found just before it. mEditionIndex is
// read but not set here, so it must hold its value before the call.
void KVHostConfig::completeForProduct(CFStringRef inProductKey)
{
    mProductKey = inProductKey;
    mProduct = HXProductGetProduct(mProductKey, 0);
    mEdition = HXProductGetEdition(mProduct, 3, mEditionIndex);
    fillPluginIdMap();
}

void KVHostConfig::fillPluginIdMap()
{
    // Capability 1 answers true: the host lists its sibling processors and resizers.
    const std::list<QString> process = buildList(kProcessLists);
    // The preferred identifier is the head of the process list, which is the first row's
    // identifier with 3 appended. Reordering the table or changing that row's highest number
    // therefore changes mPluginID as well. The empty test guards front, which is undefined on an
    // empty list.
    mPluginID = process.empty() ? QString() : process.front();
    mPluginIdMap[HXQtStringUtils::createQStringFromCFStringRef(kHXTRXPluginIDProcess)] = process;
    // The only capability consulted in these methods. If it answered false, this call would add no
    // resize list, while the process list and mPluginID would be filled as before.
    if (capability1())
        mPluginIdMap[HXQtStringUtils::createQStringFromCFStringRef(kHXTRXPluginIDResize)] = buildList(kResizeLists);
}

// Returns a default-constructed path when the lookup fails, so callers must be ready for one that
// names no folder. inShared is passed straight to the product lookup.
HXQtPath KVHostConfig::supportFolderPath(bool inShared) const
{
    HXQtPath path;
    CFURLRef url = nullptr;
    if (HXProductGetSupportURLCopy(mProduct, inShared, 2, 0, true, &url) == 0)
        path.setPath(url, true, 0);
    // Core Foundation's Copy naming makes the caller the owner of the URL. The release stands
    // apart from the status test, so a URL handed back along with a failure is released too, and
    // it follows setPath, which still reads the URL.
    if (url)
        CFRelease(url);
    return path;
}

// Capability answers, in declaration order.
bool KVHostConfig::capability1() const { return true; }
// The answers that are false are 2 to 10, 20 to 22, 34, 35, 42 and 43, which is 16 of the 112.
// Each answer is a constant that reads no member, so it is the same before and after
// completeForProduct.
bool KVHostConfig::capability2() const { return false; }
bool KVHostConfig::capability3() const { return false; }
bool KVHostConfig::capability4() const { return false; }
bool KVHostConfig::capability5() const { return false; }
bool KVHostConfig::capability6() const { return false; }
bool KVHostConfig::capability7() const { return false; }
bool KVHostConfig::capability8() const { return false; }
// From 11 to 19 the answers are true.
bool KVHostConfig::capability9() const { return false; }
bool KVHostConfig::capability10() const { return false; }
bool KVHostConfig::capability11() const { return true; }
bool KVHostConfig::capability12() const { return true; }
bool KVHostConfig::capability13() const { return true; }
bool KVHostConfig::capability14() const { return true; }
bool KVHostConfig::capability15() const { return true; }
bool KVHostConfig::capability16() const { return true; }
bool KVHostConfig::capability17() const { return true; }
bool KVHostConfig::capability18() const { return true; }
bool KVHostConfig::capability19() const { return true; }
bool KVHostConfig::capability20() const { return false; }
bool KVHostConfig::capability21() const { return false; }
bool KVHostConfig::capability22() const { return false; }
// From 23 to 33 the answers are true again.
bool KVHostConfig::capability23() const { return true; }
bool KVHostConfig::capability24() const { return true; }
bool KVHostConfig::capability25() const { return true; }
bool KVHostConfig::capability26() const { return true; }
bool KVHostConfig::capability27() const { return true; }
bool KVHostConfig::capability28() const { return true; }
bool KVHostConfig::capability29() const { return true; }
bool KVHostConfig::capability30() const { return true; }
bool KVHostConfig::capability31() const { return true; }
bool KVHostConfig::capability32() const { return true; }
bool KVHostConfig::capability33() const { return true; }
bool KVHostConfig::capability34() const { return false; }
bool KVHostConfig::capability35() const { return false; }
bool KVHostConfig::capability36() const { return true; }
bool KVHostConfig::capability37() const { return true; }
bool KVHostConfig::capability38() const { return true; }
bool KVHostConfig::capability39() const { return true; }
bool KVHostConfig::capability40() const { return true; }
bool KVHostConfig::capability41() const { return true; }
bool KVHostConfig::capability42() const { return false; }
bool KVHostConfig::capability43() const { return false; }
// Everything from 44 to the last answer, 112, is true, with no exception in between.
bool KVHostConfig::capability44() const { return true; }
bool KVHostConfig::capability45() const { return true; }
bool KVHostConfig::capability46() const { return true; }
bool KVHostConfig::capability47() const { return true; }
bool KVHostConfig::capability48() const { return true; }
bool KVHostConfig::capability49() const { return true; }
bool KVHostConfig::capability50() const { return true; }
bool KVHostConfig::capability51() const { return true; }
bool KVHostConfig::capability52() const { return true; }
bool KVHostConfig::capability53() const { return true; }
bool KVHostConfig::capability54() const { return true; }
bool KVHostConfig::capability55() const { return true; }
bool KVHostConfig::capability56() const { return true; }
bool KVHostConfig::capability57() const { return true; }
bool KVHostConfig::capability58() const { return true; }
bool KVHostConfig::capability59() const { return true; }
bool KVHostConfig::capability60() const { return true; }
bool KVHostConfig::capability61() const { return true; }
bool KVHostConfig::capability62() const { return true; }
bool KVHostConfig::capability63() const { return true; }
bool KVHostConfig::capability64() const { return true; }
bool KVHostConfig::capability65() const { return true; }
bool KVHostConfig::capability66() const { return true; }
bool KVHostConfig::capability67() const { return true; }
bool KVHostConfig::capability68() const { return true; }
bool KVHostConfig::capability69() const { return true; }
bool KVHostConfig::capability70() const { return true; }
bool KVHostConfig::capability71() const { return true; }
bool KVHostConfig::capability72() const { return true; }
bool KVHostConfig::capability73() const { return true; }
bool KVHostConfig::capability74() const { return true; }
bool KVHostConfig::capability75() const { return true; }
bool KVHostConfig::capability76() const { return true; }
bool KVHostConfig::capability77() const { return true; }
bool KVHostConfig::capability78() const { return true; }
bool KVHostConfig::capability79() const { return true; }
bool KVHostConfig::capability80() const { return true; }
bool KVHostConfig::capability81() const { return true; }
bool KVHostConfig::capability82() const { return true; }
bool KVHostConfig::capability83() const { return true; }
bool KVHostConfig::capability84() const { return true; }
bool KVHostConfig::capability85() const { return true; }
bool KVHostConfig::capability86() const { return true; }
bool KVHostConfig::capability87() const { return true; }
bool KVHostConfig::capability88() const { return true; }
bool KVHostConfig::capability89() const { return true; }
bool KVHostConfig::capability90() const { return true; }
bool KVHostConfig::capability91() const { return true; }
bool KVHostConfig::capability92() const { return true; }
bool KVHostConfig::capability93() const { return true; }
bool KVHostConfig::capability94() const { return true; }
bool KVHostConfig::capability95() const { return true; }
bool KVHostConfig::capability96() const { return true; }
bool KVHostConfig::capability97() const { return true; }
bool KVHostConfig::capability98() const { return true; }
bool KVHostConfig::capability99() const { return true; }
bool KVHostConfig::capability100() const { return true; }
bool KVHostConfig::capability101() const { return true; }
bool KVHostConfig::capability102() const { return true; }
bool KVHostConfig::capability103() const { return true; }
bool KVHostConfig::capability104() const { return true; }
bool KVHostConfig::capability105() const { return true; }
bool KVHostConfig::capability106() const { return true; }
bool KVHostConfig::capability107() const { return true; }
bool KVHostConfig::capability108() const { return true; }
bool KVHostConfig::capability109() const { return true; }
bool KVHostConfig::capability110() const { return true; }
bool KVHostConfig::capability111() const { return true; }
bool KVHostConfig::capability112() const { return true; }
