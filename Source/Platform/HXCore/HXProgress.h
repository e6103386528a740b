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
    int endStage();

    void cancel();
    bool isCancelled() const;
    State state() const;
    // The share of the current stage done, 0 to 1 (0 for a stage without steps).
    double fraction() const;

    void setObserver(Observer inObserver);

private:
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
int HXProgressDoProgressEndStage(HXProgressRef inProgress);
bool HXProgressGetCancel(HXProgressRef inProgress);
void HXProgressSetCancel(HXProgressRef inProgress);
