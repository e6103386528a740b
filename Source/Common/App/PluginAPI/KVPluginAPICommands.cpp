// Module, view, catalog and undo commands of the link.

#include "KVPluginAPI.h"

#include "KVPluginAPIKeys.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

using namespace KVPluginAPIKeys;

// Maps 0 to "develop" and 1 to "library"; any other number, such as 2 or -1, is logged and refused
// before anything is sent.
int KVPluginAPI::setModule(int inModule)
{
    QString module;
    if (inModule == 0) {
        module = kModuleDevelop;
    } else if (inModule == 1) {
        module = kModuleLibrary;
    } else {
        HXLog(HXLogLevel::Error, QStringLiteral("Unknown Lightroom module %1").arg(inModule));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    // No reply document is taken here, so an OK status speaks for the sending and does not confirm
    // that Lightroom switched modules.
    const int status = sendWriteOnlyCommand(QJsonObject{{kCmd, kSetModule}, {kModuleName, module}});
    if (status != kHXStatusOK)
        HX_LOG_STATUS(status);
    return status;
}

int KVPluginAPI::getViewInfo(QString& outModuleName, QString& outSecondaryViewName)
{
    QJsonDocument reply;
    HX_CHECK(sendNamedCommand(kGetViewInfo, {}, reply));
    // A member that is missing or not a string reads as an empty string, so the method can return
    // OK with either name empty.
    const QJsonObject object = reply.object();
    outModuleName = object.value(kModuleName).toString();
    outSecondaryViewName = object.value(kSecondaryViewName).toString();
    return kHXStatusOK;
}

// The name goes out unchecked and the reply is not inspected; callers should pass one of the kView
// constants.
int KVPluginAPI::setView(const QString& inViewName)
{
    QJsonDocument reply;
    HX_CHECK(sendNamedCommand(kSetView, {{kViewName, inViewName}}, reply));
    return kHXStatusOK;
}

int KVPluginAPI::getCatalogPath(HXQtPath& outPath)
{
    QJsonDocument reply;
    HX_CHECK(sendNamedCommand(kGetCatalogPath, {}, reply));
    const QString path = reply.object().value(kPath).toString();
    // The database folder is made beside the catalog: without a path it would land in the
    // working folder.
    if (path.isEmpty()) {
        HXLog(HXLogLevel::Error, QStringLiteral("Lightroom reported no catalog path"));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    // Written after the empty check, so a reply without a path leaves the caller's previous value
    // in place.
    outPath.setPath(path);
    return kHXStatusOK;
}

int KVPluginAPI::startPeriodic()
{
    QJsonDocument reply;
    HX_CHECK(sendNamedCommand(kStartPeriodic, {}, reply));
    return kHXStatusOK;
}

int KVPluginAPI::rotate(const QString& inDirection)
{
    QJsonDocument reply;
    HX_CHECK(sendNamedCommand(kRotate, {{kDirection, inDirection}}, reply));
    return kHXStatusOK;
}

int KVPluginAPI::undo()
{
    QJsonDocument reply;
    HX_CHECK(sendNamedCommand(kUndo, {}, reply));
    return kHXStatusOK;
}

int KVPluginAPI::redo()
{
    QJsonDocument reply;
    HX_CHECK(sendNamedCommand(kRedo, {}, reply));
    return kHXStatusOK;
}

int KVPluginAPI::getUndoStatus(bool& outCanUndo, bool& outCanRedo)
{
    // Cleared before the command goes out, so a failed call cannot leave stale flags that enable
    // undo or redo.
    outCanUndo = false;
    outCanRedo = false;
    QJsonDocument reply;
    HX_CHECK(sendNamedCommand(kGetUndoStatus, {}, reply));
    const QJsonObject object = reply.object();
    // A missing or non-boolean member counts as false: a reply of {"can_undo": 1} still gives
    // false, because toBool does not convert numbers.
    outCanUndo = object.value(kCanUndo).toBool(false);
    outCanRedo = object.value(kCanRedo).toBool(false);
    return kHXStatusOK;
}
