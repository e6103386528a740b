#pragma once

#include "KVCullAnalysis.h"
#include "KVCullJob.h"

#include "Common/App/PluginAPI/KVActiveSource.h"

#include "HXCore/CBaseCore.h"
#include "HXQtCore/HXQtPath.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QObject>

#include <vector>

class HXBackgroundTaskMgr;
class KVPluginAPI;

// The category the Cull tab shows.
enum KVCullCategory : int {
    kKVCullCategoryNone = 0,
    kKVCullCategorySelects = 1,
    kKVCullCategoryDupes = 2,
    kKVCullCategoryEyesClosed = 3,
    kKVCullCategoryBlurry = 4,
};

// The cull controller: the active folder, the current analysis, the cull jobs and the category
// the Cull tab shows. Created and deleted by the application controller; GUI thread only.
// The panes and the Cull menu read and write its members directly.
class KVCullCtrlr : public QObject {
    Q_OBJECT
public:
    KVCullCtrlr();
    ~KVCullCtrlr() override;

    // Keeps the manager and makes the two client ids (folder analysis, faces). Always 0.
    int initialize(HXBackgroundTaskMgr* inTaskMgr);
    // Keeps the link once it has connected.
    int setPluginAPI(KVPluginAPI* inPluginAPI);
    // Follows Lightroom's active source.
    void setActiveSource(const KVActiveSource& inSource);
    // Asks for the faces of the target photo while the Faces pane is active.
    int submitCullJobFaces(const QString& inPhotoID);
    // Cancels every job and waits until each has reported back; then drops the analysis.
    int shutdown();

    // Submits a cull job on one of the two client ids and keeps it in mJobs until its
    // completion has been handled on the GUI thread. The manager's status, logged.
    int submitJob(KVCullJob* inJob, const QString& inTitle, int inClientID);

    HXBackgroundTaskMgr* mTaskMgr = nullptr;   // borrowed
    int mClientID = 0;          // Analyze and its second stage
    int mFacesClientID = 0;     // Face jobs
    KVPluginAPI* mPluginAPI = nullptr;          // borrowed; null until the link is up
    QHash<int, HXRef<KVCullJob>> mJobs;         // by job id, until the completion ran
    HXRef<KVCullAnalysis> mAnalysis;            // the current analysis, or null
    HXQtPath mActivePath;                       // empty when the active source is no folder
    bool mCullViewVisible = false;
    KVCullCategory mCategory = kKVCullCategoryNone;
    bool mFacesPaneActive = false;

public slots:
    // Steps to the next (previous) duplicate group, wrapping around, and selects its photos
    // in Lightroom. kHXStatusBadInput without an analysis that has groups.
    int nextGroup();
    int previousGroup();

signals:
    void cullAnalyzeComplete(bool inUserInitiated);
    void didLoadDuplicateGroup();
    void newFaces(std::vector<QImage> inFaces);
    void cullCategoryChanged(KVCullCategory inCategory);
    // A job of mJobs finished (emitted on a worker thread, handled queued).
    void cullJobDone(KVCullJob* inJob);
    // The blurry and closed-eyes job's report after each batch, emitted on its worker thread
    // with a copy of its analysis (inFinal false).
    void cullAnalyzeUpdate(KVCullAnalysis inAnalysis, bool inFinal);

private slots:
    void onCullJobDone(KVCullJob* inJob);

private:
    int stepGroup(int inDelta);
    int loadGroup();

    QList<QMetaObject::Connection> mConnections;   // made by initialize, cut by shutdown
};
