/*
 * Opens, reads, writes and removes LevelDB stores under one shared set of options. openOptions
 * hands out pointers to a process-wide logger and environment, and that environment makes files
 * private as LevelDB creates them. Writing or removing a key builds a one-entry batch that goes
 * through writeSynchronously, while read verifies checksums. A LevelDB failure is logged with its
 * text and becomes kHXStatusStore. The key functions borrow an open database and leave closing it
 * to the caller.
 */
#include "HXLevelDB.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXPrivateFiles.h"
#include "HXCore/HXStatus.h"

#include <QFile>
#include <QFileInfo>

#include <leveldb/db.h>
#include <leveldb/env.h>
#include <leveldb/write_batch.h>

namespace {

class DiscardingLogger : public leveldb::Logger {
public:
    void Logv(const char*, va_list) override {}
};

// The batch in one synchronous write: the call returns once it reached the disk.
int writeSynchronously(leveldb::DB* inDB, leveldb::WriteBatch& inBatch)
{
    leveldb::WriteOptions options;
    options.sync = true;
    const leveldb::Status status = inDB->Write(options, &inBatch);
    if (!status.ok()) {
        HXLevelDB::logStatus("leveldb::DB::Write", status);
        HX_LOG_STATUS(kHXStatusStore);
        return kHXStatusStore;
    }
    return kHXStatusOK;
}

// LevelDB makes its folder and files with the umask's modes, also the tables it writes long
// after the open; what a store holds is the user's, so each is made private as it is made.
class PrivateEnv : public leveldb::EnvWrapper {
public:
    // Calls that are not overridden here go straight to the default environment; the overrides
    // cover the ones that create something on disk.
    PrivateEnv() : leveldb::EnvWrapper(leveldb::Env::Default()) {}

    leveldb::Status NewWritableFile(const std::string& inName, leveldb::WritableFile** outFile) override
    {
        return madePrivate(target()->NewWritableFile(inName, outFile), inName);
    }
    leveldb::Status NewAppendableFile(const std::string& inName, leveldb::WritableFile** outFile) override
    {
        return madePrivate(target()->NewAppendableFile(inName, outFile), inName);
    }
    leveldb::Status LockFile(const std::string& inName, leveldb::FileLock** outLock) override
    {
        // The lock file is created by this call and not by NewWritableFile, so it needs an
        // override of its own.
        return madePrivate(target()->LockFile(inName, outLock), inName);
    }
    leveldb::Status NewLogger(const std::string& inName, leveldb::Logger** outLogger) override
    {
        return madePrivate(target()->NewLogger(inName, outLogger), inName);
    }
    leveldb::Status CreateDir(const std::string& inName) override
    {
        // LevelDB asks for its folder at every open and does not mind that it exists.
        const leveldb::Status status = target()->CreateDir(inName);
        // Runs whatever the status is, because the default environment reports a failure for a
        // folder that is already there.
        HXCreatePrivateFolder(QFile::decodeName(QByteArray::fromStdString(inName)));
        return status;
    }

private:
    static leveldb::Status madePrivate(const leveldb::Status& inStatus, const std::string& inName)
    {
        // When the call failed there may be no file to change. LevelDB gets the status of its own
        // call back either way.
        if (inStatus.ok())
            HXMakePrivate(QFile::decodeName(QByteArray::fromStdString(inName)));
        return inStatus;
    }
};

} // namespace

namespace HXLevelDB {

leveldb::Options openOptions()
{
    // leveldb::Options keeps raw pointers to both objects, and an open database goes on using
    // them, so they must outlive it. Being statics they last until exit, which means databases
    // have to be closed before static destruction.
    static DiscardingLogger sLogger;
    static PrivateEnv sEnv;
    leveldb::Options options;
    options.env = &sEnv;
    options.info_log = &sLogger;
    options.create_if_missing = true;
    options.paranoid_checks = true;
    return options;
}

std::string storeName(const HXQtPath& inFolder)
{
    return QFile::encodeName(inFolder.path()).toStdString();
}

void logStatus(const char* inWhat, const leveldb::Status& inStatus)
{
    HXLog(HXLogLevel::Error, QStringLiteral("%1: %2").arg(QLatin1String(inWhat), QString::fromStdString(inStatus.ToString())));
}

bool isLink(const HXQtPath& inFolder)
{
    return QFileInfo(inFolder.path()).isSymLink();
}

int destroyStore(const HXQtPath& inFolder)
{
    // This has to come before DestroyDB, which would follow the link and delete the files in the
    // folder behind it.
    if (isLink(inFolder)) {
        HXLog(HXLogLevel::Error, QStringLiteral("HXLevelDB: refusing to remove a store reached through a link: %1")
                                     .arg(inFolder.path()));
        HX_LOG_STATUS(kHXStatusDatabaseOpen);
        return kHXStatusDatabaseOpen;
    }
    // DestroyDB takes the store's lock, so a store that is still open fails here and must be
    // closed first. A folder that does not exist counts as success.
    const leveldb::Status status = leveldb::DestroyDB(storeName(inFolder), openOptions());
    if (!status.ok()) {
        logStatus("leveldb::DestroyDB", status);
        HX_LOG_STATUS(kHXStatusStore);
        return kHXStatusStore;
    }
    return kHXStatusOK;
}

int write(leveldb::DB* inDB, const QByteArray& inKey, const QByteArray& inValue)
{
    leveldb::WriteBatch batch;
    // The slices only point into the byte arrays; Put copies the bytes into the batch, so nothing
    // refers to the arguments after the call.
    batch.Put(slice(inKey), slice(inValue));
    return writeSynchronously(inDB, batch);
}

int remove(leveldb::DB* inDB, const QByteArray& inKey)
{
    leveldb::WriteBatch batch;
    // Delete records a deletion marker without looking the key up, which is why an absent key
    // gives status 0 too.
    batch.Delete(slice(inKey));
    return writeSynchronously(inDB, batch);
}

std::pair<int, bool> read(leveldb::DB* inDB, const QByteArray& inKey, QByteArray& outValue)
{
    // Cleared first, so that a missing key or a failure leaves an empty value and not the caller's
    // earlier one.
    outValue.clear();
    std::string value;
    // Without the check a damaged block can come back as other bytes, which a caller would
    // take for the value.
    leveldb::ReadOptions options;
    options.verify_checksums = true;
    const leveldb::Status status = inDB->Get(options, slice(inKey), &value);
    if (status.IsNotFound())
        return {kHXStatusOK, false};
    if (!status.ok()) {
        logStatus("leveldb::DB::Get", status);
        HX_LOG_STATUS(kHXStatusStore);
        return {kHXStatusStore, false};
    }
    // The explicit size keeps zero bytes inside a value. A stored empty value also gives an empty
    // array, so only the bool of the result tells it from a missing key.
    outValue = QByteArray(value.data(), static_cast<qsizetype>(value.size()));
    return {kHXStatusOK, true};
}

} // namespace HXLevelDB
