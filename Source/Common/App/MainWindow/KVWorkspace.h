#pragma once

#include <QObject>

// Keeps Kavora's main window beside the host's: started once the link is up, stopped at
// shut-down. An interface so the controller does not care which platform's follower runs.
// GUI thread only.
class KVWorkspace : public QObject {
    Q_OBJECT
public:
    KVWorkspace();
    ~KVWorkspace() override;

    // Each call adds one more connection of the timer to the tick.
    virtual void start() = 0;
    virtual void stop() = 0;

signals:
    // The follower wants Kavora's window brought forward and activated.
    void needToActivate();
};

// The program's one follower, a static object built before main runs.
extern KVWorkspace& gKVWorkspace;
