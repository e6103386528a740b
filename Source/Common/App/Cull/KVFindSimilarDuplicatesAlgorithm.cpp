/*
 * Groups photos by file name in three steps: each photo gets a bucket key, a sweep lists the pairs
 * within a bucket and capture-date window, and pool tasks compare those pairs. Each task collects
 * its links in a union-find of its own; once the pool is idle, run merges these and turns the
 * connected components into named groups. The tasks reach the records, the sweep and the counter
 * through pointers to locals of run, so these must stay in place until the pool has finished.
 * Bucket keys and name rules must agree, because a pair split by its keys is not compared.
 */
#include "KVFindSimilarDuplicatesAlgorithm.h"

#include "DuplicatesTask.h"
#include "KVFindSimilarPairSweep.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QThreadPool>

#include <memory>
#include <regex>
#include <string>

namespace {

QString localized(const char* inText)
{
    return QCoreApplication::translate("KVFindSimilarAlgorithm", inText);
}

// Lowers only A to Z. The bytes of multi-byte UTF-8 characters lie outside that range and stay as
// they are, so an accented capital and its small form remain different.
std::string lowerAscii(const QString& inText)
{
    std::string bytes = inText.toUtf8().toStdString();
    for (char& c : bytes) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return bytes;
}

// The patterns of the name rule, compiled once per thread (no pattern object is shared).
struct NamePatterns {
    std::regex copy{R"((\s*|_)copy\s*\d*$)"};
    std::regex dashCopy{R"(\s*\-\s*copy\s*(\(\d+\))?$)"};
    std::regex edit{R"((\s*|_)edit(ed)?\s*\d*$)"};
    std::regex version{R"((\s* | _)version\s*\d*$)"};
    std::regex versionLetter{R"((\s*|_)v\d*$)"};
    std::regex capital{R"((\s*|_)[A-Z]$)"};
    std::regex digits{R"((\s*|_)\d*$)"};
    std::vector<std::regex> words;
    NamePatterns()
    {
        for (const char* word : {"final", "completed", "finished", "done", "last", "draft", "export", "exported", "approved"})
            words.emplace_back(word);
    }
};

// The first call on a thread compiles the patterns and they go when that thread ends, so the
// reference is for use on the calling thread only.
const NamePatterns& patterns()
{
    thread_local const NamePatterns sPatterns;
    return sPatterns;
}

// Removes what the pattern matches: "beach copy 2" under the copy pattern gives "beach". Without a
// match the text comes back unchanged.
std::string strip(const std::string& inText, const std::regex& inPattern, bool inFirstOnly = false)
{
    return std::regex_replace(inText, inPattern, "",
                              inFirstOnly ? std::regex_constants::format_first_only : std::regex_constants::format_default);
}

// Passes when one name is the other without its suffix, or when both leave the same stem: "img_1"
// and "img_2" both strip to "img" under the digits pattern.
bool threeWay(const std::string& inA, const std::string& inB, const std::regex& inPattern)
{
    const std::string strippedB = strip(inB, inPattern);
    if (inA == strippedB)
        return true;
    const std::string strippedA = strip(inA, inPattern);
    return inB == strippedA || strippedA == strippedB;
}

// Leaves out the case where both names carry the suffix: under the version-letter pattern
// "beach_v2" passes against "beach" but not against "beach_v3".
bool twoWay(const std::string& inA, const std::string& inB, const std::regex& inPattern, bool inFirstOnly = false)
{
    return inA == strip(inB, inPattern, inFirstOnly) || inB == strip(inA, inPattern, inFirstOnly);
}

// The first up to two bytes of the lower-cased base name: names that are not similar under
// the rule differ here, so only photos with the same key are compared.
quint64 prefixKey(const QString& inBaseName)
{
    const std::string lower = lowerAscii(inBaseName);
    // The length, capped at 2, sits above the two bytes so that a missing byte differs from a zero
    // one: "IMG_1" gives 0x2696D and "a" gives 0x16100.
    quint64 key = quint64(std::min<size_t>(lower.size(), 2)) << 16;
    if (!lower.empty())
        key |= quint64(quint8(lower[0])) << 8;
    if (lower.size() > 1)
        key |= quint64(quint8(lower[1]));
    return key;
}

} // namespace

KVFindSimilarDuplicatesAlgorithm::~KVFindSimilarDuplicatesAlgorithm() = default;

bool KVFindSimilarDuplicatesAlgorithm::similarNames(const KVPhotoInfo* inA, const KVPhotoInfo* inB)
{
    return similarBaseNames(inA->path.baseName(), inB->path.baseName());
}

bool KVFindSimilarDuplicatesAlgorithm::similarBaseNames(const QString& inA, const QString& inB)
{
    if (inA == inB)
        return true;
    const std::string a = lowerAscii(inA);
    const std::string b = lowerAscii(inB);
    // A name that has ended counts as -1, so "a" and "ab" differ at the second byte. This test and
    // prefixKey must look at the same bytes, or the buckets would separate names that pass here.
    for (size_t k = 0; k < 2; ++k) {
        const int ca = k < a.size() ? int(quint8(a[k])) : -1;
        const int cb = k < b.size() ? int(quint8(b[k])) : -1;
        if (ca != cb)
            return false;
        if (ca < 0)
            break;
    }
    const NamePatterns& p = patterns();
    const auto contains = [](const std::string& inText, const char* inWord) {
        return inText.find(inWord) != std::string::npos;
    };
    // The plain word search spares most names the much slower regular expression.
    if ((contains(a, "copy") || contains(b, "copy")) && threeWay(a, b, p.copy))
        return true;
    // Tried only when B has the word: "beach" as A and "beach - copy (2)" as B pass, because the
    // pattern takes off " - copy (2)".
    if (contains(b, "copy") && threeWay(a, b, p.dashCopy))
        return true;
    if ((contains(a, "edit") || contains(b, "edit")) && threeWay(a, b, p.edit))
        return true;
    if ((contains(a, "version") || contains(b, "version")) && threeWay(a, b, p.version))
        return true;
    if (twoWay(a, b, p.versionLetter))
        return true;
    if (twoWay(a, b, p.capital))
        return true;
    // Needs no keyword, so numbered series match. Names that differ only in ASCII case pass here
    // at the latest, since they strip to the same text.
    if (threeWay(a, b, p.digits))
        return true;
    // The word is cut at its first occurrence, wherever it stands, and the separators around it
    // stay: "beach-final" becomes "beach-".
    if (a.find_first_of(" -_") != std::string::npos) {
        for (const std::regex& word : p.words) {
            if (twoWay(a, b, word, true))
                return true;
        }
    }
    return false;
}

int KVFindSimilarDuplicatesAlgorithm::run(const KVFindSimilarParams& inParams, HXProgressRef inProgress,
                                          KVFindSimilarResults** outResults, KVFindSimilarAlgorithmCache** ioCache)
{
    // The pool belongs to this run alone, so waitForDone below waits for no other work.
    QThreadPool pool;
    pool.setMaxThreadCount(qMax(1, inParams.threadCount));
    // Handed over complete on success; every other end leaves an empty result in the slot.
    HXRef<KVFindSimilarResults> result = HXRef<KVFindSimilarResults>::make();
    *outResults = nullptr;
    const auto finish = [&](int inStatus) {
        *outResults = (inStatus == kHXStatusOK ? result : HXRef<KVFindSimilarResults>::make()).detach();
        return inStatus;
    };
    QElapsedTimer timer;
    timer.start();

    auto* cache = adoptCache<KVFindSimilarAlgorithmDuplicatesCache>(ioCache);
    std::vector<HXRef<KVPhotoInfo>> photos;
    int status = collectPhotoInfos(inParams, &photos);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return finish(status);
    }
    const int n = int(photos.size());
    if (logLevel > 0)
        HXLog(QStringLiteral("Sortwell: Starting with %1 photos.").arg(n));
    if (inParams.logLevel > 1) {
        HXLog(QStringLiteral("Running duplicate algorithm on: "));
        for (const auto& photo : photos)
            HXLog(QStringLiteral("  %1").arg(photo->logName));
    }

    // A finished photo is worth n steps, so 10 photos make 100. The product is taken in 64 bits
    // because 50000 photos already exceed the 32-bit range.
    HXProgressDoProgressBeginStage(inProgress, 0, localized("Getting metadata"), qint64(n) * n);
    for (const auto& photo : photos)
        cache->setMetadata(photo.get());

    HXProgressDoProgressBeginStage(inProgress, 0, localized("Comparing photos"), qint64(n) * n);
    if (HXProgressGetCancel(inProgress))
        return finish(kHXStatusCancelled);

    const int rule = inParams.visualSimilarity;
    // Slot i holds photo i, and the sweep items and the union-find use the same index. The vector
    // has its full size from the start, so pointers into it stay valid.
    std::vector<DuplicatesTask::Photo> records(static_cast<size_t>(n));
    std::vector<KVFindSimilarPairSweep::Item> items;
    if (rule >= 1 && rule <= 3)
        items.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        DuplicatesTask::Photo& record = records[size_t(i)];
        record.photo = photos[size_t(i)].get();
        if (const auto* entry = cache->find(record.photo)) {
            record.date = entry->captureDate;
            record.size = entry->dimensions;
        }
        if (rule < 1 || rule > 3)
            continue;   // no name matches: no pair can pass
        // Photos whose names cannot match are never paired: equal names share a hash, similar
        // names their first two lower-case bytes.
        quint64 bucket = 0;
        if (rule == 1)
            bucket = qHash(record.photo->path.fileName());
        else if (rule == 2)
            bucket = qHash(record.photo->path.baseName());
        else
            bucket = prefixKey(record.photo->path.baseName());
        // With the equal-size test on, the dimensions join the key to keep photos of different
        // size apart. Hashes can collide, so a shared bucket only makes a pair worth comparing; it
        // does not prove a match.
        if (inParams.dimensionMode == 1)
            bucket = qHashMulti(0, bucket, record.size.width(), record.size.height());
        items.push_back({i, bucket, record.date});
    }

    KVFindSimilarPairSweep sweep(std::move(items), true, inParams.timeScale);
    // Photos left out of the sweep count as done from the start: with rule 0 and 10 photos the
    // sweep is empty and the counter begins at 100.
    std::atomic<qint64> counter{qint64(n - sweep.size()) * n};
    DuplicatesTask::Stage stage;
    stage.photos = &records;
    stage.sweep = &sweep;
    stage.progress = inProgress;
    stage.counter = &counter;
    stage.stepsPerPhoto = n;

    std::vector<std::unique_ptr<DuplicatesTask>> tasks;
    // Asking for sixteen ranges per thread evens out the load, as a thread done with a light range
    // takes another. 4 threads get at most 64 tasks.
    for (const auto& range : sweep.ranges(qMax(1, inParams.threadCount) * 16)) {
        if (HXProgressGetCancel(inProgress)) {
            status = kHXStatusCancelled;
            break;
        }
        // The vector owns the tasks because their components are read after the pool has run them;
        // the pool must not delete them itself.
        tasks.push_back(std::make_unique<DuplicatesTask>(inParams, stage, range.first, range.second));
        pool.start(tasks.back().get());
    }
    // Needed after a cancel too, since tasks already started still use the locals of this
    // function.
    pool.waitForDone();
    if (status == kHXStatusOK && HXProgressGetCancel(inProgress))
        status = kHXStatusCancelled;
    if (status != kHXStatusOK)
        return finish(status);

    // Joins links found in different ranges: if one task united 0 with 1 and another 1 with 2, the
    // merged set holds 0, 1 and 2 together.
    KVFindSimilarUnionFind components(n);
    for (const auto& task : tasks)
        components.merge(task->components());
    tasks.clear();
    for (const std::vector<int>& members : components.components()) {
        HXRef<KVFindSimilarResultsGroup> group = HXRef<KVFindSimilarResultsGroup>::make();
        for (int index : members)
            group->addPhoto(records[size_t(index)].photo->uuid());
        result->addGroup(group.get());
    }
    HXProgressDoProgressUpdateStage(inProgress, qint64(n) * n);

    result->consolidateGroups(inProgress);
    if (HXProgressGetCancel(inProgress))
        return finish(kHXStatusCancelled);
    // Sorting comes before naming, so the numbers follow the final order of the groups.
    result->sortGroups(inParams.photos.get());
    int k = 1;
    for (KVFindSimilarResultsGroup* group : result->groups()) {
        QMutexLocker lock(&group->mutex);
        group->name = QObject::tr("Group %1").arg(k++);
    }
    if (logLevel > 0)
        HXLog(QStringLiteral("Sortwell: Exact algorithm ran in %1 ms.").arg(timer.elapsed()));
    return finish(kHXStatusOK);
}
