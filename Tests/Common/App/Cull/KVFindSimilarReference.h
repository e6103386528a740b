/*
 * Both entry points, approximate() and duplicates(), take the same path. They collect the photos
 * in a vector, runPairs filters the ordered pairs by index and hands the survivors to pool
 * threads, the compare callback puts matching photos into one shared result through groupPair, and
 * finish() runs once the pool is idle. The callbacks refer to the vector and the result by
 * reference, so both must outlive runPairs. json() then gives the bytes that a caller compares.
 */
#pragma once

// A plain implementation of the find-similar comparison, step by step as the algorithms are
// defined: every ordered pair, the pair filter, a brute-force matcher per pair, grouping
// through groupOfPhoto, then merge, sort and naming. Tests and the benchmark hold the fast
// algorithms against it. It reads the per-photo data from the cache the fast run used.

#include "Common/App/Cull/KVFindSimilarAlgorithm.h"
#include "Common/App/Cull/KVFindSimilarAlgorithmApproximateCache.h"
#include "Common/App/Cull/KVFindSimilarApproximateAlgorithm.h"
#include "Common/App/Cull/KVFindSimilarDuplicatesAlgorithm.h"

#include <QJsonDocument>
#include <QObject>
#include <QThreadPool>

#include <opencv2/features2d.hpp>

#include <cfloat>
#include <cmath>
#include <functional>

namespace KVFindSimilarReference {

// The defaults mean "unknown", and a photo without a cache entry keeps them: a date of 0, an empty
// GPS text and a descriptor matrix with no rows, each of which pairFilter refuses when its
// criterion is on.
struct PhotoData {
    KVPhotoInfo* photo = nullptr;
    qint64 date = 0;
    QSize size{0, 0};
    QString gps;
    cv::Mat descriptors;
};

// The group of inA wins, then that of inB, and only then is a new one made. Two existing groups
// are not joined here: with {a,b} and {c,d}, the pair (b,c) adds c to the first, and
// consolidateGroups later merges both through the shared c.
inline void groupPair(KVFindSimilarResults* ioResult, const QString& inA, const QString& inB)
{
    if (KVFindSimilarResultsGroup* group = ioResult->groupOfPhoto(inA)) {
        group->addPhoto(inB);
        // groupOfPhoto returns a reference that the caller owns, so each branch that receives a
        // group must release it.
        group->Release();
    } else if (KVFindSimilarResultsGroup* other = ioResult->groupOfPhoto(inB)) {
        other->addPhoto(inA);
        other->Release();
    } else {
        auto* created = new KVFindSimilarResultsGroup();
        ioResult->addGroup(created);
        created->addPhoto(inA);
        created->addPhoto(inB);
        // Drops the reference from new; the group lives on through the one the result holds.
        created->Release();
    }
}

// Mode 1 wants equal width and height, mode 2 an equal aspect ratio, and other modes accept the
// pair. 40 x 30 and 80 x 60 fail mode 1 but pass mode 2.
inline bool dimsPass(int inMode, const QSize& inA, const QSize& inB)
{
    if (inMode == 1)
        return inA.width() == inB.width() && inA.height() == inB.height();
    if (inMode == 2) {
        // An unknown size of 0 x 0 gives NaN here, and comparisons with NaN are false. Mode 2
        // therefore refuses such a photo, while mode 1 accepts two of them as equal.
        const float a = float(inA.width()) / float(inA.height());
        const float b = float(inB.width()) / float(inB.height());
        // The tolerance is only about 1.2e-7, so the ratios must be practically equal: 4000 x 3000
        // and 4001 x 3000 differ by about 0.0003 and fail.
        return b + FLT_EPSILON > a && a > b - FLT_EPSILON;
    }
    return true;
}

inline qint64 absDiff(qint64 a, qint64 b)
{
    // Subtracts as unsigned, where wrap-around is defined; a signed subtraction of two extreme
    // dates could overflow.
    return qint64(a > b ? quint64(a) - quint64(b) : quint64(b) - quint64(a));
}

// The plain visual score, through cv::BFMatcher; -1 when a matching throws or
// a list is too short.
inline int bfScore(const cv::Mat& inA, const cv::Mat& inB, int inNeeded)
{
    try {
        // Cross-checking is off because the ratio test needs two neighbours per descriptor; the
        // mutual check is done by hand below.
        cv::BFMatcher matcher(cv::NORM_HAMMING2, false);
        std::vector<std::vector<cv::DMatch>> first;
        std::vector<std::vector<cv::DMatch>> second;
        matcher.knnMatch(inA, inB, first, 2, cv::noArray(), false);
        // The list has one row per descriptor of inA, and the score cannot exceed that number, so
        // a list that is too short ends the work before the second matching.
        if (int(first.size()) < inNeeded)
            return -1;
        matcher.knnMatch(inB, inA, second, 2, cv::noArray(), false);
        if (int(second.size()) < inNeeded)
            return -1;
        const auto keep = [](const std::vector<std::vector<cv::DMatch>>& inList) {
            std::vector<cv::DMatch> kept;
            for (const auto& row : inList) {
                // The ratio test keeps a match only if its distance is below 0.7 times that of the
                // runner-up. Against a runner-up at 30, a distance of 20 is kept (21 > 20) and 22
                // is dropped; two equal distances are dropped too.
                if (row.size() >= 2 && double(row[1].distance) * 0.7 > double(row[0].distance))
                    kept.push_back(row[0]);
            }
            return kept;
        };
        const std::vector<cv::DMatch> kept1 = keep(first);
        const std::vector<cv::DMatch> kept2 = keep(second);
        int score = 0;
        for (const cv::DMatch& m : kept1) {
            for (const cv::DMatch& r : kept2) {
                // Counts a match only when both sides choose each other: descriptor 3 of inA picks
                // 5 of inB, and 5 of inB picks 3 of inA.
                if (r.queryIdx == m.trainIdx && r.trainIdx == m.queryIdx) {
                    ++score;
                    break;
                }
            }
        }
        return score;
    } catch (const cv::Exception&) {
        return -1;
    }
}

inline bool parseGps(const QString& inText, double* outLat, double* outLon)
{
    // Uses the fast algorithm's own parser, so agreement between the two says nothing about the
    // parsing itself.
    return KVFindSimilarApproximateAlgorithm::parseGpsText(inText, outLat, outLon);
}

// The plain comparePair for one ordered pair; true when it groups.
inline bool comparePair(const KVFindSimilarParams& p, const PhotoData& a, const PhotoData& b)
{
    if (p.dimensionMode != -1 && !dimsPass(p.dimensionMode, a.size, b.size))
        return false;
    // Counts the criteria that were applied. A pair that passes with none applied, as when all the
    // thresholds are 0, does not group.
    int criteria = 0;
    // Widened before multiplying, so that a long time and a large scale do not overflow int.
    const qint64 window = qint64(p.timeBetweenPhotos) * p.timeScale;
    if (p.timeBetweenPhotos > 0 && a.date != 0 && b.date != 0) {
        criteria = 1;
        if (absDiff(a.date, b.date) > window)
            return false;
    }
    if (p.gpsDistance > 0) {
        ++criteria;
        double latA = 0, lonA = 0, latB = 0, lonB = 0;
        if (a.gps.isEmpty() || b.gps.isEmpty() || !parseGps(a.gps, &latA, &lonA) || !parseGps(b.gps, &latB, &lonB))
            return false;
        // Degrees to radians (pi / 180), then the haversine formula on a sphere of radius 6371 km.
        // The factor 1000 makes the distance metres, the unit of gpsDistance: one degree of
        // latitude comes to about 111195.
        const double k = 0.017453292519943295;
        const double pa = latA * k, pb = latB * k, la = lonA * k, lb = lonB * k;
        const double h = std::pow(std::sin((pa - pb) / 2), 2) + std::cos(pa) * std::cos(pb) * std::pow(std::sin((la - lb) / 2), 2);
        const double distance = 2 * std::asin(std::sqrt(h)) * 6371 * 1000;
        if (std::abs(double(p.gpsDistance)) < distance)
            return false;
    }
    if (p.visualSimilarity >= 1) {
        ++criteria;
        if (a.descriptors.rows < 2 || b.descriptors.rows < 2)
            return false;
        // A threshold of 3 needs 4 mutual matches. The -1 for a failed matching falls below any
        // such minimum, so it refuses the pair as well.
        const int score = bfScore(a.descriptors, b.descriptors, p.visualSimilarity + 1);
        if (score < p.visualSimilarity + 1)
            return false;
    }
    return criteria > 0;
}

// The plain pair filter for one ordered pair.
inline bool pairFilter(const KVFindSimilarParams& p, const PhotoData& a, const PhotoData& b)
{
    if (p.dimensionMode != -1 && !dimsPass(p.dimensionMode, a.size, b.size))
        return false;
    if (p.timeBetweenPhotos >= 1) {
        // Stricter than comparePair, which only skips the time check when a date is missing; here
        // a missing date drops the pair.
        if (a.date == 0 || b.date == 0 || absDiff(a.date, b.date) > qint64(p.timeBetweenPhotos) * p.timeScale)
            return false;
    }
    if (p.gpsDistance >= 1 && (a.gps.isEmpty() || b.gps.isEmpty()))
        return false;
    if (p.visualSimilarity >= 1 && (a.descriptors.rows < 2 || b.descriptors.rows < 2))
        return false;
    return true;
}

inline void finish(KVFindSimilarResults* ioResult, const KVFindSimilarParams& p, HXProgressRef inProgress)
{
    // The order matters: merging settles which groups exist, sorting settles their places, and
    // only then do the numbers in the names follow the final order.
    ioResult->consolidateGroups(inProgress);
    ioResult->sortGroups(p.photos.get());
    int k = 1;
    for (KVFindSimilarResultsGroup* group : ioResult->groups())
        group->name = QObject::tr("Group %1").arg(k++);
}

// Runs ordered pairs in batches of n x n / threadCount on a pool, the plain way.
inline void runPairs(const KVFindSimilarParams& p, int n, const std::function<bool(int, int)>& inFilter,
                     const std::function<void(int, int)>& inCompare)
{
    // For 150 photos and 4 threads a batch holds 22500 / 4 = 5625 pairs. The inner maximum
    // prevents a division by zero, the outer one a batch size of 0 when there are few photos and
    // many threads.
    const qint64 batchSize = std::max<qint64>(1, qint64(n) * n / std::max(1, p.threadCount));
    QThreadPool pool;
    pool.setMaxThreadCount(std::max(1, p.threadCount));
    std::vector<std::pair<int, int>> batch;
    const auto flush = [&] {
        // The task shares ownership of its pairs, since it runs after flush has returned. A
        // moved-from vector has no specified content, so batch is cleared before it is filled
        // again.
        auto pairs = std::make_shared<std::vector<std::pair<int, int>>>(std::move(batch));
        batch.clear();
        pool.start([pairs, &inCompare] {
            for (const auto& pair : *pairs)
                inCompare(pair.first, pair.second);
        });
    };
    for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b) {
            if (a != b && inFilter(a, b)) {
                batch.emplace_back(a, b);
                if (qint64(batch.size()) >= batchSize)
                    flush();
            }
        }
    }
    if (!batch.empty())
        flush();
    // The tasks hold a reference to inCompare and, through it, to the caller's locals, so none may
    // still run when this function returns. The callers also read the result straight afterwards.
    pool.waitForDone();
}

// The approximate comparison on the data the cache holds (missing entries read as defaults).
inline HXRef<KVFindSimilarResults> approximate(const KVFindSimilarParams& p,
                                                KVFindSimilarAlgorithmApproximateCache* inCache,
                                                HXProgressRef inProgress)
{
    std::vector<PhotoData> photos;
    for (const QString& id : p.photos->ids()) {
        PhotoData data;
        data.photo = p.photos->photoInfo(id);
        if (const auto* entry = inCache->find(data.photo)) {
            data.date = entry->captureDate;
            data.size = entry->dimensions;
            data.gps = entry->gpsText;
            data.descriptors = entry->descriptors;
        }
        photos.push_back(data);
    }
    HXRef<KVFindSimilarResults> result = HXRef<KVFindSimilarResults>::make();
    // Meant per pair; done once here, because calling it from several threads at once
    // crashes OpenCV's TBB back end.
    const int openCVThreads = cv::getNumThreads();
    cv::setNumThreads(1);
    runPairs(
        p, int(photos.size()), [&](int a, int b) { return pairFilter(p, photos[size_t(a)], photos[size_t(b)]); },
        [&](int a, int b) {
            if (comparePair(p, photos[size_t(a)], photos[size_t(b)]))
                groupPair(result.get(), photos[size_t(a)].photo->uuid(), photos[size_t(b)].photo->uuid());
        });
    // Restored only after runPairs has waited for its pool, so no matching from this call runs
    // under the other setting.
    cv::setNumThreads(openCVThreads);
    finish(result.get(), p, inProgress);
    return result;
}

// The duplicates comparison on the photo records.
inline HXRef<KVFindSimilarResults> duplicates(const KVFindSimilarParams& p, HXProgressRef inProgress)
{
    std::vector<KVPhotoInfo*> photos;
    for (const QString& id : p.photos->ids())
        photos.push_back(p.photos->photoInfo(id));
    HXRef<KVFindSimilarResults> result = HXRef<KVFindSimilarResults>::make();
    runPairs(
        p, int(photos.size()),
        [&](int a, int b) {
            return p.dimensionMode == -1 || dimsPass(p.dimensionMode, photos[size_t(a)]->dimensions, photos[size_t(b)]->dimensions);
        },
        [&](int ia, int ib) {
            const KVPhotoInfo* a = photos[size_t(ia)];
            const KVPhotoInfo* b = photos[size_t(ib)];
            // timeScale alone is the allowed gap here, without the timeBetweenPhotos factor of the
            // approximate comparison. A zero date on either side skips the check.
            if (a->capture_date != 0 && b->capture_date != 0 && absDiff(a->capture_date, b->capture_date) > p.timeScale)
                return;
            // Stays false for rules outside 1 to 3, which therefore group nothing.
            bool match = false;
            if (p.visualSimilarity == 1)
                match = a->path.fileName() == b->path.fileName();
            else if (p.visualSimilarity == 2)
                match = a->path.baseName() == b->path.baseName();
            else if (p.visualSimilarity == 3)
                match = KVFindSimilarDuplicatesAlgorithm::similarNames(a, b);
            if (match)
                groupPair(result.get(), a->uuid(), b->uuid());
        });
    finish(result.get(), p, inProgress);
    return result;
}

inline QByteArray json(KVFindSimilarResults* inResult)
{
    // QJsonObject keeps its keys sorted, so equal content gives equal bytes.
    QJsonObject object;
    inResult->toJson(object);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace KVFindSimilarReference
