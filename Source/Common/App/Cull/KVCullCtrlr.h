#pragma once

#include "KVCullAnalysis.h"
#include "KVCullJob.h"
#include "KVFacesCache.h"
#include "KVFindSimilarAlgorithmCache.h"

#include "Common/App/PluginAPI/KVActiveSource.h"
#include "Common/App/PluginAPI/KVPhotosResult.h"

#include "HXCore/CBaseCore.h"
#include "HXQtCore/HXQtPath.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <vector>

class HXBackgroundTaskMgr;
class KVCullJobAnalyze;
class KVCullJobAnalyze2;
class KVCullJobFaces;
class KVDatabase;
class KVPluginAPI;

// The category the Cull tab shows.
enum KVCullCategory : int {
    kKVCullCategoryNone = 0,
    kKVCullCategorySelects = 1,
    kKVCullCategoryDupes = 2,
    kKVCullCategoryEyesClosed = 3,
    kKVCullCategoryBlurry = 4,
};

// The cull controller: Lightroom's active folder, its current analysis with the photo set and
// find-similar cache kept for the next run, the cull jobs, the category the Cull tab shows and
// the faces of the target photo. Created and deleted by the application controller, whose
// database, data folder, main window and target photo it uses. GUI thread only; the jobs'
// completions come back through queued self-connections. The panes and the Cull menu read and
// write its members directly.
class KVCullCtrlr : public QObject {
    Q_OBJECT
public:
    KVCullCtrlr();
    ~KVCullCtrlr() override;

    // Keeps the manager, makes the two client ids (folder analysis and its second stage; faces)
    // and the queued self-connections. Always 0.
    int initialize(HXBackgroundTaskMgr* inTaskMgr);
    // Once the link is up (again after each reconnection): opens the faces cache in the data
    // folder, asks Lightroom for its active source and follows it, then asks for the faces of
    // Lightroom's photo while the Cull tab shows. The first failure (logged).
    int setPluginAPI(KVPluginAPI* inPluginAPI);
    // Follows Lightroom's active source: a stored analysis of a new folder is adopted (and its
    // blurry and closed-eyes job started), anything else clears the analysis; the same folder
    // again changes nothing.
    void setActiveSource(const KVActiveSource& inSource);

    // Starts the folder analysis of the active folder. A second request while one runs is
    // dropped (0); either way a running blurry and closed-eyes job is cancelled.
    int analyze(int inVisualSimilarity, int inTimeBetweenPhotos, bool inRecurse);
    // Starts the blurry and closed-eyes job on the current analysis while the setting asks for
    // it; one at a time (a second request is dropped).
    int analyzeBlurryAndEyesClosed();
    // Cancels every earlier face job; while the Faces pane is expanded, starts one for the photo.
    int submitCullJobFaces(const QString& inPhotoID);
    // The faces of the photo Lightroom shows, while the Cull tab is visible.
    int refreshFaces();
    void setFacesPaneActive(bool inActive);
    // Lightroom's selection becomes the target photo alone.
    void selectTargetPhoto();
    // Selects the group's photos in Lightroom (when the index names a group) and announces the
    // group; the stored group index is not changed.
    int loadGroup(int inIndex);
    // The "Analyze Folder" question, unless the user switched it off: true to analyse.
    static bool confirmAnalyze();

    // Shut-down: refuses new jobs from here on, cancels every job and waits (bounded) until each
    // has reported back, stores the current analysis and releases the faces cache. The first
    // failure (logged).
    int shutdown();
    // Cancels every job and runs the event loop (user input held back) until each has reported
    // back, at most inWaitMs. 0, or kHXStatusTimeout (logged) with the jobs that did not end
    // still in mJobs.
    int cancelAndDrainJobs(int inWaitMs);
    // Before the store of the catalog closes (another catalog connected): the jobs are cancelled
    // and drained as above, the current analysis is stored while the store is still open, and
    // the catalog's folder, analysis and faces cache are forgotten. A job that did not end in
    // time belongs to that catalog: its result, when it comes, is dropped. The drain's status.
    int releaseCatalog(int inWaitMs);

    // Submits a cull job on one of the two client ids and keeps it in mJobs until its completion
    // slot has run. The manager's status (logged unless cancelled).
    int submitJob(KVCullJob* inJob, const QString& inTitle, int inClientID, bool inLowPriority = false);
    // Cancels every blurry and closed-eyes job of mJobs.
    void cancelCullJobAnalyze2();

    // What went wrong with the analysis of the active folder (a failed run or store, a stored
    // analysis that cannot be read, a second stage that stopped early), for the Culling pane;
    // empty when nothing did. Cleared by the next Analyze and by a change of folder.
    QString problemText() const { return mProblemText; }

    HXBackgroundTaskMgr* mTaskMgr = nullptr;   // borrowed
    int mClientID = 0;          // Analyze and its second stage
    int mFacesClientID = 0;     // Face jobs
    KVPluginAPI* mPluginAPI = nullptr;          // borrowed; null until the link is up
    QHash<int, HXRef<KVCullJob>> mJobs;         // by job id, until the completion slot ran
    HXRef<KVFindSimilarAlgorithmCache> mCache;  // of the last analysis that finished, or null
    HXRef<KVCullAnalysis> mAnalysis;            // the current analysis, or null
    HXQtPath mActivePath;                       // empty when the active source is no folder
    HXRef<KVPhotosResult> mPhotos;              // of the current folder, handed to the next Analyze
    HXRef<KVFacesCache> mFacesCache;            // opened once the link is up
    bool mCullViewVisible = false;              // set by the Cull tab
    KVCullCategory mCategory = kKVCullCategoryNone;
    bool mFacesPaneActive = false;              // the Faces pane is expanded

public slots:
    // Steps to the next (previous) duplicate group, wrapping around, and selects its photos in
    // Lightroom. Without an analysis that has groups nothing happens (0).
    int nextGroup();
    int previousGroup();

signals:
    void cullAnalyzeStart();
    // Emitted by the task manager's thread; handled queued.
    void cullJobAnalyzeDone(KVCullJobAnalyze* inJob);
    void cullJobFacesDone(KVCullJobFaces* inJob);
    // The analysis of the active folder was made, adopted, cleared or given up: the Culling pane
    // refreshes and is enabled again.
    void cullAnalyzeComplete(bool inUserInitiated);
    void didLoadDuplicateGroup();
    void activeSourceDidChange(QString inPath);
    void newFaces(std::vector<QImage> inFaces);
    void cullCategoryChanged(KVCullCategory inCategory);
    void cullJobAnalyze2Done(KVCullJobAnalyze2* inJob);
    // The blurry and closed-eyes job's report after each batch, emitted on its worker thread with
    // a copy of its analysis (inFinal false).
    void cullAnalyzeUpdate(KVCullAnalysis inAnalysis, bool inFinal);
    void cullAnalysisDidChange(bool inFinal);

protected slots:
    void onCullJobAnalyzeDone(KVCullJobAnalyze* inJob);
    void onCullJobFacesDone(KVCullJobFaces* inJob);
    void onCullJobAnalyze2Done(KVCullJobAnalyze2* inJob);
    void onCullAnalyzeUpdate(KVCullAnalysis inAnalysis, bool inFinal);

private:
    // Runs on the task manager's thread: hands the finished job to its completion slot.
    void jobFinished(KVCullJob* inJob);
    void removeJob(KVCullJob* inJob);
    // A job of a catalog released since it was submitted: removed, and true (its result is
    // dropped, never stored in another catalog's store).
    bool dropIfStale(KVCullJob* inJob);
    // Whether inAnalysis is the showing analysis or a job's copy of it (the same folder and the
    // same shared groups), not one of a folder left or of an analysis a new one replaced.
    bool isCurrentAnalysis(const KVCullAnalysis& inAnalysis) const;
    // Whether mJobs holds a job of that class that was not cancelled.
    template <class Job>
    bool hasLiveJob() const;
    int stepGroup(int inDelta);
    // Drops the analysis, the photo set and the cache; the folder becomes inPath.
    void clearAnalysis(const HXQtPath& inPath);
    // The stored analysis of a folder; null when none is stored or it cannot be read, which
    // *outDamaged tells (logged the first time, until a new analysis of the folder is stored).
    HXRef<KVCullAnalysis> readAnalysis(const HXQtPath& inPath, bool* outDamaged);
    // Writes the analysis under its folder's key (the failure logged).
    int storeAnalysis(const KVCullAnalysis* inAnalysis);
    KVDatabase* database() const;

    QList<QMetaObject::Connection> mConnections;   // made by initialize, cut by shutdown
    QString mProblemText;
    QSet<QString> mDamagedAnalyses;                // folders whose stored analysis could not be read
    HXQtPath mFacesCacheFolder;                    // the data folder mFacesCache was opened in
    int mFacesJobID = 0;                           // the latest face request's job; 0: it started none
    bool mShuttingDown = false;                    // no job is submitted once set
    int mCatalog = 0;                              // counts releaseCatalog calls
    QHash<int, int> mJobCatalog;                   // by job id: mCatalog when it was submitted
    QElapsedTimer mUpdateStoreClock;               // since the last store for a batch report
};
