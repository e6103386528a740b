#pragma once

#include "HXCore/CBaseCore.h"
#include "HXCoreFoundation/HXCoreFoundation.h"
#include "HXQtCore/HXQtPath.h"
#include "HXQtCore/Jobs/IHXBackgroundTaskMgrImplementation.h"

#include <QHash>
#include <QList>
#include <QObject>

class HXBackgroundTaskMgr;
class KVPluginAPI;

// The Looks controller: the Looks folder, its look files and the learn/apply jobs. Created and
// deleted by the application controller; GUI thread only.
class KVLookCtrlr : public QObject {
    Q_OBJECT
public:
    KVLookCtrlr();
    ~KVLookCtrlr() override;

    // Keeps the manager, makes the client id and sets up the "Looks" folder in the product's
    // application-data folder (created when missing). The first failure, logged.
    int initialize(CFStringRef inProductKey, HXBackgroundTaskMgr* inTaskMgr);
    // Drops the controller's references to its jobs without cancelling them: the manager
    // still holds its own.
    void shutdown();
    // The File menu's Import Look command.
    int importLooks();

    const HXQtPath& looksFolder() const { return mLooksFolder; }

    HXBackgroundTaskMgr* mTaskMgr = nullptr;   // borrowed
    int mClientID = 0;
    KVPluginAPI* mPluginAPI = nullptr;          // borrowed; set once the link has connected
    QHash<int, HXRef<IHXBackgroundTaskMgrImplementation>> mJobMap;   // by job id
    QList<HXRef<IHXBackgroundTaskMgrImplementation>> mJobs;          // released by shutdown

private:
    HXQtPath mLooksFolder;
};
