#pragma once

#include "HXCore/CBaseCore.h"
#include "HXQtCore/HXSharedService.h"
#include "HXExploreParams.h"
#include "HXQtCore/HXQtPath.h"
#include "IHXExploreCore.h"

#include <QMutex>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>

class HXExploreBaseItem;
class HXSqliteDb;
class IHXExploreToolsForFilterFactory;

// The photo index: which photo (by id) is which file, kept in an SQLite datastore in the
// folder the parameters name ("Explore.db"). One process-wide object; it counts as existing
// (sharedInstance, sharedInstanceAddRef) only from a successful initialize to shutdown. Any
// thread may read and add items; initialize and shutdown belong to the GUI thread. Paths and
// ids are bound as SQL parameters, never part of a statement.
class HXExploreService : public HXSharedService<HXExploreService>, public IHXExploreCore {
public:
    static const char* const kConfigExploreService;   // its group in HXConfig
    using StringComparer = std::function<int(const QString&, const QString&, bool)>;


    // Opens (or creates) the datastore. A damaged one is put aside (never deleted) and, when
    // the parameters' recovery question answers true or there is no question, replaced by
    // the backup made at the last shutdown, else by a new datastore; a false answer gives
    // kHXStatusCancelled. outRecovered tells whether a damaged datastore was replaced.
    // inPreferences is reserved (null). A second call while running gives kHXStatusBadInput.
    int initialize(const QVariantMap* inPreferences, const HXExploreParams& inParams, bool inReadOnly,
                   bool& outRecovered);
    // Stops the loader thread, closes the datastore and writes its backup. Idempotent.
    int shutdown();

    // Values of the "ExploreService" group of the platform configuration.
    void loadConfig(const QVariantMap& inConfig);
    void setStringComparer(StringComparer inComparer);
    // Keeps a reference of its own; null clears.
    void setToolsForFilterFactory(IHXExploreToolsForFilterFactory* inFactory);
    // Starts the loader thread, which re-reads the index every kTimeBetweenWatchedFolderScanMS
    // until shutdown. Idempotent.
    int runLoaderThread();
    bool isLoaderRunning() const { return mLoaderRunning.load(); }

    // The item with the id: a new copy the caller releases, or null and kHXStatusNotFound.
    // inOptions, inContext and inDeep are reserved.
    int readCopy(const QString& inID, int inOptions, HXExploreBaseItem** outItem, void* inContext, bool inDeep);
    // The item of an absolute file path, added (with a new id) when the index does not have
    // it; outAdded tells which. outItem may be null.
    int discoverPhoto(const QString& inPath, HXExploreBaseItem** outItem, bool& outAdded);
    // Adds or moves an item whose id the host already knows (a catalog photo's uuid).
    int addItem(const QString& inID, const QString& inPath);
    int itemCount(int& outCount);

    // The datastore's own identifier, made when it was created.
    int getDatabaseGuid(QString& outGuid) const;
    // Whether this run created the datastore (first start, or a damaged one replaced by a new one).
    bool newDatabase() const { return mNewDatabase; }

    // The order of two texts by the host's comparer (plain comparison before one is set).
    int compareStrings(const QString& inA, const QString& inB, bool inCaseInsensitive) const;
    // Asks the host's filter tools (made by the factory) about a photo's settings.
    // kHXStatusNotSupported without a factory.
    int settingsFlagsForPhoto(const QString& inPath, int& outFlags);

    HXExploreParams params() const;
    HXQtPath datastorePath() const;
    int loaderPasses() const { return mLoaderPasses.load(); }

    // IHXExploreCore
    HXQtPath pathForItem(const QString& inID) const override;

private:
    friend class HXSharedService<HXExploreService>;
    HXExploreService();
    ~HXExploreService() override;

    int openDatastore(const HXQtPath& inFolder, bool& outRecovered);
    int createSchema();
    void loaderLoop();

    std::unique_ptr<HXSqliteDb> mDb;
    mutable QMutex mMutex;           // params, comparer, factory, guid
    HXExploreParams mParams;
    StringComparer mComparer;
    IHXExploreToolsForFilterFactory* mFactory = nullptr;   // one reference
    QString mGuid;
    QVariantMap mConfig;
    bool mNewDatabase = false;
    // The loader's stop request, with standard primitives so thread checkers can follow it.
    std::mutex mLoaderMutex;
    std::condition_variable mLoaderWake;
    bool mStopLoader = false;             // guarded by mLoaderMutex
    std::atomic<bool> mLoaderRunning{false};
    std::atomic<int> mLoaderPasses{0};
    std::thread mLoader;
};
