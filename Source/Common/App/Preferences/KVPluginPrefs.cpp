/*
 * Reads and writes the small JSON file that holds the plug-in's start preference. Both directions
 * take the location from filePath and report failures as a logged status. read changes the
 * caller's value only when the file supplies the key, so the caller's default survives a missing
 * file.
 */
#include "KVPluginPrefs.h"

#include "Common/App/Support/KVHostConfig.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {
const QString kStartWithLightroom = QStringLiteral("start_with_lightroom");
const QString kVersion = QStringLiteral("version");
constexpr qint64 kMaxFileBytes = 1024 * 1024;
} // namespace

HXQtPath KVPluginPrefs::filePath()
{
    return HXQtPathUtils::getUserAppDataPathForProductPath(gKVHostConfig.productKey())
        .child(QStringLiteral("KavoraPluginPrefs.json"));
}

int KVPluginPrefs::read(KVPluginPrefs& ioPrefs)
{
    const HXQtPath path = filePath();
    if (!path.exists())
        return kHXStatusOK;
    QFile file(path.path());
    if (!file.open(QIODevice::ReadOnly)) {
        HXLog(HXLogLevel::Error, QStringLiteral("Cannot read %1: %2").arg(path.path(), file.errorString()));
        HX_LOG_STATUS(kHXStatusUnreadable);
        return kHXStatusUnreadable;
    }
    // A file this large is not ours; treat it as malformed rather than loading it all.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    // One byte more than the limit was requested, which tells a full file from an oversized one:
    // 1048576 bytes are accepted, 1048577 are ignored.
    if (bytes.size() > kMaxFileBytes) {
        HXLog(HXLogLevel::Warning, QStringLiteral("Ignored %1: larger than %2 bytes").arg(path.path()).arg(kMaxFileBytes));
        return kHXStatusOK;
    }
    // Text that does not parse, or whose top level is no object, yields an empty object, so the
    // key test below fails and ioPrefs stays as it was.
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    // A present key with a value that is not a boolean reads as false.
    if (object.contains(kStartWithLightroom))
        ioPrefs.start_with_lightroom = object.value(kStartWithLightroom).toBool(false);
    return kHXStatusOK;
}

int KVPluginPrefs::write(bool inStartWithLightroom)
{
    const HXQtPath path = filePath();
    const QJsonObject object{{kStartWithLightroom, inStartWithLightroom}, {kVersion, 1}};
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);

    // QSaveFile does not create missing folders, so the folder has to exist before the open.
    if (!QDir().mkpath(path.parent().path())) {
        HXLog(HXLogLevel::Error, QStringLiteral("Cannot create the folder of %1").arg(path.path()));
        HX_LOG_STATUS(kHXStatusIOError);
        return kHXStatusIOError;
    }
    QSaveFile file(path.path());
    // The order matters: the data goes to a temporary file, and only commit puts it in place of
    // the old one. If an earlier step fails, commit is not reached and the old file remains.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        HXLog(HXLogLevel::Error, QStringLiteral("Cannot write %1: %2").arg(path.path(), file.errorString()));
        HX_LOG_STATUS(kHXStatusIOError);
        return kHXStatusIOError;
    }
    return kHXStatusOK;
}
