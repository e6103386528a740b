/*
 * Keeps the progress state of a piece of work and carries a cancel request to it. Stage calls go
 * through change(), which edits the state under one mutex, shows a copy to the observer and
 * returns whether the handle is cancelled. Cancelling uses an atomic flag and a second mutex that
 * orders it against adding and removing callbacks. The free functions that take a handle accept
 * null, so work can run without one.
 */
#include "HXProgress.h"

#include "HXStatus.h"

#include <QMutex>

#include <QVector>

#include <atomic>
#include <utility>

struct HXProgress::Impl {
    mutable QMutex mutex;
    State state;
    std::atomic<bool> cancelled{false};
    Observer observer;
    // Held while the cancel flag is set and the callbacks run, so each callback runs exactly
    // once and removal waits for a running one.
    QMutex callbackMutex;
    QVector<std::pair<CancelCallback, void*>> callbacks;
};

HXProgress::HXProgress() : mImpl(new Impl) {}

HXProgress::~HXProgress()
{
    delete mImpl;
}

int HXProgress::change(const std::function<void(State&)>& inChange)
{
    State copy;
    {
        QMutexLocker lock(&mImpl->mutex);
        inChange(mImpl->state);
        copy = mImpl->state;
    }
    // Runs after the mutex is released, so the observer may call state() or fraction() without a
    // deadlock. Two threads reporting at once can also call it at the same time.
    notify(copy);
    // Read after the observer has run, so a cancel made there already shows in this call's status.
    // The change itself is applied even when cancelled.
    return isCancelled() ? kHXStatusCancelled : kHXStatusOK;
}

int HXProgress::beginStage(int inStage, const QString& inName, qint64 inSteps)
{
    return change([&](State& ioState) {
        ioState.stage = inStage;
        ioState.stageName = inName;
        ioState.step = 0;
        ioState.steps = inSteps < 0 ? 0 : inSteps;
        ioState.inStage = true;
    });
}

int HXProgress::updateStage(qint64 inStep)
{
    return change([&](State& ioState) { ioState.step = inStep; });
}

int HXProgress::updateStageAndName(qint64 inStep, const QString& inName)
{
    return change([&](State& ioState) {
        ioState.step = inStep;
        ioState.stageName = inName;
    });
}

int HXProgress::setStageName(const QString& inName)
{
    return change([&](State& ioState) { ioState.stageName = inName; });
}

int HXProgress::endStage()
{
    return change([](State& ioState) {
        // Brings fraction() to 1 for a stage that has steps, even if the last report stopped
        // short.
        ioState.step = ioState.steps;
        ioState.inStage = false;
    });
}

void HXProgress::cancel()
{
    {
        QMutexLocker callbackLock(&mImpl->callbackMutex);
        // exchange() tells the first caller from later ones, which return here once any running
        // callbacks have finished.
        if (mImpl->cancelled.exchange(true))
            return;
        for (const auto& [callback, context] : std::as_const(mImpl->callbacks))
            callback(context);
    }
    State copy;
    {
        QMutexLocker lock(&mImpl->mutex);
        // Set after the callbacks, so during them isCancelled() is already true while
        // state().cancelled is still false.
        mImpl->state.cancelled = true;
        copy = mImpl->state;
    }
    notify(copy);
}

bool HXProgress::isCancelled() const
{
    return mImpl->cancelled.load();
}

void HXProgress::addCancelCallback(CancelCallback inCallback, void* inContext)
{
    if (!inCallback)
        return;
    QMutexLocker callbackLock(&mImpl->callbackMutex);
    mImpl->callbacks.append({inCallback, inContext});
    // Checked under the mutex that cancel() holds, so a new callback is either in the list before
    // cancel() walks it or sees the flag here; it cannot miss both or run twice.
    if (mImpl->cancelled.load())
        inCallback(inContext);
}

void HXProgress::removeCancelCallback(CancelCallback inCallback, void* inContext)
{
    QMutexLocker callbackLock(&mImpl->callbackMutex);
    // Finds the first match only, so a pair added twice needs two removals. An unknown pair is
    // ignored.
    const int index = mImpl->callbacks.indexOf(std::make_pair(inCallback, inContext));
    if (index >= 0)
        mImpl->callbacks.remove(index);
}

HXProgress::State HXProgress::state() const
{
    QMutexLocker lock(&mImpl->mutex);
    return mImpl->state;
}

double HXProgress::fraction() const
{
    const State s = state();
    if (s.steps <= 0)
        return 0.0;
    const double f = double(s.step) / double(s.steps);
    // 3 of 12 gives 0.25; a report of 12 in a stage of 10 steps is held at 1.
    return f < 0 ? 0 : (f > 1 ? 1 : f);
}

void HXProgress::setObserver(Observer inObserver)
{
    QMutexLocker lock(&mImpl->mutex);
    mImpl->observer = std::move(inObserver);
}

void HXProgress::notify(const State& inState)
{
    Observer observer;
    {
        QMutexLocker lock(&mImpl->mutex);
        // The copy lets the observer run unlocked, but a call already under way may still use the
        // old observer after setObserver() has replaced it.
        observer = mImpl->observer;
    }
    if (observer)
        observer(inState);
}

HXProgressRef HXProgressCreate()
{
    return new HXProgress;
}

void HXProgressRetain(HXProgressRef inProgress)
{
    if (inProgress)
        inProgress->AddRef();
}

void HXProgressRelease(HXProgressRef inProgress)
{
    if (inProgress)
        inProgress->Release();
}

int HXProgressDoProgressBeginStage(HXProgressRef inProgress, int inStage, const QString& inName, qint64 inSteps)
{
    return inProgress ? inProgress->beginStage(inStage, inName, inSteps) : kHXStatusOK;
}

int HXProgressDoProgressUpdateStage(HXProgressRef inProgress, qint64 inStep)
{
    return inProgress ? inProgress->updateStage(inStep) : kHXStatusOK;
}

int HXProgressSetStageName(HXProgressRef inProgress, const QString& inName)
{
    return inProgress ? inProgress->setStageName(inName) : kHXStatusOK;
}

int HXProgressDoProgressEndStage(HXProgressRef inProgress)
{
    return inProgress ? inProgress->endStage() : kHXStatusOK;
}

bool HXProgressGetCancel(HXProgressRef inProgress)
{
    return inProgress && inProgress->isCancelled();
}

void HXProgressSetCancel(HXProgressRef inProgress)
{
    if (inProgress)
        inProgress->cancel();
}

void HXProgressAddCancelCB(HXProgressRef inProgress, HXProgress::CancelCallback inCallback, void* inContext)
{
    if (inProgress)
        inProgress->addCancelCallback(inCallback, inContext);
}

void HXProgressRemoveCancelCB(HXProgressRef inProgress, HXProgress::CancelCallback inCallback, void* inContext)
{
    if (inProgress)
        inProgress->removeCancelCallback(inCallback, inContext);
}
