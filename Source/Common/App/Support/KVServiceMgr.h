#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"
#include "HXQtCore/HXQtPath.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

class HXBackgroundTaskMgr;
class QWidget;

// Starts the platform services in two phases and keeps the background task manager the cull
// and look controllers submit to. Owned by the application controller, which builds it with
// no parent, runs initialize (phase one, before the link and the main window exist) and then
// initializeWithMainWindow (phase two), and stops the services it started before deleting it.
// GUI thread only, except qtMessageOutput.
class KVServiceMgr : public QObject {
    Q_OBJECT
public:
    // The product log keeps its last 20,000,000 bytes from one start to the next.
    static constexpr qint64 kLogKeepBytes = 20000000;

    explicit KVServiceMgr(QObject* inParent = nullptr);
    // Shuts down the Vulkan instance and the inference service (their results are ignored).
    ~KVServiceMgr() override;

    // Phase one: log file and banner, colour profiles, locale, crash reporter, fonts, the
    // auto-develop defaults from the settings, theme and style, the background task manager.
    int initialize();
    void initializeLogging();
    void initializeTheme();
    // Phase two: crash-report service, graphics, machine learning, RAW, the local server.
    int initializeWithMainWindow(QWidget* inMainWindow);

    int initializeGraphics();
    // 0, or kHXStatusFailed after the "OpenGL" message box when OpenGL 3.3 core is not usable.
    int validateOpenGL();
    int initializeMachineLearning();
    int initializeRaw();
    int startLocalServer();

    // The Qt message handler from phase one on; any thread.
    static void qtMessageOutput(QtMsgType inType, const QMessageLogContext& inContext, const QString& inMessage);
    // The tag a message of the type is logged under; empty for a type the log does not take.
    static QString messageTag(QtMsgType inType);

    // Cuts the file down to its last inKeepBytes bytes when it is longer. kHXStatusUnreadable
    // when it does not open (it is then left as it is).
    static int trimLogFile(const QString& inPath, qint64 inKeepBytes = kLogKeepBytes);
    // UserApplicationTheme "theme-colour"; anything but exactly two parts gives "base", "blue".
    static void parseTheme(const QString& inValue, QString& outThemeName, QString& outColorName);

    // The RAW decoder's configuration files: for each, the user's data folder copy when it
    // exists, else the program's installed data folder copy (passed on even when missing).
    // Never a path relative to the working folder.
    struct RawConfigFiles {
        HXQtPath cameras;
        HXQtPath cameraSpec;
        HXQtPath isoSpec;
    };
    static RawConfigFiles rawConfigFiles(CFStringRef inProductKey);

    // Test seam: the named step ("colorProfiles", "backgroundTaskMgr", "graphics",
    // "machineLearning", "raw", "localServer") returns inStatus instead of running; 0 clears it.
    static void setFailingStepForTesting(const QString& inStep, int inStatus);

    QWidget* mMainWidget = nullptr;                    // borrowed; set by phase two
    HXBackgroundTaskMgr* mBackgroundTaskMgr = nullptr; // child of this object; made by phase one

private:
    static int injectedFailure(const char* inStep);
};
