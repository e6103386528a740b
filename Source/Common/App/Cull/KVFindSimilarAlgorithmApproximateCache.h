#pragma once

#include "KVFindSimilarAlgorithmCache.h"
#include "Common/App/PluginAPI/KVPhotoInfo.h"

#include <QMutex>
#include <QSize>
#include <QString>

#include <opencv2/core.hpp>

#include <unordered_map>

// What the approximate algorithm learnt about each photo record, kept between runs on the same
// records. Keyed by record identity; each entry holds a reference on its record, so an address
// is never reused by another photo while its entry lives. Lookups never insert.
class KVFindSimilarAlgorithmApproximateCache : public KVFindSimilarAlgorithmCache {
public:
    struct Entry {
        HXRef<KVPhotoInfo> photo;     // keeps the key alive
        bool analysed = false;        // descriptors computed (the matrix may still be empty)
        cv::Mat descriptors;          // one ORB descriptor per row
        qint64 captureDate = 0;
        QSize dimensions{0, 0};       // of the photo, not of its preview
        QString gpsText;
    };

    KVFindSimilarAlgorithmApproximateCache() = default;
    ~KVFindSimilarAlgorithmApproximateCache() override;

    // Callers hold mutex while keypoint tasks may run; the comparison stage reads without it.
    bool isAnalysed(KVPhotoInfo* inPhoto) const;
    // The entry of a record, or null (nothing is inserted).
    const Entry* find(KVPhotoInfo* inPhoto) const;
    // Copies the record's date, size and position text, keeping any descriptors.
    void setMetadata(KVPhotoInfo* inPhoto);
    // Metadata and descriptors of an analysed photo.
    void setAnalysis(KVPhotoInfo* inPhoto, const cv::Mat& inDescriptors);
    // Marks a photo whose pixels or keypoints the last run could not have. It gets no entry, so
    // the next run tries it again; setAnalysis clears the mark.
    void setUnreadable(KVPhotoInfo* inPhoto);
    bool isUnreadable(KVPhotoInfo* inPhoto) const;
    int count() const { return int(mEntries.size()); }

    QMutex mutex;

private:
    Entry& entryFor(KVPhotoInfo* inPhoto);
    std::unordered_map<const KVPhotoInfo*, Entry> mEntries;
    // Each mark holds a reference on its record, as the entries do.
    std::unordered_map<const KVPhotoInfo*, HXRef<KVPhotoInfo>> mUnreadable;
};
