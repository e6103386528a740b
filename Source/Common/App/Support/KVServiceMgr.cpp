/*
 * Starts the program's services in two phases and stops them again in a fixed order. initialize
 * does the work that needs no window, from the log to the background task manager;
 * initializeWithMainWindow then hands the window to the services that need it and ends with the
 * model registration. Steps that a test can make fail ask injectedFailure first, which also
 * records their names in a trace shared by the whole process. shutdownServices stops the
 * long-running services one by one, and the destructor shuts down a further set of shared
 * instances.
 */
#include "KVServiceMgr.h"

#include "Common/App/Support/KVPixelLoader.h"

#include "Common/App/Support/KVDevelopDefaults.h"
#include "Common/App/Support/KVHostConfig.h"
#include "Common/App/Support/KVServer.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXColorProfile.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXProcess.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Jobs/HXBackgroundTaskMgr.h"
#include "HXQtCore/Components/HXComponentMgr.h"
#include "HXQtCore/HXConfig.h"
#include "HXQtCore/HXMenuText.h"
#include "HXQtCore/Explore/HXExploreService.h"
#include "HXQtCore/Presets/HXNDService.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"
#include "HXQtCore/HXQtLocale.h"
#include "HXQtCore/Server/HXQtServer.h"
#include "HXQtCore/HXQtSysInfo.h"
#include "HXQtCore/HXTempFolder.h"
#include "HXQtCore/Graphics/HXVKInstance.h"
#include "HXQtCore/Images/HXImageCacheMgr.h"
#include "HXToolbox/HXCrashReport.h"
#include "HXWidgets/HalvexFont.h"
#include "HXWidgets/HalvexStyleTheme.h"
#include "VOVirovuzu/HXImageFormat.h"

#include <QApplication>
#include <QFile>
#include <QHash>

#include <cstdio>
#include <functional>

namespace {

// A static inside a function is built on first use, so the map is ready however early a failure is
// planted. It holds non-zero statuses only, since planting kHXStatusOK removes the entry.
QHash<QString, int>& failingSteps()
{
    static QHash<QString, int> sSteps;
    return sSteps;
}

QStringList& stepTrace()
{
    static QStringList sTrace;
    return sTrace;
}

} // namespace

KVServiceMgr::KVServiceMgr(QObject* inParent) : QObject(inParent)
{
}

KVServiceMgr::~KVServiceMgr()
{
    // The background task manager is a child of this object, so QObject's destructor deletes it
    // after this body, when the instances below have already been shut down.
    HXVKInstance::sharedInstance()->shutdown();
    HXCoreMLInferenceService::sharedInstance()->shutdown();
    HXComponentMgr::sharedInstance()->shutdown();
    // The process outlives this object only briefly, but the photo index's loader thread must
    // not outlive the objects it reads.
    HXNDService::instance()->shutdown();
    // Comes after the presets service, which works on top of this index.
    HXExploreService::instance()->shutdown();
}

void KVServiceMgr::setFailingStepForTesting(const QString& inStep, int inStatus)
{
    if (inStatus == kHXStatusOK)
        failingSteps().remove(inStep);
    else
        failingSteps().insert(inStep, inStatus);
}

// The name is recorded before the lookup, so a step that is made to fail still shows in the trace.
// The caller does the real work only on kHXStatusOK: with 5 planted for "colorProfiles",
// initialize gets 5 here and does not call HXColorProfileInitialize.
int KVServiceMgr::injectedFailure(const char* inStep)
{
    stepTrace().append(QString::fromLatin1(inStep));
    return failingSteps().value(QString::fromLatin1(inStep), kHXStatusOK);
}

QStringList KVServiceMgr::stepTraceForTesting()
{
    return stepTrace();
}

void KVServiceMgr::clearStepTraceForTesting()
{
    stepTrace().clear();
}

int KVServiceMgr::shutdownServices()
{
    // Each step runs only when the one before succeeded.
    const struct {
        const char* name;
        // std::function gives the lambda that captures this and those that capture nothing one
        // common type, so they fit in one table.
        std::function<int()> run;
    } steps[] = {
        {"shutdownTaskMgr", [this] { return mBackgroundTaskMgr ? mBackgroundTaskMgr->shutdown() : int(kHXStatusOK); }},
        {"shutdownServer", [] { return HXQtServer::sharedInstance()->shutdown(); }},
        {"shutdownImageCache", [] { return HXImageCacheMgr::sharedInstance()->shutdown(); }},
        {"shutdownCrashReport", [] { return HXCrashReportShutdown(); }},
    };
    for (const auto& step : steps) {
        int status = injectedFailure(step.name);
        if (status == kHXStatusOK)
            status = step.run();
        if (status != kHXStatusOK) {
            // A cancelled step is no error worth a log entry, but it ends the sequence like any
            // other failure. If "shutdownServer" returns it, the image cache and the crash
            // reporter are not shut down and their names are missing from the trace.
            if (status != kHXStatusCancelled)
                HX_LOG_STATUS(status);
            return status;
        }
    }
    return kHXStatusOK;
}

int KVServiceMgr::initialize()
{
    HXProcessInit();
    // Runs ahead of the other services so that what they log while starting reaches the product
    // log.
    initializeLogging();
    // Exports of a run that crashed or was killed; never those another run still holds.
    HXTempFolder::removeLeftovers(KVPixelLoader::kExportFolderPrefix);

    int status = injectedFailure("colorProfiles");
    if (status == kHXStatusOK)
        status = HXColorProfileInitialize(gKVHostConfig.product());
    HX_CHECK(status);

    HXQtLocale::initialize();

    // The crash reporter gets the analytics id; the id is deliberately kept out of the log.
    KVSettings* settings = KVSettings::sharedInstance();
    // On a first start this call also creates the id and stores it.
    const QString userID = settings->analyticsUUIDV2();
    // This reference is owned here and released after the start-up call. CFRelease must not be
    // given null, hence the test there.
    CFStringRef userIDRef = userID.isEmpty() ? nullptr : HXCFStringCreate(userID);
    HXCrashReportStartup(userIDRef, gKVHostConfig.productKey(), gKVHostConfig.editionIndex(),
                         HXProductEditionGetType(gKVHostConfig.edition()), 2,
                         settings->analyticsPrivacyState() == 0);
    if (userIDRef)
        CFRelease(userIDRef);

    HalvexFont::setUserSelectedFontPointSizeModifier(0);
    // The fonts must be loaded before initializeTheme, because applying the theme installs
    // HalvexFont::mainFont() for the whole application.
    HalvexFont::loadApplicationFonts();

    // These globals are copies taken once at start; storing a new value in the settings does not
    // change them.
    gAutoDevelopDefaultAmount = settings->autoDevelopDefaultAmount();
    gAutoDevelopContrastBias = settings->autoDevelopDefaultContrastBias();
    gAutoDevelopTemperatureBias = settings->autoDevelopDefaultTemperatureBias();
    gAutoDevelopVibranceBias = settings->autoDevelopDefaultVibranceBias();
    gCropAspectRatio = settings->mSettings->value(KVSettings::key(kKVSettingCropAspectRatio), 0).toInt();

    HXMenuText::initializeStrings(&gKVHostConfig);
    initializeTheme();

    // The member is set before the calls that can fail, so shutdownServices finds the manager even
    // after an incomplete start.
    mBackgroundTaskMgr = new HXBackgroundTaskMgr(this);
    HX_CHECK(mBackgroundTaskMgr->setThreads(HXProcessGetNumProcessors()));
    HX_CHECK(mBackgroundTaskMgr->loadConfig(HXConfig::sharedInstance()->values()));
    // A planted failure replaces only the manager's initialize; the thread count and the
    // configuration have been set by then.
    status = injectedFailure("backgroundTaskMgr");
    if (status == kHXStatusOK)
        status = mBackgroundTaskMgr->initialize();
    HX_CHECK(status);
    return kHXStatusOK;
}

void KVServiceMgr::initializeLogging()
{
    Q_ASSERT_X(gKVHostConfig.product(), "KVServiceMgr::initializeLogging",
               "complete KVHostConfig before the services start");

    // Starts as null so that the release below can tell whether a URL was handed out, whatever the
    // status says.
    CFURLRef url = nullptr;
    const int status = HXProductGetLogFilePathCopy(gKVHostConfig.product(), &url);
    if (status == kHXStatusOK) {
        // The old log is cut before the logger is added, so trimming does not meet entries of this
        // run. The result of the trim is ignored: a log that cannot be trimmed is still written
        // to.
        HXQtPath path;
        if (path.setPath(url, false, 0) == kHXStatusOK)
            trimLogFile(path.path());
        HXLogAddFileLogger(url);
    } else {
        // Without its log file the entries still reach the log in the home folder that main
        // added (or standard error); the program runs on.
        std::fprintf(stderr, "Could not initialize logging, HXProductGetLogFilePathCopy returned: %d\n", status);
    }
    if (url)
        CFRelease(url);

    // Installed after the file logger, so Qt's messages land in the product log too, and installed
    // even when that log could not be set up.
    qInstallMessageHandler(&KVServiceMgr::qtMessageOutput);

    // The log is kept from one start to the next; the empty entry sets this run apart from the
    // last.
    HXLog(QString());
    HXLog(QStringLiteral("Starting build: %1").arg(HXCFStringGetQString(HXProcessGetBuildString())));
    CFStringRef libRaw = HXImageFormatGetLibRawVersion();
    HXLog(QStringLiteral("LibRaw: %1").arg(HXCFStringGetQString(libRaw)));
    CFRelease(libRaw);
    HXLog(QStringLiteral("OS: %1 %2").arg(HXQtSysInfo::osName(), HXQtSysInfo::osBuildVersion()));
    HXLog(QStringLiteral("Model: %1 -- %2").arg(HXQtSysInfo::hardwareManufacturer(), HXQtSysInfo::hardwareModel()));
    QString cpu;
    if (HXQtSysInfo::cpuDescription(cpu) == kHXStatusOK)
        HXLog(QStringLiteral("CPU 0: %1").arg(cpu));
}

int KVServiceMgr::trimLogFile(const QString& inPath, qint64 inKeepBytes)
{
    return HXLogTrimFile(inPath, inKeepBytes);
}

void KVServiceMgr::initializeTheme()
{
    QString themeName;
    QString colorName;
    parseTheme(KVSettings::sharedInstance()->userApplicationTheme(), themeName, colorName);
    HalvexStyleTheme* theme = HalvexStyleTheme::instance();
    // The configuration is loaded even without a QApplication; only apply needs one.
    theme->loadGlobalConfig(themeName, colorName);
    // apply() installs a new HalvexStyle (the application owns it), the theme's palette and
    // style sheet, and HalvexFont::mainFont() as the application font.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        theme->apply(app);
}

void KVServiceMgr::parseTheme(const QString& inValue, QString& outThemeName, QString& outColorName)
{
    // Both results are set first, so every way out leaves a usable pair. "dark-red" gives "dark"
    // and "red", while "dark" (one part) and "dark-red-2" (three parts) keep "base" and "blue".
    outThemeName = QStringLiteral("base");
    outColorName = QStringLiteral("blue");
    if (inValue.isEmpty())
        return;
    const QStringList parts = inValue.split(QLatin1Char('-'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() == 2) {
        outThemeName = parts.at(0);
        outColorName = parts.at(1);
    }
}

QString KVServiceMgr::messageTag(QtMsgType inType)
{
    QString tag;
    switch (inType) {
    case QtDebugMsg: tag = QStringLiteral("Debug"); break;
    case QtWarningMsg: tag = QStringLiteral("Warning"); break;
    case QtCriticalMsg: tag = QStringLiteral("Critical"); break;
    case QtFatalMsg: tag = QStringLiteral("Fatal"); break;
    case QtInfoMsg: tag = QStringLiteral("Info"); break;
    default: return QString();
    }
    // An unknown type has already returned its empty tag above, so it is dropped in release builds
    // too, where all other types share one tag.
    return HXQtSysInfo::isReleaseBuild() ? QStringLiteral("Halvex*") : tag;
}

// Static and without access to members, as Qt calls it on whichever thread logs. After a fatal
// message Qt aborts the program once this returns.
void KVServiceMgr::qtMessageOutput(QtMsgType inType, const QMessageLogContext& inContext, const QString& inMessage)
{
    Q_UNUSED(inContext);
    const QString tag = messageTag(inType);
    if (tag.isEmpty())
        return;
    // The message is the argument of "%s", never part of the format, so it is logged as it is.
    HXLogWithParams(3, tag.toUtf8().constData(), 0, "%s", inMessage.toLocal8Bit().constData());
}

int KVServiceMgr::initializeWithMainWindow(QWidget* inMainWindow)
{
    mMainWidget = inMainWindow;
    HXCrashReportStartService(inMainWindow);
    HXCrashReportSetMetaData();

    const QString productKey = HXCFStringGetQString(gKVHostConfig.productKey());
    HX_CHECK(initializeComponentManager(inMainWindow, productKey, gKVHostConfig.product()));
    HX_CHECK(initializeGraphics());
    HX_CHECK(initializeMachineLearning());
    HX_CHECK(initializeRaw());
    HX_CHECK(startLocalServer());
    HX_CHECK(initializeExploreService(inMainWindow, productKey, HXProductGetID(gKVHostConfig.product())));
    // Must follow initializeExploreService: without a running photo index this step returns
    // kHXStatusServiceOrder.
    HX_CHECK(ingestPresetsNDService());
    HX_CHECK(registerModels());
    return kHXStatusOK;
}

int KVServiceMgr::startLocalServer()
{
    // The handler is attached even when a failure is planted, and before the server listens, so
    // that no early request finds nobody connected. Initializing and listening each run only while
    // the status is still good.
    int status = injectedFailure("localServer");
    HXQtServer* server = HXQtServer::sharedInstance();
    // The plug-in's requests (export complete, target photo change) reach Kavora through this.
    KVServer::shared().attach(server);
    if (status == kHXStatusOK)
        status = server->initialize(gKVHostConfig.productKey());
    if (status == kHXStatusOK)
        status = server->startListening();
    HX_CHECK(status);
    return kHXStatusOK;
}
