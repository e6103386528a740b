/*
 * Keeps a vector database in two places at once: an SQLite file, reached through
 * HXCoreMLVectorFile, and an in-memory index of unit-length vectors used for searching. open fills
 * the index from the file, put writes the file first and the index second, and searchCopy scans
 * the index and then fetches the values of its hits from the file. A successful open must come
 * before put, searchCopy and the thumbnail calls. Two locks order the work: writeLock covers open,
 * put and thumbnail writes, and indexLock covers the arrays.
 */
#include "HXCoreMLVectorDatabase.h"

#include "HXCoreMLVectorFile.h"
#include "HXCoreMLVectorScan.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QHash>
#include <QMutex>

#include <cmath>
#include <mutex>
#include <new>
#include <shared_mutex>

// Builds the data object from the bytes and owns that one reference, which the destructor gives
// back.
HXCoreMLVectorSearchResult::HXCoreMLVectorSearchResult(const QByteArray& inKey, float inSimilarity,
                                                       const QByteArray& inValue)
    : mKey(inKey), mSimilarity(inSimilarity), mValue(HXCFDataCreate(inValue))
{
}

// Both results share one data object, each with its own reference. Declaring the copy members also
// means the class has no implicit moves, so a growing std::vector of results comes through here
// for each element.
HXCoreMLVectorSearchResult::HXCoreMLVectorSearchResult(const HXCoreMLVectorSearchResult& inOther)
    : mKey(inOther.mKey), mSimilarity(inOther.mSimilarity), mValue(inOther.mValue)
{
    // A default-constructed result holds null, and CFRetain and CFRelease must not be given null.
    if (mValue)
        CFRetain(mValue);
}

HXCoreMLVectorSearchResult& HXCoreMLVectorSearchResult::operator=(const HXCoreMLVectorSearchResult& inOther)
{
    if (this != &inOther) {
        // The new object is retained before the old one is released: both results may hold the
        // same object, and releasing first could destroy it while it is still needed.
        if (inOther.mValue)
            CFRetain(inOther.mValue);
        if (mValue)
            CFRelease(mValue);
        mKey = inOther.mKey;
        mSimilarity = inOther.mSimilarity;
        mValue = inOther.mValue;
    }
    return *this;
}

HXCoreMLVectorSearchResult::~HXCoreMLVectorSearchResult()
{
    if (mValue)
        CFRelease(mValue);
}

struct HXCoreMLVectorDatabase::Impl {
    // Held from the start of an open to its end, and by put from its write to the file until
    // its vector is in memory, so memory and file agree on every key. Taken before indexLock.
    QMutex writeLock;
    HXCoreMLVectorFile file;
    // Turned on as the last step of open, with both locks held, so isOpen gives true only once
    // every vector has been loaded.
    bool open = false;
    bool opened = false;   // an open was tried: one per object
    // Also the stride of vectors: row r begins at r * dimension. It has to be set before the first
    // appendOrReplace.
    int dimension = 0;

    // Guards the in-memory index: searches share it, put takes it alone.
    mutable std::shared_mutex indexLock;
    // vectors, ids and keys are parallel arrays and rows maps back into them, so a change to one
    // must be made to all under the exclusive indexLock. Rows are not removed one by one, so a row
    // number stays valid once given out.
    std::vector<float> vectors;        // count x dimension, each row of unit length (or zero)
    std::vector<qint64> ids;           // the file's id of each row
    std::vector<QByteArray> keys;      // the key of each row
    QHash<QByteArray, qint64> rows;    // key -> row

    // The row's vector as stored in memory: scaled to unit length.
    void appendOrReplace(const QByteArray& inKey, qint64 inID, const float* inVector);
    int checkTensor(const HXCoreMLTensor& inTensor) const;
};

namespace {

// A vector scaled to unit length (zero stays zero).
void normalised(const float* inVector, int inDimension, float* outVector)
{
    // The sum is kept in double because the square of a large finite float, such as 1e30,
    // overflows a float but not a double.
    double squares = 0.0;
    for (int i = 0; i < inDimension; ++i)
        squares += double(inVector[i]) * inVector[i];
    // For {3, 4} squares is 25 and scale 0.2, which gives {0.6, 0.8}. A zero vector takes scale 0
    // instead of a division by zero.
    const double scale = squares > 0.0 ? 1.0 / std::sqrt(squares) : 0.0;
    for (int i = 0; i < inDimension; ++i)
        outVector[i] = float(inVector[i] * scale);
}

// Logs the reason and hands the status back, so that a refusal is a single return statement.
int fail(int inStatus, const QString& inWhy)
{
    HXLog(HXLogLevel::Warning, QStringLiteral("HXCoreMLVectorDatabase: %1").arg(inWhy));
    HX_LOG_STATUS(inStatus);
    return inStatus;
}

} // namespace

// The caller holds indexLock exclusively, since the resize may move the array that searches read.
// inVector must hold dimension floats, of any length, as scaling happens here.
void HXCoreMLVectorDatabase::Impl::appendOrReplace(const QByteArray& inKey, qint64 inID, const float* inVector)
{
    const auto found = rows.constFind(inKey);
    if (found != rows.cend()) {
        // A known key keeps its row and only its floats are overwritten, so the row count and the
        // order of entries do not change.
        normalised(inVector, dimension, vectors.data() + size_t(*found) * size_t(dimension));
        ids[size_t(*found)] = inID;
        return;
    }
    // The new row's number is the count before anything is added. With dimension 3 and two rows
    // stored, row is 2 and its floats go to positions 6 to 8.
    const size_t row = ids.size();
    vectors.resize(vectors.size() + size_t(dimension));
    normalised(inVector, dimension, vectors.data() + row * size_t(dimension));
    ids.push_back(inID);
    keys.push_back(inKey);
    rows.insert(inKey, qint64(row));
}

int HXCoreMLVectorDatabase::Impl::checkTensor(const HXCoreMLTensor& inTensor) const
{
    // Tested first because dimension is still 0 before an open, which would make the shape test
    // meaningless.
    if (!open)
        return fail(kHXStatusBadInput, QStringLiteral("not open"));
    if (inTensor.shape() != HXCoreMLShape{1, dimension})
        return fail(kHXStatusBadInput, QStringLiteral("a tensor of another shape"));
    // An infinity would get scale 0 in normalised and become NaN, spoiling similarities. Once in
    // the file, such a value would also make loadEntries refuse the whole file at the next open.
    for (float v : inTensor.values()) {
        if (!std::isfinite(v))
            return fail(kHXStatusBadInput, QStringLiteral("a tensor with a value that is not a number"));
    }
    return kHXStatusOK;
}

HXCoreMLVectorDatabase::HXCoreMLVectorDatabase() : mImpl(new Impl) {}

HXCoreMLVectorDatabase::~HXCoreMLVectorDatabase()
{
    mImpl->file.close();
}

int HXCoreMLVectorDatabase::open(const HXCoreMLVectorDatabaseOptions& inOptions, const std::filesystem::path& inPath)
{
    QMutexLocker write(&mImpl->writeLock);
    if (mImpl->opened)
        return fail(kHXStatusBadInput, QStringLiteral("opened twice"));
    // Set before the options are checked, so an open refused for its shape or format uses up the
    // object's one attempt too.
    mImpl->opened = true;
    const qint64 dimension = inOptions.shape.extent(1);
    if (inOptions.shape.rank() != 2 || inOptions.shape.extent(0) != 1 || dimension < 1 || dimension > 65536)
        return fail(kHXStatusBadInput, QStringLiteral("a shape other than {1, N}"));
    if (inOptions.format != HXCoreMLVectorFile::kFormat)
        return fail(kHXStatusNotSupported, QStringLiteral("format %1").arg(inOptions.format, 0, 16));
    const QString path = QString::fromStdU16String(inPath.u16string());
    // Compared in 64 bits before narrowing to int. 65536 is SQLite's largest page size, and
    // anything above it is passed on as 0.
    const int pageSize = inOptions.pageSize <= 65536 ? int(inOptions.pageSize) : 0;
    HX_CHECK(mImpl->file.open(path, inOptions.readOnly, int(dimension), pageSize));

    // Held through the whole load, so isOpen, dimension and count wait for it rather than see a
    // half-filled index.
    std::unique_lock<std::shared_mutex> index(mImpl->indexLock);
    mImpl->dimension = int(dimension);
    int status = kHXStatusOK;
    // Growing the arrays can throw at any row. The exception is turned into a status here so that
    // the cleanup below runs for it as well.
    try {
        status = mImpl->file.loadEntries([this](qint64 inID, const QByteArray& inKey, const float* inVector) {
            mImpl->appendOrReplace(inKey, inID, inVector);
            return kHXStatusOK;
        });
    } catch (const std::bad_alloc&) {
        status = fail(kHXStatusOutOfMemory, QStringLiteral("no memory for the vectors of %1").arg(path));
    }
    if (status != kHXStatusOK) {
        // Assigning new vectors gives the memory back, where clear() would keep the capacity.
        mImpl->vectors = std::vector<float>();
        mImpl->ids = std::vector<qint64>();
        mImpl->keys = std::vector<QByteArray>();
        mImpl->rows.clear();
        mImpl->file.close();
        HX_LOG_STATUS(status);
        return status;
    }
    mImpl->open = true;
    return kHXStatusOK;
}

bool HXCoreMLVectorDatabase::isOpen() const
{
    std::shared_lock<std::shared_mutex> index(mImpl->indexLock);
    return mImpl->open;
}

bool HXCoreMLVectorDatabase::isReadOnly() const
{
    // Gives true until an open has set the file's mode.
    return mImpl->file.isReadOnly();
}

int HXCoreMLVectorDatabase::dimension() const
{
    std::shared_lock<std::shared_mutex> index(mImpl->indexLock);
    return mImpl->dimension;
}

qint64 HXCoreMLVectorDatabase::count() const
{
    std::shared_lock<std::shared_mutex> index(mImpl->indexLock);
    return qint64(mImpl->ids.size());
}

int HXCoreMLVectorDatabase::put(const HXCoreMLTensor& inEmbedding, const unsigned char* inKey, quint64 inKeyLength,
                                const unsigned char* inValue, quint64 inValueLength)
{
    QMutexLocker write(&mImpl->writeLock);
    HX_CHECK(mImpl->checkTensor(inEmbedding));
    if (mImpl->file.isReadOnly())
        return fail(kHXStatusBadInput, QStringLiteral("put on a read-only database"));
    // The key and value limits are the ones loadEntries applies, so an entry accepted here is not
    // refused when the file is loaded again. Lengths are compared as 64-bit numbers before they
    // are narrowed.
    if (!inKey || inKeyLength == 0 || inKeyLength > quint64(HXCoreMLVectorFile::kMaxKeyBytes))
        return fail(kHXStatusBadInput, QStringLiteral("a key of %1 bytes").arg(inKeyLength));
    // A null pointer with length 0 is accepted as an empty value.
    if ((!inValue && inValueLength > 0) || inValueLength > quint64(HXCoreMLVectorFile::kMaxValueBytes))
        return fail(kHXStatusBadInput, QStringLiteral("a value of %1 bytes").arg(inValueLength));
    const QByteArray key(reinterpret_cast<const char*>(inKey), qsizetype(inKeyLength));
    const QByteArray value = inValue ? QByteArray(reinterpret_cast<const char*>(inValue), qsizetype(inValueLength))
                                     : QByteArray();
    qint64 id = 0;
    // The file comes first: if this write fails, the index is untouched and still matches it. The
    // file gets the embedding as given, and only the copy in memory is scaled.
    HX_CHECK(mImpl->file.upsert(key, inEmbedding.data(), value, &id));
    // Taken only after the write to the file, so that searches can go on scanning in the meantime.
    std::unique_lock<std::shared_mutex> index(mImpl->indexLock);
    try {
        mImpl->appendOrReplace(key, id, inEmbedding.data());
    } catch (const std::bad_alloc&) {
        // The entry is in the file; the next open finds it.
        return fail(kHXStatusOutOfMemory, QStringLiteral("no memory for another vector"));
    }
    return kHXStatusOK;
}

int HXCoreMLVectorDatabase::searchCopy(const HXCoreMLTensor& inQuery, quint64 inK,
                                       std::vector<HXCoreMLVectorSearchResult>& outResults)
{
    // Emptied before the checks, so a refused query does not leave the results of an earlier one.
    outResults.clear();
    HX_CHECK(mImpl->checkTensor(inQuery));
    std::vector<float> query(size_t(mImpl->dimension));
    normalised(inQuery.data(), mImpl->dimension, query.data());

    // Copies of what a hit needs from the index, because a put may change or move the arrays once
    // indexLock is released.
    struct Found {
        qint64 id;
        QByteArray key;
        float similarity;
    };
    std::vector<Found> found;
    {
        std::shared_lock<std::shared_mutex> index(mImpl->indexLock);
        // With 7 entries, an inK of 100 becomes 7. The comparison is made in 64 bits, before the
        // cast to size_t.
        const size_t k = size_t(std::min<quint64>(inK, quint64(mImpl->ids.size())));
        for (const HXCoreMLVectorScan::Hit& hit : HXCoreMLVectorScan::nearest(
                 mImpl->vectors.data(), mImpl->ids.size(), size_t(mImpl->dimension), query.data(), k))
            found.push_back({mImpl->ids[hit.row], mImpl->keys[hit.row], hit.similarity});
    }
    // The values are read outside the index lock (entries are never removed, so each id found
    // is still in the file; a put in between may only have replaced its value).
    for (const Found& entry : found) {
        QByteArray value;
        HX_CHECK(mImpl->file.value(entry.id, &value));
        outResults.emplace_back(entry.key, entry.similarity, value);
    }
    return kHXStatusOK;
}

// Reads from the file, not the index. The file's lock is held for the whole walk, so put and value
// reads on other threads wait while inEntry runs.
int HXCoreMLVectorDatabase::forEachValue(
    const std::function<int(const QByteArray& inKey, const QByteArray& inValue)>& inEntry)
{
    if (!isOpen())
        return fail(kHXStatusBadInput, QStringLiteral("values read from a closed database"));
    HX_CHECK(mImpl->file.forEachValue(inEntry));
    return kHXStatusOK;
}

int HXCoreMLVectorDatabase::writeThumbnailImage(HXImageRef inImage)
{
    // open holds writeLock from start to end, so the test below sees it either not begun or
    // finished.
    QMutexLocker write(&mImpl->writeLock);
    if (!mImpl->open || mImpl->file.isReadOnly())
        return fail(kHXStatusBadInput, QStringLiteral("thumbnail written to a closed or read-only database"));
    HX_CHECK(mImpl->file.writeThumbnail(HXImageGetQImage(inImage)));
    return kHXStatusOK;
}

bool HXCoreMLVectorDatabase::hasThumbnailImage()
{
    return isOpen() && mImpl->file.hasThumbnail();
}

int HXCoreMLVectorDatabase::readThumbnailImageCopy(HXImageRef& outImage)
{
    // Cleared first so that each early return leaves null, not the caller's old pointer.
    outImage = nullptr;
    if (!isOpen())
        return fail(kHXStatusBadInput, QStringLiteral("thumbnail read from a closed database"));
    QImage image;
    HX_CHECK(mImpl->file.readThumbnail(&image));
    if (!image.isNull())
        outImage = HXImageCreateWithQImage(image);
    return kHXStatusOK;
}
