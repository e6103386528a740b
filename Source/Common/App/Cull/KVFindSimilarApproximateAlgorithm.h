#pragma once

#include "KVFindSimilarAlgorithm.h"
#include "KVFindSimilarAlgorithmApproximateCache.h"

#include <QImage>

#include <opencv2/core.hpp>

// Groups photos whose ORB descriptors (on a 160 by 120 preview) match well and that pass the
// dimension, capture-time and position filters. The groups are the connected components of
// the passing pairs; each unordered pair is scored once (the score is symmetric), within a
// capture-time window when one is set.
class KVFindSimilarApproximateAlgorithm : public KVFindSimilarAlgorithm {
public:
    KVFindSimilarApproximateAlgorithm() = default;
    ~KVFindSimilarApproximateAlgorithm() override;

    int run(const KVFindSimilarParams& inParams, HXProgressRef inProgress, KVFindSimilarResults** outResults,
            KVFindSimilarAlgorithmCache** ioCache) override;

    // The keypoint stage: analyses the photos that have no descriptors in the cache yet.
    int computeKeypoints(const KVFindSimilarParams& inParams, const std::vector<HXRef<KVPhotoInfo>>& inPhotos,
                         KVFindSimilarAlgorithmApproximateCache* inCache, HXProgressRef inProgress);
    // ORB descriptors of one analysis image into the cache (with the record's metadata). 1001
    // when OpenCV fails (logged); the cache is then left untouched.
    static int computePhotoKeypoints(KVPhotoInfo* inPhoto, const QImage& inImage, int inFeatures,
                                     KVFindSimilarAlgorithmApproximateCache* inCache);
    // The comparison stage: unites the passing pairs and fills ioResult with the groups.
    int compareKeypoints(const KVFindSimilarParams& inParams, const std::vector<HXRef<KVPhotoInfo>>& inPhotos,
                         HXProgressRef inProgress, KVFindSimilarAlgorithmApproximateCache* inCache,
                         KVFindSimilarResults* ioResult);

    // The number of mutually consistent matches between two descriptor sets, as two k = 2
    // brute-force Hamming-2 matchings (A to B and B to A) with a 0.7 ratio test give it, through
    // the fastest kernel this processor runs. 1001 when the sets are not 8-bit descriptors of
    // one width.
    static int matchScore(const cv::Mat& inA, const cv::Mat& inB, int* outScore);
    // Degrees from a text like 47°36'22.80" N 122°19'55.20" W.
    static bool parseGpsText(const QString& inText, double* outLatitude, double* outLongitude);
    // A gray 8-bit matrix of the image (a copy).
    static cv::Mat matFromImage(const QImage& inImage);
};
