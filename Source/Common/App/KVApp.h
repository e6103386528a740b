#pragma once

#include <QApplication>

// Kavora's application object. It handles the widget kit's quit event (close every window,
// so the main window stores its geometry, then quit) and runs the controller around the
// event loop.
class KVApp : public QApplication {
public:
    KVApp(int& ioArgc, char** ioArgv);
    ~KVApp() override;

    bool event(QEvent* inEvent) override;

    // The controller's start-up, the event loop when it succeeded, and always the shut-down.
    // Returns the start-up's status, or the event loop's. Static: it needs only the running
    // QApplication, which tests provide themselves.
    static int run();
};
