// Export commands of the link: Lightroom renders photos into files and reports them by an
// "export_complete" message.

#include "KVPluginAPI.h"

#include "KVPluginAPIKeys.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QJsonArray>

using namespace KVPluginAPIKeys;

int KVPluginAPI::exportPhotos(const KVExportSettings& inSettings, const KVWhichPhotosDesc& inDesc, KVExportResults* ioResults,
                              HXProgressRef inProgress)
{
    if (!ioResults) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    QJsonObject request{{kCmd, kExportPhotos}, {kWhichPhotosDesc, inDesc.toJson()}, {kExportSettings, inSettings.toJson()}};
    if (!inSettings.uuid.isEmpty())
        request.insert(kUuid, inSettings.uuid);
    QJsonDocument completion;
    HX_CHECK(sendAsyncCommand(request, completion, QString(), inProgress));
    ioResults->fromJson(completion.object().value(kResults).toArray());
    return kHXStatusOK;
}

int KVPluginAPI::exportLumivaneData(const HXQtPath& inTarget, const KVStyleSettings& inSettings)
{
    const QString name = inTarget.baseName();
    // The name is the job id and the file name: without one the completion could not be told
    // apart and the plug-in would have no file to write.
    if (name.isEmpty()) {
        HXLog(HXLogLevel::Error, QStringLiteral("Training export without a file name; not sent"));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    QJsonObject settings;
    for (auto it = inSettings.values().cbegin(); it != inSettings.values().cend(); ++it)
        settings.insert(it.key(), it.value());
    const QJsonObject exportSettings{{kFolder, inTarget.parent().path()},
                                     {kName, name},
                                     {kMaxSize, 512},
                                     {kResizeLongEdge, false},
                                     {kFormat, KVExportSettings::formatName(KVExportSettings::kFormatJPEG)},
                                     {kDepth, 8},
                                     {kSinglePhoto, true}};
    QJsonDocument completion;
    HX_CHECK(sendAsyncCommand(
        QJsonObject{{kCmd, kExportLumivaneData}, {kDevelopSettings, settings}, {kExportSettings, exportSettings}},
        completion, name));
    return kHXStatusOK;
}
