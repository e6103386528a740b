// Develop and mask commands of the link.

#include "KVPluginAPI.h"

#include "KVPluginAPIKeys.h"

#include "Common/App/Support/KVUtils.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QThread>

using namespace KVPluginAPIKeys;

namespace {

// The settings' values under their own names: the pushes carry what the sliders hold.
QJsonObject plainSettings(const KVStyleSettings& inSettings)
{
    QJsonObject object;
    for (auto it = inSettings.values().cbegin(); it != inSettings.values().cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// The text of a reply's "error_message", whatever its JSON type, cut to fit one log entry.
QString errorText(const QJsonValue& inValue)
{
    // QJsonValue::toString() gives an empty string for anything but a string, so each JSON type
    // needs its own branch or the host's reason would be lost from the log.
    if (inValue.isString())
        return HXLogPeerText(inValue.toString());
    // An object is logged as compact JSON on one line, for example {"code":5}.
    if (inValue.isObject())
        return HXLogPeerText(QJsonDocument(inValue.toObject()).toJson(QJsonDocument::Compact));
    if (inValue.isArray())
        return HXLogPeerText(QJsonDocument(inValue.toArray()).toJson(QJsonDocument::Compact));
    // Numbers and booleans are left for this line: true is logged as "true", while null gives
    // empty text.
    return HXLogPeerText(inValue.toVariant().toString());
}

} // namespace

int KVPluginAPI::setTargetPhotoSettingsDevelop(const KVStyleSettings& inSettings)
{
    // The settings travel as a flat object of name and value built by plainSettings(), unlike
    // applyStyle(), which sends the change's own toJson() form.
    HX_CHECK(sendDevelopPush(
        QJsonObject{{kCmd, kSetTargetPhotoSettingsDevelop}, {kDevelopSettings, plainSettings(inSettings)}}));
    return kHXStatusOK;
}

int KVPluginAPI::selectMaskDevelop(const QString& inMaskID)
{
    HX_CHECK(sendDevelopPush(QJsonObject{{kCmd, kSelectMaskDevelop}, {kMaskID, inMaskID}}));
    return kHXStatusOK;
}

int KVPluginAPI::deleteMaskDevelop(const QString& inMaskID)
{
    // The id is Lightroom's text: it goes in as a JSON string, so quotes or braces in it cannot
    // change the command.
    HX_CHECK(sendDevelopPush(QJsonObject{{kCmd, kDeleteMaskDevelop}, {kMaskID, inMaskID}}));
    return kHXStatusOK;
}

int KVPluginAPI::resetAllDevelopAdjustments()
{
    // This push carries the command name alone, with no settings or mask id.
    HX_CHECK(sendDevelopPush(QJsonObject{{kCmd, kResetAllDevelopAdjustments}}));
    return kHXStatusOK;
}

int KVPluginAPI::applyStyle(const KVStyleChange& inChange, QList<KVMaskEntry>& ioMasks)
{
    // Must stay ahead of the send: the wait comes before the style command goes out, not after its
    // reply.
    settleWait();
    QJsonDocument reply;
    HX_CHECK(sendNamedCommand(kApplyStyle, inChange.toJson(), reply));
    const QJsonObject object = reply.object();
    // The presence of the member decides, not its content: even a null or empty "error_message"
    // makes the call fail. The check comes before the masks are read, so ioMasks is not touched on
    // this path.
    if (object.contains(kErrorMessage)) {
        HXLog(HXLogLevel::Error, QStringLiteral("Lightroom failed to apply style %1").arg(errorText(object.value(kErrorMessage))));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    // A reply without "mask_array" yields an empty array here and is still a success.
    maskArrayFromJson(object.value(kMaskArray).toArray(), ioMasks);
    return kHXStatusOK;
}

int KVPluginAPI::applyDefaultWB(const KVWhichPhotosDesc& inDesc, const QString& inPresetUuid)
{
    // The empty list is refused just for the kPhotoIds choice, where the ids are what names the
    // photos; other choices pass with no ids. Checking before settleWait() spares a refused call
    // the wait.
    if (inDesc.which_photos == KVWhichPhotosDesc::kPhotoIds && inDesc.photo_ids.isEmpty()) {
        HXLog(HXLogLevel::Error, QStringLiteral("Default white balance asked for an empty list of photos; not sent"));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    settleWait();
    QJsonDocument reply;
    // The preset and the photo description are separate members of one request, so the photos
    // meant are named by the description and not by the preset.
    HX_CHECK(sendNamedCommand(kApplyDefaultWB, {{kPresetUuid, inPresetUuid}, {kWhichPhotosDesc, inDesc.toJson()}}, reply));
    const QJsonObject object = reply.object();
    if (object.contains(kErrorMessage)) {
        HXLog(HXLogLevel::Error,
              QStringLiteral("Lightroom failed to fixSelectedPhotosDefaultWB %1").arg(errorText(object.value(kErrorMessage))));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    return kHXStatusOK;
}

// Copies settings between photos named by uuid, so both ends must be set; each is checked by
// itself to let the log say which one is missing. Unlike applyStyle(), this does not call
// settleWait() first.
int KVPluginAPI::batchPhotoSettingsDatabase(const KVBatchPhotoSettings& inSettings, QList<KVMaskEntry>& ioMasks)
{
    if (inSettings.src_photo_uuid.isEmpty()) {
        HXLog(HXLogLevel::Error, QStringLiteral("Settings sync without a source photo; not sent"));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    if (inSettings.dst_photo_uuid.isEmpty()) {
        HXLog(HXLogLevel::Error, QStringLiteral("Settings sync without a destination photo; not sent"));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    QJsonDocument reply;
    HX_CHECK(sendNamedCommand(kBatchPhotoSettingsDatabase, inSettings.toJson(), reply));
    // The reply is a bare array of the destination's masks; an object holds none, and one
    // that says the host failed is a failure, not a sync without masks.
    const QJsonObject object = reply.object();
    // For the normal array reply, object() returns an empty object, so this test is false and the
    // call goes on to read the masks.
    if (object.contains(kErrorMessage)) {
        HXLog(HXLogLevel::Error, QStringLiteral("Lightroom failed to sync settings to %1: %2")
                                     .arg(inSettings.dst_photo_uuid, errorText(object.value(kErrorMessage))));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    // array() is empty when the reply is an object, so an object without "error_message" ends as
    // OK with an empty array handed on.
    maskArrayFromJson(reply.array(), ioMasks);
    return kHXStatusOK;
}

// The ids go out as a JSON array of strings in the order given, and an empty list is sent as an
// empty array. The reply's content is not inspected.
int KVPluginAPI::updateAISettings(const QStringList& inPhotoIds)
{
    QJsonDocument reply;
    HX_CHECK(sendNamedCommand(kUpdateAISettings, {{kPhotoIDs, QJsonArray::fromStringList(inPhotoIds)}}, reply));
    return kHXStatusOK;
}

int KVPluginAPI::setCrop(double inLeft, double inTop, double inRight, double inBottom, double inAngle)
{
    QJsonDocument reply;
    // The angle is a member beside the rectangle, not inside it. The edges are handed on in the
    // order left, top, right, bottom, with no range or order check here.
    HX_CHECK(sendNamedCommand(kSetCrop,
                              {{kCropAngle, inAngle}, {kCropRect, KVUtils::rectToJson(inLeft, inTop, inRight, inBottom)}},
                              reply));
    return kHXStatusOK;
}

// Fetches one photo's settings through an asynchronous command whose completion message carries
// the result. It must be called from a worker thread. Without a QCoreApplication instance the
// thread test is skipped and the call goes ahead.
int KVPluginAPI::getAllPhotoSettingsDatabase(const QString& inPhotoID, QJsonDocument& outSettings)
{
    // The main-thread refusal comes first and leaves the output untouched.
    if (QCoreApplication::instance() && QCoreApplication::instance()->thread() == QThread::currentThread()) {
        HXLog(HXLogLevel::Error, QStringLiteral("\"%1\" refused on the main thread").arg(kGetAllPhotoSettingsDatabase));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    // Reset before sending, so a failed command leaves an empty object and not the settings of an
    // earlier photo.
    outSettings = QJsonDocument(QJsonObject());
    QJsonDocument completion;
    HX_CHECK(sendAsyncCommand(QJsonObject{{kCmd, kGetAllPhotoSettingsDatabase}, {kPhotoID, inPhotoID}}, completion));
    // A completion without a settings object still returns OK with outSettings as {}, so callers
    // must treat an empty object as no settings received.
    const QJsonValue settings = completion.object().value(kRawPhotoSettings);
    if (settings.isObject())
        outSettings = QJsonDocument(settings.toObject());
    return kHXStatusOK;
}
