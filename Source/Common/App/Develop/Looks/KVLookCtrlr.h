#pragma once

#include "KVLookDBInfo.h"

#include "HXCore/CBaseCore.h"
#include "HXCoreFoundation/HXCoreFoundation.h"
#include "HXQtCore/HXQtPath.h"
#include "HXQtCore/Jobs/IHXBackgroundTaskMgrImplementation.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QVector>

#include <memory>

class HXBackgroundTaskMgr;
class KVApplyLookJob;
class KVLearnLookJob;
class KVLookJob;
class KVPluginAPI;

// The looks: the Looks folder, the sorted list of its look files, the learn and apply jobs on
// the background task manager, and the user's look commands with their questions and
// warnings. Created and deleted by the application controller; GUI thread only, except the
// job completions, which only emit the two job signals from the manager's threads.
//
// A look with a job in the job map (queued or running) is busy: it is not applied, updated,
// renamed, deleted, exported or given an icon. Before a look's file is deleted, renamed or
// reopened, and at shut-down, the jobs on it are cancelled and their completions awaited
// (bounded by kJobDrainWaitMs), with the wait cursor on and the user's input dropped meanwhile
// (KVReplyWait, as the link's long waits), so that no other command runs inside that one.
//
// Look files: a new look is learned into a temporary file in the Looks folder and takes its
// name once it is listed; every write is a SQLite transaction whose journal the next read-only
// open rolls back after a crash. A look file that still can not be loaded is said once, kept,
// and its name stays taken. At start, what Kavora's own writes left behind (temporary files of
// imports and new looks, journals without their look file) is removed.
class KVLookCtrlr : public QObject {
    Q_OBJECT
public:
    // A new look is listed once its file holds this many entries.
    static constexpr int kMinimumPhotos = 20;
    // The longest look name, in UTF-16 code units (its file name stays well within 255 bytes).
    static constexpr int kMaxNameLength = 64;
    // How long a drain waits for cancelled jobs, and how often it looks whether they are done.
    static constexpr int kJobDrainWaitMs = 10000;
    static constexpr int kJobDrainPollMs = 10;

    // What is wrong with a name for a new look (or a look's new name).
    enum class NameProblem {
        None,
        Blank,      // no character other than the blank U+0020
        Invalid,    // a separator, a character file names refuse, a control character, "." or
                    // "..", or longer than kMaxNameLength
        Taken,      // a listed look's name (in any letter case), or a file or a new look in the
                    // making under that name
    };

    KVLookCtrlr();
    ~KVLookCtrlr() override;

    // Keeps the manager, makes the client id, makes the "Looks" folder in the product's
    // application-data folder when missing and loads its look files. The first failure, logged.
    int initialize(CFStringRef inProductKey, HXBackgroundTaskMgr* inTaskMgr);
    // Cancels every look job and waits for their completions (bounded), then releases the looks.
    // The wait's status: kHXStatusTimeout when a job did not end.
    int shutdown();
    // Cancels every look job and waits for their completions (bounded): before the catalog the
    // jobs work for goes away. 0, or kHXStatusTimeout (logged).
    int cancelAndDrainJobs() { return drainJobs(nullptr); }

    // The listed look of exactly that name (letter case counts), or null. Borrowed.
    KVLookDBInfo* findLook(const QString& inName) const;
    // Every rule for a new name; checkLookNameText only those about the text itself.
    NameProblem checkLookName(const QString& inName) const;
    static NameProblem checkLookNameText(const QString& inName);
    // The warning the name dialogs show for a problem; empty for None.
    static QString nameProblemText(NameProblem inProblem);

    // inLearnFrom: 1 current folder, 2 entire catalog, 3 selected photos. A listed look is
    // updated; any other name makes a new look file, listed once the job stored kMinimumPhotos
    // entries.
    int learnLook(const QString& inName, int inLearnFrom, bool inAdjustBasics);
    // Applies the look to the photos selected in the host (asking first when there are several).
    int applyLook(const QString& inName);
    int deleteLook(const QString& inName);
    int renameLook(const QString& inName);
    int exportLook(const QString& inName);
    // The File menu's and the Looks pane's Import Look command.
    int importLooks();
    // The target photo's rendition as the look's icon.
    int setLookIcon(const QString& inName);
    // True (after the warning "The look is currently busy") while a job works on the look.
    bool isLookBusy(const QString& inName);

    // The looks, sorted by name without regard to case. The looks model reads it directly.
    const QVector<HXRef<KVLookDBInfo>>& looks() const { return mLooks; }
    const HXQtPath& looksFolder() const { return mLooksFolder; }
    // The path of a look's file: "<name>.db" in the Looks folder.
    HXQtPath lookFilePath(const QString& inName) const;

    HXBackgroundTaskMgr* mTaskMgr = nullptr;   // borrowed
    int mClientID = 0;
    KVPluginAPI* mPluginAPI = nullptr;          // borrowed; set once the link has connected
    // Guards the job map: the submitted jobs whose completion has not been handled yet.
    mutable QMutex mMutex;
    QHash<int, HXRef<KVLookJob>> mJobMap;

signals:
    void learnLookJobDone(KVLearnLookJob* inJob);
    void applyLookJobDone(KVApplyLookJob* inJob);
    void didLearnNewLook(QString inLookName);
    void didDeleteLook(QString inLookName);
    void didRenameLook(QString inLookName);
    // The list changed after an import.
    void didImportLooks();

protected slots:
    void onLearnLookJobDone(KVLearnLookJob* inJob);
    void onApplyLookJobDone(KVApplyLookJob* inJob);

private:
    // The manager's callbacks reach the controller through this; the destructor cuts it, so a
    // completion that comes after the controller is gone goes nowhere.
    struct CallbackGuard {
        QMutex mutex;
        KVLookCtrlr* ctrlr = nullptr;
    };

    // Inserts at the sorted place, taking a reference of the list's own; a look of exactly
    // that name already listed is left alone.
    void addLook(KVLookDBInfo* inLook);
    void removeLook(KVLookDBInfo* inLook);
    int loadLooks(const HXQtPath& inFolder);
    int submitLearnLookJob(KVLearnLookJob* inJob);
    int submitApplyLookJob(KVApplyLookJob* inJob);
    int submitJob(KVLookJob* inJob, bool inLearn);
    // The job of the map that works on the look, or null. With the mutex held.
    KVLookJob* jobOnLook(const KVLookDBInfo* inLook) const;
    // A learn job making a new look of that name (any letter case).
    bool isNewLookPending(const QString& inName) const;
    // Cancels the jobs on the look (every job for null) and runs the event loop until their
    // completions have been handled, at most kJobDrainWaitMs. 0, or kHXStatusTimeout (logged).
    int drainJobs(const KVLookDBInfo* inLook);
    // The listed look a command works on, held; null when there is none (*outStatus
    // kHXStatusBadInput, logged) or it is busy (*outStatus 0, after the busy warning).
    HXRef<KVLookDBInfo> idleLook(const QString& inName, int* outStatus);
    // The index of the first look not ordered before the name (without regard to case).
    int lowerBound(const QString& inName) const;
    void warn(const QString& inText) const;
    // Imports one chosen file; the status of its copy (0 when refused with a warning).
    int importLook(const QString& inFile, bool* outCopied);
    // The file a new look is learned into until it is listed: a name of Kavora's own that no
    // scan lists.
    HXQtPath newLookFilePath() const;
    // Deletes a look file (or one of Kavora's temporary look files) with the journal, WAL and
    // shared-memory files SQLite may keep beside it; the look file's status.
    static int deleteLookFile(const HXQtPath& inPath);
    // Only what SQLite may keep beside the file, where it is this user's plain file.
    static void deleteCompanions(const HXQtPath& inPath);
    // At start: removes what a crash left of Kavora's own look writes in the Looks folder.
    void removeLeftovers();
    // Says once, in one message, which look files a scan could not load.
    void reportDamagedLooks(const QStringList& inNames);

    std::shared_ptr<CallbackGuard> mGuard;
    QVector<HXRef<KVLookDBInfo>> mLooks;
    HXQtPath mLooksFolder;
    // The look files that could not be loaded and have been reported.
    QSet<QString> mDamagedFiles;
    bool mShuttingDown = false;
};
