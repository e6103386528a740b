#include "KVLookCtrlr.h"

#include "KVApplyLookJob.h"
#include "KVLearnLookJob.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/PluginAPI/KVReplyWait.h"
#include "Common/App/Support/KVHostConfig.h"
#include "Common/App/Support/KVUtils.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProcess.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Jobs/HXBackgroundTaskMgr.h"
#include "HXWidgets/HalvexMessageBox.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTimer>

#include <unistd.h>

#include <algorithm>

namespace {

// The learn-from choices of the dialogs and the photo groups they stand for.
int whichPhotosFor(int inLearnFrom)
{
    switch (inLearnFrom) {
    case 1:
        return KVWhichPhotosDesc::kCurrentFolder;
    case 2:
        return KVWhichPhotosDesc::kEntireCatalog;
    case 3:
        return KVWhichPhotosDesc::kSelectedPhotos;
    default:
        // 0 stands for an unknown choice, which learnLook() refuses; this works as long as none of
        // the three group constants is 0.
        return 0;
    }
}

// Characters a look name may not hold beyond the control characters: the separators of both
// platforms and what file names refuse on any of them.
const QString kRefusedNameCharacters = QStringLiteral("/\\:*?\"<>|");

// What SQLite may keep beside a database file.
const char* const kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// Kavora's temporary look files: ".import-<uuid>.tmp" (an import being checked) and
// ".learn-<uuid>.tmp" (a new look being learned), each with what SQLite may keep beside it.
const QRegularExpression kTemporaryLookFile(
    QStringLiteral("^\\.(import|learn)-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.tmp(-journal|-wal|-shm)?$"));

// A file that Kavora may remove as its own leftover: a plain file (no link, whatever it points
// to) of this user.
bool isOwnPlainFile(const QFileInfo& inFile)
{
    return inFile.isFile() && !inFile.isSymLink() && inFile.ownerId() == uint(::geteuid());
}

} // namespace

KVLookCtrlr::KVLookCtrlr() : QObject(nullptr), mGuard(std::make_shared<CallbackGuard>())
{
    mGuard->ctrlr = this;
}

KVLookCtrlr::~KVLookCtrlr()
{
    // The drain in here still needs the guard's pointer: with it cut first, completions would be
    // dropped and the wait would run to its deadline.
    shutdown();
    // Taking the lock waits for a callback that is emitting at this moment; later ones find null
    // and return.
    QMutexLocker lock(&mGuard->mutex);
    mGuard->ctrlr = nullptr;
}

int KVLookCtrlr::initialize(CFStringRef inProductKey, HXBackgroundTaskMgr* inTaskMgr)
{
    mTaskMgr = inTaskMgr;
    if (!mTaskMgr) {
        HX_LOG_STATUS(kHXStatusServiceOrder);
        return kHXStatusServiceOrder;
    }
    HX_CHECK(mTaskMgr->makeClientID(mClientID));
    _HXBackgroundTaskMgrClientConfig config;
    config.maxRunningJobs = 1;
    HX_CHECK(mTaskMgr->setClientConfig(mClientID, config));

    // The signals come from the manager's threads: the slots run queued on this thread.
    qRegisterMetaType<KVLearnLookJob*>("KVLearnLookJob*");
    qRegisterMetaType<KVApplyLookJob*>("KVApplyLookJob*");
    connect(this, &KVLookCtrlr::learnLookJobDone, this, &KVLookCtrlr::onLearnLookJobDone);
    connect(this, &KVLookCtrlr::applyLookJobDone, this, &KVLookCtrlr::onApplyLookJobDone);

    mLooksFolder = HXQtPathUtils::getUserAppDataPathForProductPath(inProductKey).child(QStringLiteral("Looks"));
    HX_CHECK(HXQtPathUtils::createPrivateTree(mLooksFolder));
    loadLooks(mLooksFolder);
    removeLeftovers();
    return kHXStatusOK;
}

HXQtPath KVLookCtrlr::newLookFilePath() const
{
    return mLooksFolder.child(QStringLiteral(".learn-%1.tmp").arg(HXQtStringUtils::createUniqueID()));
}

void KVLookCtrlr::deleteCompanions(const HXQtPath& inPath)
{
    for (const char* suffix : kCompanionSuffixes) {
        const HXQtPath companion(inPath.path() + QLatin1String(suffix));
        if (isOwnPlainFile(QFileInfo(companion.path())) && HXQtPathUtils::deleteItem(companion) != kHXStatusOK)
            HXLog(HXLogLevel::Warning, QStringLiteral("Looks: %1 stays").arg(companion.path()));
    }
}

int KVLookCtrlr::deleteLookFile(const HXQtPath& inPath)
{
    // The companions go first: a journal left without its file would be taken for another's.
    deleteCompanions(inPath);
    HX_CHECK(HXQtPathUtils::deleteItem(inPath));
    return kHXStatusOK;
}

void KVLookCtrlr::removeLeftovers()
{
    const QFileInfoList files =
        QDir(mLooksFolder.path()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& file : files) {
        const QString name = file.fileName();
        bool leftover = kTemporaryLookFile.match(name).hasMatch();
        for (const char* suffix : kCompanionSuffixes) {
            if (leftover || !name.endsWith(QLatin1String(suffix)) || name.size() == int(qstrlen(suffix)))
                continue;
            const QString owner = file.absolutePath() + QLatin1Char('/') + name.chopped(int(qstrlen(suffix)));
            // Only a look file's companions: Kavora names its look files "<name>.db".
            if (!owner.endsWith(QLatin1String(".db")))
                continue;
            const QFileInfo ownerFile(owner);
            // A journal without its file belongs to no look any more; one beside a look that
            // opened for reading was not hot (SQLite would have refused the open), so it is
            // stale. WAL files beside a listed look are left: they may hold its last writes.
            const KVLookDBInfo* look = findLook(HXQtPath(owner).baseName());
            leftover = (!ownerFile.exists() && !ownerFile.isSymLink())
                       || (qstrcmp(suffix, "-journal") == 0 && look && look->path().path() == owner);
        }
        if (!leftover)
            continue;
        if (!isOwnPlainFile(file)) {
            HXLog(HXLogLevel::Warning, QStringLiteral("Looks: %1 is named like a leftover of Kavora's but is not its own "
                                                      "file; left alone").arg(file.filePath()));
            continue;
        }
        if (HXQtPathUtils::deleteItem(HXQtPath(file.filePath())) == kHXStatusOK)
            HXLog(HXLogLevel::Info, QStringLiteral("Looks: removed the leftover %1").arg(file.filePath()));
    }
}

void KVLookCtrlr::reportDamagedLooks(const QStringList& inNames)
{
    if (inNames.isEmpty())
        return;
    const QString folder = QDir::toNativeSeparators(mLooksFolder.path());
    const QString text = inNames.size() == 1
                             ? tr("The look %1 can not be loaded, so it is not listed. Its file is kept in the Looks "
                                  "folder: %2")
                                   .arg(inNames.first(), folder)
                             : tr("The looks %1 can not be loaded, so they are not listed. Their files are kept in "
                                  "the Looks folder: %2")
                                   .arg(inNames.join(QStringLiteral(", ")), folder);
    // Said once the window is up (the scan at start runs before it shows).
    QMetaObject::invokeMethod(this, [this, text] { warn(text); }, Qt::QueuedConnection);
}

int KVLookCtrlr::shutdown()
{
    mShuttingDown = true;
    // A job still running would go on using the link and the look files that shut-down
    // releases next.
    const int drained = drainJobs(nullptr);
    // A job that did not end in time keeps running on the manager's reference; its completion
    // finds no job of the map (and, once the controller is gone, no controller).
    {
        QMutexLocker lock(&mMutex);
        mJobMap.clear();
    }
    mLooks.clear();
    return drained;
}

HXQtPath KVLookCtrlr::lookFilePath(const QString& inName) const
{
    return mLooksFolder.child(KVLookDBInfo::fileNameFor(inName));
}

int KVLookCtrlr::lowerBound(const QString& inName) const
{
    // The search relies on mLooks being sorted by this same comparison. With Alpha, beta, Gamma
    // listed, "BETA" gives 1, "delta" gives 2 and "zeta" gives 3, the end of the list.
    const auto found = std::lower_bound(mLooks.cbegin(), mLooks.cend(), inName,
                                        [](const HXRef<KVLookDBInfo>& inLook, const QString& inValue) {
                                            return QString::compare(inLook->name(), inValue, Qt::CaseInsensitive) < 0;
                                        });
    return int(found - mLooks.cbegin());
}

KVLookDBInfo* KVLookCtrlr::findLook(const QString& inName) const
{
    // Names equal without regard to case sit side by side from the lower bound on.
    for (int i = lowerBound(inName); i < mLooks.size(); ++i) {
        if (QString::compare(mLooks[i]->name(), inName, Qt::CaseInsensitive) != 0)
            break;
        // Where the file system tells letter case apart, Film and film can both be listed, so the
        // scan goes on past a look that differs in case.
        if (mLooks[i]->name() == inName)
            return mLooks[i].get();
    }
    return nullptr;
}

void KVLookCtrlr::addLook(KVLookDBInfo* inLook)
{
    if (!inLook || findLook(inLook->name()))
        return;
    mLooks.insert(lowerBound(inLook->name()), HXRef<KVLookDBInfo>::retain(inLook));
}

void KVLookCtrlr::removeLook(KVLookDBInfo* inLook)
{
    // Searched by pointer, not by name: renameLook() calls this when the look already has its new
    // name but still sits at the place of the old one.
    for (int i = 0; i < mLooks.size(); ++i) {
        if (mLooks[i].get() == inLook) {
            mLooks.remove(i);
            return;
        }
    }
}

KVLookCtrlr::NameProblem KVLookCtrlr::checkLookNameText(const QString& inName)
{
    // An empty name has 0 blanks and size 0, so it is Blank as well. "a b" has 1 blank in 3
    // characters and goes on to the next rules; a lone tab is not counted here and ends up Invalid
    // as a control character.
    if (inName.count(QLatin1Char(' ')) == inName.size())
        return NameProblem::Blank;
    if (inName.size() > kMaxNameLength || inName == QLatin1String(".") || inName == QLatin1String(".."))
        return NameProblem::Invalid;
    for (const QChar c : inName) {
        // Other_Format covers invisible marks such as the zero-width joiner, with which two
        // different names would look the same.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph
            || kRefusedNameCharacters.contains(c))
            return NameProblem::Invalid;
    }
    return NameProblem::None;
}

KVLookCtrlr::NameProblem KVLookCtrlr::checkLookName(const QString& inName) const
{
    // The text rules come first, so the file path further down is built only from a name without
    // separators.
    const NameProblem problem = checkLookNameText(inName);
    if (problem != NameProblem::None)
        return problem;
    // Stricter than findLook(): with Film listed, learnLook("film") finds no look to update and is
    // then refused here as Taken, instead of making a second file.
    for (const HXRef<KVLookDBInfo>& look : mLooks) {
        if (QString::compare(look->name(), inName, Qt::CaseInsensitive) == 0)
            return NameProblem::Taken;
    }
    // A look being learned is not in mLooks until its job is done, so its name has to be looked up
    // among the jobs.
    if (isNewLookPending(inName))
        return NameProblem::Taken;
    // A file of that name that is not listed (unreadable, or put there by hand) is not taken
    // over either; nor one that differs in letter case where the file system ignores case.
    if (!mLooksFolder.isEmpty()) {
        const QFileInfo file(lookFilePath(inName).path());
        // exists() follows links and is false for one whose target is gone, hence the separate
        // test for the link itself.
        if (file.exists() || file.isSymLink())
            return NameProblem::Taken;
    }
    return NameProblem::None;
}

QString KVLookCtrlr::nameProblemText(NameProblem inProblem)
{
    switch (inProblem) {
    case NameProblem::None:
        return QString();
    case NameProblem::Blank:
        return tr("A name requires at least one non-blank character.");
    case NameProblem::Invalid:
        return tr("A look name can hold at most %1 characters, none of them / \\ : * ? \" < > | or a control "
                  "character, and can not be \".\" or \"..\".")
            .arg(kMaxNameLength);
    case NameProblem::Taken:
        return tr("A look with this name already exists, please choose another.");
    }
    return QString();
}

void KVLookCtrlr::warn(const QString& inText) const
{
    HalvexMessageBox::warning(gKVCtrlr.mMainWindow, gKVHostConfig.productDisplayName(), inText, QMessageBox::Ok);
}

int KVLookCtrlr::loadLooks(const HXQtPath& inFolder)
{
    const QFileInfoList files =
        QDir(inFolder.path()).entryInfoList({QStringLiteral("*.db")}, QDir::Files | QDir::Hidden, QDir::Name);
    QStringList damaged;
    for (const QFileInfo& file : files) {
        if (!file.fileName().endsWith(QLatin1String(".db")))
            continue;
        const HXQtPath path(file.filePath());
        if (findLook(path.baseName()))
            continue;
        auto look = HXRef<KVLookDBInfo>::make(path, true);
        const int status = look->open();
        if (status != kHXStatusOK) {
            HX_LOG_STATUS(status);
            HXLogWithParams(1, "Looks", 0, "Could not load Stylique Database: %s.\n",
                            path.platformSpecificPath().toLocal8Bit().constData());
            // The file stays as it is (whatever can still be saved of it is in it), and so its
            // name stays taken (checkLookName).
            if (!mDamagedFiles.contains(path.path())) {
                mDamagedFiles.insert(path.path());
                damaged.append(path.baseName());
            }
            continue;
        }
        mDamagedFiles.remove(path.path());
        addLook(look.get());
    }
    reportDamagedLooks(damaged);
    return kHXStatusOK;
}

bool KVLookCtrlr::isNewLookPending(const QString& inName) const
{
    QMutexLocker lock(&mMutex);
    for (const HXRef<KVLookJob>& job : mJobMap) {
        // The cast gives null for apply jobs, which make no look.
        const auto* learn = dynamic_cast<const KVLearnLookJob*>(job.get());
        if (learn && learn->mNewLook && QString::compare(learn->mLook->name(), inName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

KVLookJob* KVLookCtrlr::jobOnLook(const KVLookDBInfo* inLook) const
{
    for (const HXRef<KVLookJob>& job : mJobMap) {
        if (job->mLook.get() == inLook)
            return job.get();
    }
    return nullptr;
}

bool KVLookCtrlr::isLookBusy(const QString& inName)
{
    const KVLookDBInfo* look = findLook(inName);
    // An unknown name counts as not busy; reporting the missing look is left to the caller.
    if (!look)
        return false;
    {
        // The lock ends before the message box opens. The box runs an event loop in which a
        // completion slot may take mMutex on this same thread, and a QMutex locked twice by one
        // thread deadlocks.
        QMutexLocker lock(&mMutex);
        if (!jobOnLook(look))
            return false;
    }
    HalvexMessageBox::warning(gKVCtrlr.mMainWindow, QString(), tr("The look is currently busy"), QMessageBox::Ok);
    return true;
}

HXRef<KVLookDBInfo> KVLookCtrlr::idleLook(const QString& inName, int* outStatus)
{
    *outStatus = kHXStatusOK;
    // The reference is for the caller, whose dialogs run the event loop, where the look could
    // leave the list meanwhile.
    HXRef<KVLookDBInfo> look = HXRef<KVLookDBInfo>::retain(findLook(inName));
    if (!look) {
        *outStatus = kHXStatusBadInput;
        HX_LOG_STATUS(*outStatus);
        return nullptr;
    }
    // *outStatus stays kHXStatusOK here: the user has had the warning, so the command ends without
    // an error.
    if (isLookBusy(inName))
        return nullptr;
    return look;
}

int KVLookCtrlr::drainJobs(const KVLookDBInfo* inLook)
{
    QList<int> ids;
    {
        QMutexLocker lock(&mMutex);
        for (auto it = mJobMap.cbegin(); it != mJobMap.cend(); ++it) {
            if (!inLook || it.value()->mLook.get() == inLook)
                ids.append(it.key());
        }
    }
    if (ids.isEmpty())
        return kHXStatusOK;
    for (const int id : ids) {
        const int status = mTaskMgr ? mTaskMgr->cancelJob(id) : kHXStatusServiceNotRunning;
        if (HXStatusIsFailure(status))
            HX_LOG_STATUS(status);
    }
    // Each job gets exactly one completion, queued to this thread, which takes it off the map.
    auto anyLeft = [this, &ids] {
        QMutexLocker lock(&mMutex);
        return std::any_of(ids.cbegin(), ids.cend(), [this](int inID) { return mJobMap.contains(inID); });
    };
    if (anyLeft()) {
        // The completions need this thread's event loop. While it runs, the window shows that
        // Kavora is busy and the user's input is dropped, so no other command starts in the
        // middle of this one; the local server's requests wait, as in the link's waits.
        const KVReplyWait wait(QStringLiteral("the look jobs to end"));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QEventLoop loop;
        QTimer poll;
        const QDeadlineTimer deadline(kJobDrainWaitMs);
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!anyLeft() || deadline.hasExpired())
                loop.quit();
        });
        poll.start(kJobDrainPollMs);
        loop.exec(QEventLoop::ExcludeSocketNotifiers);
        QApplication::restoreOverrideCursor();
    }
    if (!anyLeft())
        return kHXStatusOK;
    HXLog(HXLogLevel::Error, QStringLiteral("Look jobs did not end within %1 ms").arg(kJobDrainWaitMs));
    HX_LOG_STATUS(kHXStatusTimeout);
    return kHXStatusTimeout;
}

int KVLookCtrlr::submitLearnLookJob(KVLearnLookJob* inJob)
{
    // The flag must match the job's real type, because the callback in submitJob() picks its
    // static_cast by it.
    HX_CHECK(submitJob(inJob, true));
    return kHXStatusOK;
}

int KVLookCtrlr::submitApplyLookJob(KVApplyLookJob* inJob)
{
    HX_CHECK(submitJob(inJob, false));
    return kHXStatusOK;
}

int KVLookCtrlr::submitJob(KVLookJob* inJob, bool inLearn)
{
    if (!mTaskMgr || mShuttingDown) {
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return kHXStatusServiceNotRunning;
    }
    QMutexLocker lock(&mMutex);
    auto params = HXRef<HXBackgroundTaskMgrJobParams>::make();
    params->setShowProgress(true);
    params->setThreadCount(HXProcessGetNumProcessors());
    params->setProgressScale(100);
    params->setTitle(inJob->mLook->name());
    params->setClientID(mClientID);
    params->setLowPriority(true);
    // learnLook() and applyLook() both set mParamsFlag, so the user can cancel their jobs.
    params->setUserCancelable(inJob->mParamsFlag);
    // The callback captures the shared guard and not the controller, so the mutex it locks exists
    // even after the controller is gone. Holding it during the emit keeps the destructor from
    // finishing in between.
    params->setCallback([guard = mGuard, inLearn](IHXBackgroundTaskMgrImplementation* inDone, int,
                                                  const QVector<HXBackgroundTaskProgressError>&) {
        QMutexLocker lock(&guard->mutex);
        if (!guard->ctrlr)
            return;
        if (inLearn)
            emit guard->ctrlr->learnLookJobDone(static_cast<KVLearnLookJob*>(inDone));
        else
            emit guard->ctrlr->applyLookJobDone(static_cast<KVApplyLookJob*>(inDone));
    });
    int jobID = 0;
    const int status = mTaskMgr->addJob(inJob, params.get(), jobID);
    // A job that was not added stays out of the map, so its look does not become busy; learnLook()
    // undoes what it had prepared.
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    // The completion is queued to this thread, so it cannot be handled before this runs.
    inJob->mJobID = jobID;
    // The map's reference keeps the job, and through it the look, until the completion slot
    // removes the entry.
    mJobMap.insert(jobID, HXRef<KVLookJob>::retain(inJob));
    return kHXStatusOK;
}

int KVLookCtrlr::learnLook(const QString& inName, int inLearnFrom, bool inAdjustBasics)
{
    const int which = whichPhotosFor(inLearnFrom);
    if (which == 0) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    if (!mPluginAPI) {
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return kHXStatusServiceNotRunning;
    }
    HXRef<KVLookDBInfo> look = HXRef<KVLookDBInfo>::retain(findLook(inName));
    bool newLook = false;
    if (look) {
        if (isLookBusy(inName))
            return kHXStatusOK;
        HX_CHECK(drainJobs(look.get()));
        HX_CHECK(look->setReadOnly(false));
    } else {
        // The dialogs refuse such names; nothing else may reach the file system with one.
        const NameProblem problem = checkLookName(inName);
        if (problem != NameProblem::None) {
            HXLog(HXLogLevel::Warning, QStringLiteral("Learn look: refused name \"%1\"").arg(inName));
            HX_LOG_STATUS(kHXStatusBadInput);
            return kHXStatusBadInput;
        }
        // Learned under a temporary name: a crash leaves no half-learned look to be listed.
        look = HXRef<KVLookDBInfo>::make(newLookFilePath(), inName, false);
        HX_CHECK(look->open());
        newLook = true;
    }
    auto job = HXRef<KVLearnLookJob>::make(look.get(), HXRef<KVPhotosResult>::make().get());
    job->mWhichPhotos = which;
    job->mPluginAPI = mPluginAPI;
    job->mParamsFlag = true;
    job->mAdjustBasics = inAdjustBasics;
    job->mNewLook = newLook;
    const int status = submitLearnLookJob(job.get());
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        if (newLook) {
            const HXQtPath file = look->path();
            look.reset();
            job.reset();
            deleteLookFile(file);
        } else {
            look->setReadOnly(true);
        }
        return status;
    }
    return kHXStatusOK;
}

void KVLookCtrlr::onLearnLookJobDone(KVLearnLookJob* inJob)
{
    if (!inJob)
        return;
    const HXRef<KVLearnLookJob> job = HXRef<KVLearnLookJob>::retain(inJob);
    const HXRef<KVLookDBInfo> look = job->mLook;
    int status = look->setReadOnly(true);
    if (status != kHXStatusOK)
        HX_LOG_STATUS(status);
    bool remove = false;
    if (job->mNewLook) {
        // What counts is what the file holds, not what the host reported.
        const qint64 stored = look->database() ? look->database()->count() : 0;
        const bool cancelled = job->isCancelled() || mShuttingDown;
        if (!cancelled && stored >= kMinimumPhotos) {
            // The file takes the look's name; a file of that name that came meanwhile (by hand:
            // the name was taken for Kavora) is never replaced.
            status = look->rename(look->name());
            if (status == kHXStatusOK) {
                addLook(look.get());
                emit didLearnNewLook(look->name());
            } else {
                HX_LOG_STATUS(status);
                warn(tr("A look with the name %1 already exists").arg(look->name()));
                remove = true;
            }
        } else {
            if (!cancelled)
                warn(tr("You need at least 20 images with settings on them before a new look can be created."));
            remove = true;
        }
    }
    {
        QMutexLocker lock(&mMutex);
        mJobMap.remove(job->mJobID);
    }
    if (remove) {
        // A callback of a job that was given up on may still hold its own reference to the
        // database; the file's removal does not disturb it.
        look->close();
        status = deleteLookFile(look->path());
        if (status != kHXStatusOK)
            HX_LOG_STATUS(status);
    }
}

void KVLookCtrlr::onApplyLookJobDone(KVApplyLookJob* inJob)
{
    if (!inJob)
        return;
    // Applying did not open the look for writing, so there is nothing to switch back.
    QMutexLocker lock(&mMutex);
    mJobMap.remove(inJob->mJobID);
}

int KVLookCtrlr::applyLook(const QString& inName)
{
    if (isLookBusy(inName))
        return kHXStatusOK;
    if (!mPluginAPI) {
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return kHXStatusServiceNotRunning;
    }
    KVWhichPhotosDesc desc;
    desc.which_photos = KVWhichPhotosDesc::kSelectedPhotos;
    auto selected = HXRef<KVSelectedPhotosResult>::make();
    // The selection is read once, here, and this same result goes to the job after the question.
    HX_CHECK(mPluginAPI->getPhotosInfo(desc, selected.get()));
    // One photo or none goes ahead without a question; from two on the user has to agree.
    if (selected->count() > 1
        && !KVUtils::warningOkCancel(tr("There is more than 1 photo selected.  Do you want to apply the look to all photos?")))
        return kHXStatusOK;
    // Found again: the question ran the event loop.
    int status = kHXStatusOK;
    const HXRef<KVLookDBInfo> look = idleLook(inName, &status);
    // Null comes with kHXStatusBadInput for a look that is gone and with kHXStatusOK for one that
    // became busy during the question.
    if (!look)
        return status;
    auto job = HXRef<KVApplyLookJob>::make(look.get(), selected.get(), mPluginAPI);
    job->mParamsFlag = true;
    HX_CHECK(submitApplyLookJob(job.get()));
    return kHXStatusOK;
}
