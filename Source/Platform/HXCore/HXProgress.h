#pragma once

#include "CBaseCore.h"

#include <QString>

#include <functional>

// A progress handle: the stage a piece of work is in, how far it got, and a cancel flag that
// any thread may set. Stage calls return kHXStatusCancelled once the handle is cancelled, so
// work that reports progress stops at its next report.
class HXProgress : public CBaseCore {
public:
    struct State {
        int stage = 0;
        QString stageName;
        qint64 step = 0;
        qint64 steps = 0;
        bool inStage = false;
        bool cancelled = false;
    };
    // Called after every change, on the thread that made it.
    using Observer = std::function<void(const State&)>;

    HXProgress();
    ~HXProgress() override;

    int beginStage(int inStage, const QString& inName, qint64 inSteps);
    int updateStage(qint64 inStep);
    int updateStageAndName(qint64 inStep, const QString& inName);
    int setStageName(const QString& inName);
    int endStage();

    // Sets the cancel flag; the first call runs the cancel callbacks, on the calling thread.
    void cancel();
    bool isCancelled() const;

    // Called once when the handle is cancelled, with its context. A callback added to a handle
    // that is already cancelled runs at once, so work that registers late is still stopped.
    // Callbacks run outside the handle's lock and must not add or remove callbacks.
    using CancelCallback = void (*)(void* inContext);
    void addCancelCallback(CancelCallback inCallback, void* inContext);
    // Removes one registration of the pair; after it returns the callback is not running for it.
    void removeCancelCallback(CancelCallback inCallback, void* inContext);
    State state() const;
    // The share of the current stage done, 0 to 1 (0 for a stage without steps).
    double fraction() const;

    void setObserver(Observer inObserver);

private:
    // Applies a change to the state under the lock, then tells the observer; the stage calls'
    // status.
    int change(const std::function<void(State&)>& inChange);
    void notify(const State& inState);
    struct Impl;
    Impl* mImpl;
};

using HXProgressRef = HXProgress*;

HXProgressRef HXProgressCreate();   // one reference, owned by the caller
void HXProgressRetain(HXProgressRef inProgress);
void HXProgressRelease(HXProgressRef inProgress);
int HXProgressDoProgressBeginStage(HXProgressRef inProgress, int inStage, const QString& inName, qint64 inSteps);
int HXProgressDoProgressUpdateStage(HXProgressRef inProgress, qint64 inStep);
int HXProgressSetStageName(HXProgressRef inProgress, const QString& inName);
int HXProgressDoProgressEndStage(HXProgressRef inProgress);
bool HXProgressGetCancel(HXProgressRef inProgress);
void HXProgressSetCancel(HXProgressRef inProgress);
void HXProgressAddCancelCB(HXProgressRef inProgress, HXProgress::CancelCallback inCallback, void* inContext);
void HXProgressRemoveCancelCB(HXProgressRef inProgress, HXProgress::CancelCallback inCallback, void* inContext);
