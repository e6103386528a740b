// Photo queries and photo writes of the link.

#include "KVPluginAPI.h"

#include "KVApplyLookInfo.h"
#include "KVPhotosResult.h"
#include "KVPluginAPIKeys.h"
#include "KVSelectedPhotosResult.h"

#include "Common/App/Support/KVUtils.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QJsonArray>

using namespace KVPluginAPIKeys;

// Blocks until the reply is read. A reply whose infos member is missing or not an array leaves
// ioPhotos untouched and still returns OK, so OK alone does not prove that looks were filled in.
int KVPluginAPI::getLooks(const KVWhichPhotosDesc& inDesc, const QStringList& inKeys, KVPhotosResult* ioPhotos)
{
    // Checked before sending, so a null result costs no round trip to the plug-in.
    if (!ioPhotos) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    QJsonDocument reply;
    HX_CHECK(sendNamedCommand(kGetLooks, {{kWhichPhotosDesc, inDesc.toJson()}, {kKeys, QJsonArray::fromStringList(inKeys)}},
                              reply));
    const QJsonValue infos = reply.object().value(kInfos);
    if (infos.isArray())
        ioPhotos->fromJson(infos.toArray());
    return kHXStatusOK;
}

int KVPluginAPI::getPhotosInfo(const KVWhichPhotosDesc& inDesc, KVSelectedPhotosResult* ioResult)
{
    if (!ioResult) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    QJsonDocument reply;
    HX_CHECK(sendNamedCommand(kGetPhotosInfo, {{kWhichPhotosDesc, inDesc.toJson()}}, reply));
    const QJsonObject object = reply.object();
    const QJsonValue infos = object.value(kInfos);
    if (infos.isArray())
        ioResult->fromJson(infos.toArray());
    // Without a string here the id already in ioResult stays, so a reused result can carry the one
    // from an earlier call.
    const QJsonValue superSelected = object.value(kSuperSelectedPhotoID);
    if (superSelected.isString())
        ioResult->super_selected_photo_id = superSelected.toString();
    return kHXStatusOK;
}

int KVPluginAPI::getPhotoCount(const KVWhichPhotosDesc& inDesc, int& outCount)
{
    // Zeroed first, so a failed command leaves 0 and not the caller's old value.
    outCount = 0;
    QJsonDocument reply;
    HX_CHECK(sendNamedCommand(kGetPhotoCount, {{kWhichPhotosDesc, inDesc.toJson()}}, reply));
    // A count that is not a whole number in range reads as no photos, never as a huge loop.
    outCount = qMax(0, KVUtils::intFromJson(reply.object().value(kNumPhotos)));
    return kHXStatusOK;
}

int KVPluginAPI::getPhotoIds(const KVWhichPhotosDesc& inDesc, QStringList& outIds)
{
    outIds.clear();
    QJsonDocument reply;
    HX_CHECK(sendNamedCommand(kGetPhotoIds, {{kWhichPhotosDesc, inDesc.toJson()}}, reply));
    const QJsonArray ids = reply.object().value(kPhotoIDs).toArray();
    outIds.reserve(ids.size());
    // An element that is not a string becomes an empty id and keeps its place: ["a", 5] gives "a"
    // and "".
    for (const QJsonValue& id : ids)
        outIds.append(id.toString());
    return kHXStatusOK;
}

int KVPluginAPI::getActiveSources(KVActiveSource& outSource)
{
    QJsonDocument reply;
    HX_CHECK(sendNamedCommand(kGetActiveSources, {}, reply));
    // The whole reply object is the source here, whereas the change message nests it under
    // kActiveSource.
    outSource.fromJson(reply.object());
    return kHXStatusOK;
}

// Merges into ioPresets without clearing it; the first uuid seen for a name wins. With A=1 in the
// map, a reply of A=2, B=3, B=4 leaves A=1 and B=3.
int KVPluginAPI::getKavoraPresets(QHash<QString, QString>& ioPresets)
{
    QJsonDocument reply;
    HX_CHECK(sendNamedCommand(kGetKavoraPresets, {}, reply));
    for (const QJsonValue& element : reply.object().value(kPresetInfos).toArray()) {
        const QJsonObject info = element.toObject();
        const QString name = info.value(kPresetName).toString();
        if (!ioPresets.contains(name))
            ioPresets.insert(name, info.value(kUuid).toString());
    }
    return kHXStatusOK;
}

int KVPluginAPI::selectPhoto(const QString& inSelectMethod)
{
    // The content of the reply is not used, but it must be read: a line left on the reply socket
    // makes the next sendCommand drop the connection.
    QJsonDocument reply;
    HX_CHECK(sendNamedCommand(kSelectPhoto, {{kSelectMethod, inSelectMethod}}, reply));
    return kHXStatusOK;
}

int KVPluginAPI::setSelectedPhotos(const QStringList& inPhotoIds)
{
    QJsonDocument reply;
    HX_CHECK(sendNamedCommand(kSetSelectedPhotos, {{kPhotoIDs, QJsonArray::fromStringList(inPhotoIds)}}, reply));
    return kHXStatusOK;
}

int KVPluginAPI::applyValues(const KVPhotosResult& inPhotos)
{
    QJsonArray photos;
    for (const QString& uuid : inPhotos.ids()) {
        const KVPhotoInfo* photo = inPhotos.photoInfo(uuid);
        // An id without photo info is left out; if none remains, the command still goes out with
        // an empty list.
        if (!photo)
            continue;
        const QJsonObject values{{kRating, photo->rating},
                                 {kPickStatus, photo->pick_status},
                                 {kColorNameForLabel, photo->color_label}};
        photos.append(QJsonObject{{kPhotoID, uuid}, {kMetaData, values}});
    }
    QJsonDocument reply;
    HX_CHECK(sendNamedCommand(kApplyValues, {{kPhotos, photos}}, reply));
    return kHXStatusOK;
}

int KVPluginAPI::applyLook(const KVApplyLookInfo& inLooks)
{
    // Built here and not by sendNamedCommand, so the log shows the complete request, command name
    // included, even when sending it then fails.
    const QJsonObject request{{kCmd, kApplyLook}, {kLookInfo, inLooks.toJson()}};
    HXLog(HXLogLevel::Info, QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Indented)));
    QJsonDocument reply;
    HX_CHECK(sendCommand(request, reply));
    return kHXStatusOK;
}
