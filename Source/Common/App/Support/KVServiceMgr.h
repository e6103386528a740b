#pragma once

#include "HXCore/HXLog.h"
#include "HXCore/HXProduct.h"
#include "HXCoreFoundation/HXCoreFoundation.h"
#include "HXQtCore/HXQtPath.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class HXBackgroundTaskMgr;
class HXExploreParams;
class HXNDServiceParams;
class QWidget;

// Starts the platform services in two phases and keeps the background task manager the cull
// and look controllers submit to. Owned by the application controller, which builds it with
// no parent, runs initialize (phase one, before the link and the main window exist) and then
// initializeWithMainWindow (phase two), and stops the services it started before deleting it.
// GUI thread only, except qtMessageOutput.
class KVServiceMgr : public QObject {
    Q_OBJECT
public:
    // The product log keeps its last 20,000,000 bytes from one start to the next (the cap of
    // every log file, SandboxLog.txt too).
    static constexpr qint64 kLogKeepBytes = HXLogFileSink::kDefaultMaxBytes;

    explicit KVServiceMgr(QObject* inParent = nullptr);
    // Shuts down the Vulkan instance, the inference service and the component manager (their
    // results are ignored), then the presets service and the photo index, whose loader thread
    // is joined here.
    ~KVServiceMgr() override;

    // Phase one: log file and banner, colour profiles, locale, crash reporter, fonts, the
    // auto-develop defaults from the settings, theme and style, the background task manager.
    int initialize();
    void initializeLogging();
    void initializeTheme();
    // Phase two: crash-report service, component manager, graphics, machine learning, RAW,
    // the local server, the photo index, the presets service, the model registration.
    int initializeWithMainWindow(QWidget* inMainWindow);

    // The component manager: configured, preset packs routed into the presets service, the
    // blocking updates waited for under "Downloading Updates". When they need a restart the
    // user is told and the quit is posted to the event loop. The status of its initialize.
    int initializeComponentManager(QWidget* inMainWindow, const QString& inProductKey, HXProductRef inProduct);
    // The photo index with its parameters from the settings, its callbacks, the natural
    // string order and the filter tools; then its loader thread.
    int initializeExploreService(QWidget* inMainWindow, const QString& inProductKey, int inProductID);
    // The presets service on top of the photo index, its presets ingested under "Configuring
    // Non-Destructive Edits". kHXStatusServiceOrder without a running photo index.
    int ingestPresetsNDService();
    // New parameters (one reference for the caller); always 0.
    int buildNDServiceParams(HXNDServiceParams*& outParams);
    int registerModels();

    // The photo index's parameters, as initializeExploreService passes them.
    static void fillExploreParams(HXExploreParams& ioParams, QWidget* inMainWindow, const QString& inProductKey,
                                  int inProductID);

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

    // The controller's shut-down of the services, in this order: the background task manager,
    // the local server, the image cache manager, the crash reporter. A failing step is logged
    // (unless cancelled) and the steps after it are skipped; its status is returned.
    int shutdownServices();

    // Test seam: the named step ("colorProfiles", "backgroundTaskMgr", "componentManager",
    // "graphics", "machineLearning", "raw", "localServer", "exploreService", "ndService",
    // "modelRegistration"; at shut-down "shutdownTaskMgr", "shutdownServer",
    // "shutdownImageCache", "shutdownCrashReport") returns inStatus instead of running; 0 clears
    // it.
    static void setFailingStepForTesting(const QString& inStep, int inStatus);
    // The steps reached since the last clear, in order (each is recorded as it starts).
    static QStringList stepTraceForTesting();
    static void clearStepTraceForTesting();

    QWidget* mMainWidget = nullptr;                    // borrowed; set by phase two
    HXBackgroundTaskMgr* mBackgroundTaskMgr = nullptr; // child of this object; made by phase one

private:
    static int injectedFailure(const char* inStep);
};
