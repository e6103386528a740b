#pragma once

#include "HXQtPath.h"

#include <QByteArray>

#include <leveldb/options.h>
#include <leveldb/slice.h>
#include <leveldb/status.h>

#include <string>
#include <utility>

namespace leveldb {
class DB;
}

// What the program's LevelDB stores share: how a store is opened, how one value is written and
// read, and how a store is removed.
namespace HXLevelDB {

// create_if_missing, paranoid_checks (damage is reported at open, which sends it into a repair),
// a silent activity log (without one every open, a failing one too, rotates the store's LOG
// files before it even takes the store's lock) and an environment that makes the store's folder
// and every file LevelDB makes in it private to the user (HXCore/HXPrivateFiles.h).
leveldb::Options openOptions();
// LevelDB takes file names as the bytes of the file system.
std::string storeName(const HXQtPath& inFolder);
inline leveldb::Slice slice(const QByteArray& inBytes)
{
    return leveldb::Slice(inBytes.constData(), static_cast<size_t>(inBytes.size()));
}
// An error line naming the call and LevelDB's own text.
void logStatus(const char* inWhat, const leveldb::Status& inStatus);

// Whether the folder is reached through a symbolic link (such a store is never removed: its
// files belong to whatever the link points at).
bool isLink(const HXQtPath& inFolder);
// Removes LevelDB's own files of the store (and the folder when nothing else is left in it);
// anything else in the folder stays. kHXStatusDatabaseOpen for a folder reached through a link,
// kHXStatusStore when LevelDB fails; both logged.
int destroyStore(const HXQtPath& inFolder);

// One key in one synchronous single-entry batch: the call returns once the write reached the
// disk. kHXStatusStore (logged) when it fails.
int write(leveldb::DB* inDB, const QByteArray& inKey, const QByteArray& inValue);
// Removes one key in one synchronous batch; a key that is not stored is no failure.
// kHXStatusStore (logged) when it fails.
int remove(leveldb::DB* inDB, const QByteArray& inKey);
// {status, found}: a key that is not stored is status 0 and found false; another failure (a
// damaged block among them: checksums are verified) is kHXStatusStore (logged).
std::pair<int, bool> read(leveldb::DB* inDB, const QByteArray& inKey, QByteArray& outValue);

} // namespace HXLevelDB
