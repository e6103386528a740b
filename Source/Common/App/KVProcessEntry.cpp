#include "KVProcessEntry.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/Support/KVHostConfig.h"
#include "Common/App/Support/KVSingleInstance.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProcess.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/HXConfig.h"
#include "HXQtCore/Graphics/HXCoreGraphicsEngine.h"
#include "HXQtCore/HXQtSysInfo.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QSurfaceFormat>

#include <cstdlib>

namespace {

// Created by main, never deleted: the running instance keeps listening for later starts.
KVSingleInstance* sSingleInstance = nullptr;

const char* debugTag()
{
    return HXQtSysInfo::isReleaseBuild() ? "Halvex*" : "Debug";
}

} // namespace

void QDebugMessageOutput(QtMsgType inType, const QMessageLogContext& inContext, const QString& inMessage)
{
    Q_UNUSED(inType);
    Q_UNUSED(inContext);
    // A marker ahead of the message, logged directly (a handler is not re-entered for a message
    // issued inside it).
    if (inMessage.contains(QStringLiteral("Should Not be here")))
        HXLogWithParams(3, debugTag(), 0, "%s", "Stop");
    HXLogWithParams(3, debugTag(), 0, "%s", inMessage.toLocal8Bit().constData());
}

// The value is what follows a single '='. "--set-graphics-engine=opengl" splits into two parts and
// selects OpenGL; the bare option gives one part and "--set-graphics-engine=vulkan=1" three, so
// both return -1. Values are matched with their case, so "=Vulkan" gives -1 too.
int KVProcessEntry::graphicsEngineForArgument(const QString& inArgument)
{
    if (!inArgument.startsWith(QStringLiteral("--set-graphics-engine"), Qt::CaseSensitive))
        return -1;
    const QStringList parts = inArgument.split(QLatin1Char('='), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return -1;
    if (parts.at(1) == QStringLiteral("vulkan"))
        return HXCoreGraphicsEngine::kVulkan;
    if (parts.at(1) == QStringLiteral("opengl"))
        return HXCoreGraphicsEngine::kOpenGL;
    return -1;
}

void applyGraphicsEngineArgument(const QStringList& inArguments)
{
    for (const QString& argument : inArguments) {
        const int type = KVProcessEntry::graphicsEngineForArgument(argument);
        // -1 means the argument names no engine, so it must not reach setGraphicsEngine.
        if (type >= 0)
            HXCoreGraphicsEngine::setGraphicsEngine(type);
    }
}

void KVProcessEntry::prepare()
{
    qInstallMessageHandler(&QDebugMessageOutput);
    HXProcessInit();
    HXAccelerateInit();
    gKVHostConfig.completeForProduct(kHXProductKavora);
    // Without a configuration every service keeps its own defaults.
    HXConfig::sharedInstance()->initialize(gKVHostConfig.productKey());

    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
    // Has to be set before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL);

    const QString home = QStandardPaths::locate(QStandardPaths::HomeLocation, QString(), QStandardPaths::LocateDirectory);
    if (!home.isEmpty()) {
        const HXQtPath logPath(home + QStringLiteral("/SandboxLog.txt"));
        CFURLRef url = HXCFURLCreate(QUrl::fromLocalFile(logPath.path()));
        HXLogAddFileLogger(url);
        CFRelease(url);
    }
    HXLogSetDebugAssert(true);
}

bool KVProcessEntry::isAnotherInstanceRunning()
{
    CFStringRef commandLine = HXProcessGetCmdLineCopy();
    const QString text = HXCFStringGetQString(commandLine);
    // The copy belongs to this function, and text has been filled from it by now.
    CFRelease(commandLine);
    // A second call reuses the instance, so the process keeps one listener.
    if (!sSingleInstance)
        sSingleInstance = new KVSingleInstance;
    return sSingleInstance->isAlreadyRunning(gKVHostConfig.productKey(), text, false);
}

int KVProcessEntry::finish(int inStatus)
{
    if (HXStatusIsFailure(inStatus))
        HX_LOG_STATUS(inStatus);
    // The last trail goes to the log files now, not at static destruction.
    HXLogFlush();
    // Jobs that did not end at shut-down still run on what they use: the process ends without
    // them rather than tearing their world down under them. Every store write was synchronous.
    if (gKVCtrlr.hasAbandonedJobs())
        std::_Exit(inStatus);
    return inStatus;
}
