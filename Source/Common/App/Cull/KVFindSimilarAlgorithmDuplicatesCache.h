#pragma once

#include "KVFindSimilarAlgorithmCache.h"
#include "Common/App/PluginAPI/KVPhotoInfo.h"

#include <QMutex>
#include <QSize>
#include <QString>

#include <unordered_map>

// The metadata the duplicates algorithm compares, refreshed for every photo at each run.
// Keyed by record identity; each entry holds a reference on its record. Lookups never insert.
class KVFindSimilarAlgorithmDuplicatesCache : public KVFindSimilarAlgorithmCache {
public:
    struct Entry {
        HXRef<KVPhotoInfo> photo;   // keeps the key alive
        qint64 captureDate = 0;
        QSize dimensions{0, 0};
        QString gpsText;            // kept, read by no step
    };

    KVFindSimilarAlgorithmDuplicatesCache() = default;
    ~KVFindSimilarAlgorithmDuplicatesCache() override;

    const Entry* find(KVPhotoInfo* inPhoto) const;
    void setMetadata(KVPhotoInfo* inPhoto);
    int count() const { return int(mEntries.size()); }

    // Not taken by the run, which fills the entries before any task starts.
    QMutex mutex;

private:
    std::unordered_map<const KVPhotoInfo*, Entry> mEntries;
};
