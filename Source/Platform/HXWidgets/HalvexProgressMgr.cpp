#include "HalvexProgressMgr.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrent>

#include <algorithm>

namespace {

// The bar works in per-mille so that step counts beyond int range still display.
constexpr int kBarRange = 1000;

class ProgressDialog : public QDialog {
public:
    ProgressDialog(QWidget* inParent, std::function<void()> inOnCancel)
        : QDialog(inParent), mOnCancel(std::move(inOnCancel))
    {
        setWindowModality(Qt::ApplicationModal);
        setMinimumWidth(360);

        mStageLabel = new QLabel(this);
        mStageLabel->setObjectName(QStringLiteral("stageName"));
        mBar = new QProgressBar(this);
        mBar->setObjectName(QStringLiteral("stageProgress"));
        mBar->setTextVisible(false);
        mCancel = new QPushButton(HalvexProgressMgr::tr("Cancel"), this);
        mCancel->setObjectName(QStringLiteral("cancel"));
        mCancel->setAutoDefault(false);
        connect(mCancel, &QPushButton::clicked, this, [this] {
            mCancel->setEnabled(false);
            if (mOnCancel)
                mOnCancel();
        });

        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(mCancel);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(mStageLabel);
        layout->addWidget(mBar);
        layout->addLayout(buttons);
    }

    void apply(const HalvexProgressMgr::State& inState)
    {
        setWindowTitle(inState.title);
        mStageLabel->setText(inState.stageName);
        mCancel->setVisible(inState.cancelVisible);
        if (inState.cancelled)
            mCancel->setEnabled(false);
        if (inState.steps > 0) {
            mBar->setRange(0, kBarRange);
            const qint64 step = std::clamp<qint64>(inState.step, 0, inState.steps);
            mBar->setValue(static_cast<int>(step * kBarRange / inState.steps));
        } else {
            mBar->setRange(0, 0);   // length unknown: the bar shows activity
        }
    }

    // Escape and the window's close box act as the Cancel button; without one the dialog stays
    // until the work ends it.
    void reject() override
    {
        if (!mCancel->isHidden() && mCancel->isEnabled())
            mCancel->click();
    }

protected:
    void closeEvent(QCloseEvent* inEvent) override
    {
        inEvent->ignore();
        reject();
    }

private:
    std::function<void()> mOnCancel;
    QLabel* mStageLabel = nullptr;
    QProgressBar* mBar = nullptr;
    QPushButton* mCancel = nullptr;
};

} // namespace

struct HalvexProgressMgr::Record {
    int id = 0;
    HalvexProgressType type = kHalvexProgressTypeModal;
    QPointer<QWidget> parent;
    QString title;
    bool cancelVisible = false;
    int stage = 0;
    QString stageName;
    qint64 step = 0;
    qint64 steps = 0;
    bool inStage = false;
    bool cancelled = false;
    bool ended = false;
    bool running = false;   // runProgress has been entered
    HXRef<HXProgress> handle;   // mirrors its stages into this record
    // GUI thread only.
    QEventLoop* loop = nullptr;
    QPointer<ProgressDialog> dialog;
};

HalvexProgressMgr::HalvexProgressMgr(QObject* inParent) : QObject(inParent) {}

HalvexProgressMgr* HalvexProgressMgr::sharedInstance()
{
    // Lives for the whole process and is never deleted, so that work still reporting during
    // shut-down never reaches a destroyed manager. Its queued calls run on the GUI thread.
    static HalvexProgressMgr* sInstance = [] {
        auto* mgr = new HalvexProgressMgr(nullptr);
        if (QCoreApplication* app = QCoreApplication::instance(); app && mgr->thread() != app->thread())
            mgr->moveToThread(app->thread());
        return mgr;
    }();
    return sInstance;
}

bool HalvexProgressMgr::onGuiThread() const
{
    return QThread::currentThread() == thread();
}

HalvexProgressMgr::RecordPtr HalvexProgressMgr::currentLocked() const
{
    if (mOrder.empty())
        return nullptr;
    const auto it = mRecords.find(mOrder.back());
    return it == mRecords.end() ? nullptr : it->second;
}

HalvexProgressMgr::RecordPtr HalvexProgressMgr::settingUpLocked() const
{
    RecordPtr rec = currentLocked();
    return rec && !rec->running ? rec : nullptr;
}

void HalvexProgressMgr::setTitle(const QString& inTitle)
{
    {
        QMutexLocker lock(&mMutex);
        if (RecordPtr rec = settingUpLocked())
            rec->title = inTitle;
        else
            mPendingTitle = inTitle;
    }
    requestRefresh();
}

void HalvexProgressMgr::setCancelVisible(bool inVisible)
{
    {
        QMutexLocker lock(&mMutex);
        if (RecordPtr rec = settingUpLocked())
            rec->cancelVisible = inVisible;
        else
            mPendingCancelVisible = inVisible;
    }
    requestRefresh();
}

int HalvexProgressMgr::beginProgress(QWidget* inParent, int& ioProgressID, HalvexProgressType inType)
{
    ioProgressID = 0;
    if (inType != kHalvexProgressTypeModal) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    auto rec = std::make_shared<Record>();
    rec->type = inType;
    rec->parent = inParent;
    QMutexLocker lock(&mMutex);
    rec->id = mNextID++;
    rec->handle = HXRef<HXProgress>::adopt(HXProgressCreate());
    // The manager lives as long as the process, so the handle may outlive the record safely.
    rec->handle->setObserver([this, id = rec->id](const HXProgress::State& inState) { onHandleChanged(id, inState); });
    rec->title = mPendingTitle;
    rec->cancelVisible = mPendingCancelVisible;
    // The pending values belonged to this progress; the next one starts plain again.
    mPendingTitle.clear();
    mPendingCancelVisible = false;
    mRecords.emplace(rec->id, rec);
    mOrder.push_back(rec->id);
    ioProgressID = rec->id;
    lock.unlock();
    emit progressBegun(rec->id);
    return kHXStatusOK;
}

bool HalvexProgressMgr::hasEnded(const RecordPtr& inRecord) const
{
    QMutexLocker lock(&mMutex);
    return inRecord->ended;
}

int HalvexProgressMgr::runTask(const QString& inTitle, bool inCancelVisible, QWidget* inParent,
                               const std::function<int(int)>& inTask,
                               const std::function<void(int)>& inQueued)
{
    if (!inTask) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    int progressID = 0;
    setTitle(inTitle);
    // A progress that cannot be opened is reported by beginProgress; the work runs regardless.
    beginProgress(inParent, progressID, kHalvexProgressTypeModal);
    setCancelVisible(inCancelVisible);
    if (inQueued)
        inQueued(progressID);

    // inTask and done outlive the task: this frame waits for it below.
    QSemaphore done;
    QFuture<int> future = QtConcurrent::run(QThreadPool::globalInstance(), [this, &inTask, &done, progressID] {
        const int status = inTask(progressID);
        if (progressID != 0)
            endProgress(progressID);
        done.release();
        return status;
    });
    if (progressID == 0 || done.tryAcquire(1, showDelay())) {
        // Ended within the delay (or no progress to show): the task is past its last call.
        future.waitForFinished();
    } else {
        runProgress(progressID);
        // The task has ended its progress; wait for the rest while posted events keep flowing
        // (a queued call from the task would otherwise never arrive) and user input stays held.
        if (!future.isFinished()) {
            QFutureWatcher<int> watcher;
            QEventLoop loop;
            connect(&watcher, &QFutureWatcher<int>::finished, &loop, &QEventLoop::quit);
            watcher.setFuture(future);
            if (!future.isFinished())
                loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    // The task ended it already; a second end is harmless and covers a task that never got
    // that far.
    if (progressID != 0)
        endProgress(progressID);
    return future.result();
}

int HalvexProgressMgr::runProgress(int inProgressID)
{
    if (!onGuiThread()) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    RecordPtr rec;
    {
        QMutexLocker lock(&mMutex);
        if (inProgressID <= 0 || inProgressID >= mNextID) {
            lock.unlock();
            HX_LOG_STATUS(kHXStatusBadInput);
            return kHXStatusBadInput;
        }
        const auto it = mRecords.find(inProgressID);
        if (it == mRecords.end())
            return kHXStatusOK;   // the work was faster than the caller: nothing to wait for
        rec = it->second;
        if (rec->running) {
            lock.unlock();
            HX_LOG_STATUS(kHXStatusBadInput);   // a second runProgress of the same id
            return kHXStatusBadInput;
        }
        rec->running = true;
    }

    // onEnded quits this loop. The ended flag is checked right before each exec with no event
    // processing in between, so an end that arrives earlier is never lost: from another thread
    // it comes as a queued call that only the loop itself can deliver.
    QEventLoop loop;
    rec->loop = &loop;

    // First the quiet wait: no dialog yet, user input held back until the dialog is up (then
    // its modality keeps it from the other windows).
    const int delay = showDelay();
    if (delay > 0 && !hasEnded(rec)) {
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(delay);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    if (!hasEnded(rec)) {
        showDialog(rec);
        if (!hasEnded(rec))
            loop.exec();
        // Still not ended only when the application is quitting, which makes every event loop
        // return; the caller then waits for its work by its own means.
    }

    rec->loop = nullptr;
    delete rec->dialog.data();
    return kHXStatusOK;
}

void HalvexProgressMgr::showDialog(const RecordPtr& inRecord)
{
    const int id = inRecord->id;
    auto* dialog = new ProgressDialog(inRecord->parent.data(), [this, id] { onCancelPressed(id); });
    inRecord->dialog = dialog;
    State state;
    {
        QMutexLocker lock(&mMutex);
        state = stateOf(*inRecord);
    }
    dialog->apply(state);
    dialog->show();
    emit progressShown(id);
}

void HalvexProgressMgr::endProgress(int inProgressID)
{
    RecordPtr rec;
    {
        QMutexLocker lock(&mMutex);
        const auto it = mRecords.find(inProgressID);
        if (it == mRecords.end())
            return;
        rec = it->second;
        rec->ended = true;
        mRecords.erase(it);
        mOrder.erase(std::remove(mOrder.begin(), mOrder.end(), inProgressID), mOrder.end());
    }
    if (onGuiThread())
        onEnded(rec);
    else
        QMetaObject::invokeMethod(this, [this, rec] { onEnded(rec); }, Qt::QueuedConnection);
}

void HalvexProgressMgr::onEnded(const RecordPtr& inRecord)
{
    if (inRecord->dialog)
        inRecord->dialog->hide();
    if (inRecord->loop)
        inRecord->loop->quit();
}

int HalvexProgressMgr::reportStage(const std::function<void(Record&)>& inChange)
{
    {
        QMutexLocker lock(&mMutex);
        RecordPtr rec = currentLocked();
        if (!rec)
            return kHXStatusOK;
        if (rec->cancelled)
            return kHXStatusCancelled;
        inChange(*rec);
    }
    requestRefresh();
    return kHXStatusOK;
}

int HalvexProgressMgr::beginStage(int inStage, const QString& inName, qint64 inSteps)
{
    return reportStage([&](Record& ioRec) {
        ioRec.stage = inStage;
        ioRec.stageName = inName;
        ioRec.step = 0;
        ioRec.steps = std::max<qint64>(inSteps, 0);
        ioRec.inStage = true;
    });
}

int HalvexProgressMgr::updateStage(qint64 inStep)
{
    return reportStage([&](Record& ioRec) { ioRec.step = inStep; });
}

int HalvexProgressMgr::updateStageAndName(qint64 inStep, const QString& inName)
{
    return reportStage([&](Record& ioRec) {
        ioRec.step = inStep;
        ioRec.stageName = inName;
    });
}

int HalvexProgressMgr::endStage()
{
    return reportStage([](Record& ioRec) {
        ioRec.step = ioRec.steps;
        ioRec.inStage = false;
    });
}

void HalvexProgressMgr::cancel(int inProgressID)
{
    HXRef<HXProgress> handle;
    {
        QMutexLocker lock(&mMutex);
        const auto it = mRecords.find(inProgressID);
        if (it == mRecords.end())
            return;
        it->second->cancelled = true;
        handle = it->second->handle;
    }
    // Outside the lock: the handle's callbacks and its observer run now.
    if (handle)
        handle->cancel();
    requestRefresh();
}

HXProgressRef HalvexProgressMgr::progressHandle(int inProgressID) const
{
    QMutexLocker lock(&mMutex);
    const auto it = mRecords.find(inProgressID);
    return it == mRecords.end() ? nullptr : it->second->handle.get();
}

void HalvexProgressMgr::onHandleChanged(int inProgressID, const HXProgress::State& inState)
{
    {
        QMutexLocker lock(&mMutex);
        const auto it = mRecords.find(inProgressID);
        if (it == mRecords.end())
            return;
        Record& rec = *it->second;
        rec.stage = inState.stage;
        rec.stageName = inState.stageName;
        rec.step = inState.step;
        rec.steps = inState.steps;
        rec.inStage = inState.inStage;
        rec.cancelled = rec.cancelled || inState.cancelled;
    }
    requestRefresh();
}

void HalvexProgressMgr::onCancelPressed(int inProgressID)
{
    cancel(inProgressID);
}

bool HalvexProgressMgr::isCancelled(int inProgressID) const
{
    QMutexLocker lock(&mMutex);
    const auto it = mRecords.find(inProgressID);
    return it != mRecords.end() && it->second->cancelled;
}

int HalvexProgressMgr::currentProgressID() const
{
    QMutexLocker lock(&mMutex);
    return mOrder.empty() ? 0 : mOrder.back();
}

HalvexProgressMgr::State HalvexProgressMgr::stateOf(const Record& inRecord)
{
    State state;
    state.progressID = inRecord.id;
    state.title = inRecord.title;
    state.cancelVisible = inRecord.cancelVisible;
    state.stage = inRecord.stage;
    state.stageName = inRecord.stageName;
    state.step = inRecord.step;
    state.steps = inRecord.steps;
    state.inStage = inRecord.inStage;
    state.cancelled = inRecord.cancelled;
    state.ended = inRecord.ended;
    state.known = true;
    return state;
}

HalvexProgressMgr::State HalvexProgressMgr::progressState(int inProgressID) const
{
    QMutexLocker lock(&mMutex);
    const auto it = mRecords.find(inProgressID);
    if (it != mRecords.end())
        return stateOf(*it->second);
    State state;
    state.progressID = inProgressID;
    // Ids are issued in order and leave the table only by ending.
    if (inProgressID > 0 && inProgressID < mNextID) {
        state.known = true;
        state.ended = true;
    }
    return state;
}

void HalvexProgressMgr::setShowDelay(int inMilliseconds)
{
    QMutexLocker lock(&mMutex);
    mShowDelayMs = std::max(inMilliseconds, 0);
}

int HalvexProgressMgr::showDelay() const
{
    QMutexLocker lock(&mMutex);
    return mShowDelayMs;
}

QDialog* HalvexProgressMgr::dialogForProgress(int inProgressID) const
{
    if (!onGuiThread())
        return nullptr;
    QMutexLocker lock(&mMutex);
    const auto it = mRecords.find(inProgressID);
    return it == mRecords.end() ? nullptr : it->second->dialog.data();
}

void HalvexProgressMgr::requestRefresh()
{
    // Workers may report many thousand steps a second: one queued refresh at a time is enough,
    // it reads the latest values when it runs.
    if (mRefreshPending.exchange(true))
        return;
    QMetaObject::invokeMethod(this, [this] { onRefresh(); }, Qt::QueuedConnection);
}

void HalvexProgressMgr::onRefresh()
{
    mRefreshPending = false;
    std::vector<std::pair<QPointer<ProgressDialog>, State>> updates;
    {
        QMutexLocker lock(&mMutex);
        for (const auto& [id, rec] : mRecords)
            if (rec->dialog)
                updates.emplace_back(rec->dialog, stateOf(*rec));
    }
    for (const auto& [dialog, state] : updates) {
        if (!dialog)
            continue;
        dialog->apply(state);
        emit progressUpdated(state.progressID);
    }
}
