#pragma once

#include "HXQtCore/Inference/HXCoreMLTensor.h"

#include "HXCore/CBaseCore.h"
#include "HXCore/HXImage.h"
#include "HXCoreFoundation/HXCoreFoundation.h"

#include <QtGlobal>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

// How a vector database is opened.
struct HXCoreMLVectorDatabaseOptions {
    // {1, N}: each entry holds one vector of N floats.
    HXCoreMLShape shape;
    // The file format: 0x10020, format 1 of 32-bit float vectors, the only one there is.
    quint32 format = 0;
    // The usual length of a key in bytes (a uuid's 36): sizes the key index, limits nothing.
    quint64 keyLengthHint = 0;
    // The SQLite page size of a new file, bytes.
    quint64 pageSize = 4096;
    bool readOnly = true;
};

// One entry found by searchCopy: its key, its cosine similarity to the query and its value,
// held as a data object (read with CFDataGetBytePtr and CFDataGetLength).
class HXCoreMLVectorSearchResult {
public:
    HXCoreMLVectorSearchResult() = default;
    HXCoreMLVectorSearchResult(const QByteArray& inKey, float inSimilarity, const QByteArray& inValue);
    HXCoreMLVectorSearchResult(const HXCoreMLVectorSearchResult& inOther);
    HXCoreMLVectorSearchResult& operator=(const HXCoreMLVectorSearchResult& inOther);
    ~HXCoreMLVectorSearchResult();

    const QByteArray& key() const { return mKey; }
    float similarity() const { return mSimilarity; }
    CFDataRef value() const { return mValue; }   // borrowed

private:
    QByteArray mKey;
    float mSimilarity = 0.0f;
    CFDataRef mValue = nullptr;
};

// A file of vectors with their keys and values, searched exactly for the entries nearest to a
// query by cosine similarity, plus one thumbnail image (the look files: HXCoreMLVectorFile says
// what the file holds and what opening checks).
//
// The vectors live in memory as well, one contiguous array loaded when the file opens and
// appended to by put, so a search is one pass of dot products over it (the vectors are kept
// L2-normalised, so the dot product is the cosine), spread over several threads for large
// files; SQLite only stores. put, searchCopy and the thumbnail calls may come from any number
// of threads at once. Closed when the last reference goes.
class HXCoreMLVectorDatabase : public CBaseCore {
public:
    HXCoreMLVectorDatabase();
    ~HXCoreMLVectorDatabase() override;
    HXCoreMLVectorDatabase(const HXCoreMLVectorDatabase&) = delete;
    HXCoreMLVectorDatabase& operator=(const HXCoreMLVectorDatabase&) = delete;

    // Opens (writable: creating when missing) the file and loads its vectors. A shape other
    // than {1, N} or a format other than 0x10020 is refused before the file is touched; a file
    // that is not a vector database of that format and length is refused (HXCoreMLVectorFile).
    // One open per object. Logged.
    int open(const HXCoreMLVectorDatabaseOptions& inOptions, const std::filesystem::path& inPath);
    bool isOpen() const;
    bool isReadOnly() const;
    int dimension() const;
    // The number of entries stored.
    qint64 count() const;

    // Adds an entry, or replaces the vector and value of the entry with that key. The
    // embedding must have the database's shape and finite values; empty or over-long keys and
    // values are refused (kHXStatusBadInput), as is any write to a read-only database.
    int put(const HXCoreMLTensor& inEmbedding, const unsigned char* inKey, quint64 inKeyLength,
            const unsigned char* inValue, quint64 inValueLength);
    // The at most inK entries most similar to the query, most similar first (ties: the entry
    // stored first). outResults is replaced; an empty database gives no results and 0.
    int searchCopy(const HXCoreMLTensor& inQuery, quint64 inK, std::vector<HXCoreMLVectorSearchResult>& outResults);

    // Calls inEntry with the key and value of every entry, in the order stored, until it
    // returns a failure, which is returned (for checking what a file from elsewhere holds).
    int forEachValue(const std::function<int(const QByteArray& inKey, const QByteArray& inValue)>& inEntry);

    // The thumbnail, kept as a PNG image. writeThumbnailImage replaces it (writable only).
    int writeThumbnailImage(HXImageRef inImage);
    bool hasThumbnailImage();
    // A new image the caller releases (HXImageRelease); null with 0 when there is none.
    int readThumbnailImageCopy(HXImageRef& outImage);

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};
