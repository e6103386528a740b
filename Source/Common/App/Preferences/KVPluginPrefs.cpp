/*
 * Classifies the preferences file on disk first and lets the outcome decide what happens next.
 * Both read and write go through readContent: read takes a value only from a well-formed object
 * and treats a missing or damaged file as "keep the caller's values", while write looks only for
 * damage, so that the old file can be moved aside first. In write the order is folder, check of
 * the existing file, replacement, then permissions. Failures are logged here and returned as a
 * status.
 */
#include "KVPluginPrefs.h"

#include "Common/App/Support/KVHostConfig.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexMainWindow.h"
#include "HXWidgets/HalvexMessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>

namespace {
const QString kStartWithLightroom = QStringLiteral("start_with_lightroom");
const QString kVersion = QStringLiteral("version");
// The limit itself is allowed: a file of 1048576 bytes is still parsed, one of 1048577 is damaged.
constexpr qint64 kMaxFileBytes = 1024 * 1024;

// What the file holds: nothing (no file), the object, or something that is not ours to read.
enum class Content { Missing, Object, Damaged, Unreadable };

Content readContent(const HXQtPath& inPath, QJsonObject& outObject, QString& outError)
{
    // Emptied first, so every outcome except Object hands back an empty object.
    outObject = QJsonObject();
    if (!inPath.exists())
        return Content::Missing;
    QFile file(inPath.path());
    if (!file.open(QIODevice::ReadOnly)) {
        outError = file.errorString();
        return Content::Unreadable;
    }
    // A file this large is not ours; it is damaged rather than loaded whole.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    // The read asked for one byte more than the limit, so getting that extra byte proves the file
    // is too large without loading the rest.
    if (bytes.size() > kMaxFileBytes) {
        outError = QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes);
        return Content::Damaged;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        // Text such as [1, 2] parses without an error but holds no object, so it needs a message
        // of its own. An empty file is a parse error and counts as damaged too.
        outError = error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object");
        return Content::Damaged;
    }
    outObject = document.object();
    return Content::Object;
}

// Moves a damaged file out of the way before it is replaced, so that what it held is kept, and
// tells the user where it went. 0, or kHXStatusIOError (logged) when it cannot be moved.
int setDamagedFileAside(const HXQtPath& inPath, const QString& inError)
{
    const QString aside = HXQtPathUtils::setAsideName(inPath.path());
    // QFile::rename does not overwrite, so a file that already has the set-aside name makes this
    // fail instead of being lost.
    if (!QFile::rename(inPath.path(), aside)) {
        HXLog(HXLogLevel::Error, QStringLiteral("Cannot move the damaged %1 to %2").arg(inPath.path(), aside));
        HX_LOG_STATUS(kHXStatusIOError);
        return kHXStatusIOError;
    }
    HXLog(HXLogLevel::Warning, QStringLiteral("%1 was damaged (%2); it was kept as %3 and a new one written")
                                   .arg(inPath.path(), inError, aside));
    HalvexMessageBox::warning(HalvexMainWindow::activeWindow(), gKVHostConfig.productDisplayName(),
                              QCoreApplication::translate("KVPluginPrefs",
                                                          "The Lightroom Classic plug-in's preferences file was "
                                                          "damaged. It was kept as \"%1\" beside the new one.")
                                  .arg(QFileInfo(aside).fileName()),
                              QMessageBox::Ok, QMessageBox::NoButton);
    return kHXStatusOK;
}

} // namespace

HXQtPath KVPluginPrefs::filePath()
{
    return HXQtPathUtils::getUserAppDataPathForProductPath(gKVHostConfig.productKey())
        .child(QStringLiteral("KavoraPluginPrefs.json"));
}

int KVPluginPrefs::read(KVPluginPrefs& ioPrefs)
{
    const HXQtPath path = filePath();
    QJsonObject object;
    QString error;
    switch (readContent(path, object, error)) {
    case Content::Missing:
        return kHXStatusOK;
    case Content::Unreadable:
        HXLog(HXLogLevel::Error, QStringLiteral("Cannot read %1: %2").arg(path.path(), error));
        HX_LOG_STATUS(kHXStatusUnreadable);
        return kHXStatusUnreadable;
    // Damage is only a warning here: the caller keeps its values, and the next write moves the
    // file aside.
    case Content::Damaged:
        HXLog(HXLogLevel::Warning, QStringLiteral("Ignored %1: %2").arg(path.path(), error));
        return kHXStatusOK;
    case Content::Object:
        break;
    }
    // A missing key keeps the caller's value, but a key of another type does not: "yes" as a
    // string is no boolean and reads as false.
    if (object.contains(kStartWithLightroom))
        ioPrefs.start_with_lightroom = object.value(kStartWithLightroom).toBool(false);
    return kHXStatusOK;
}

int KVPluginPrefs::write(bool inStartWithLightroom)
{
    const HXQtPath path = filePath();
    const QJsonObject object{{kStartWithLightroom, inStartWithLightroom}, {kVersion, 1}};
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);

    if (path.parent().createDirectory() != kHXStatusOK) {
        HXLog(HXLogLevel::Error, QStringLiteral("Cannot create the folder of %1").arg(path.path()));
        HX_LOG_STATUS(kHXStatusIOError);
        return kHXStatusIOError;
    }
    QJsonObject existing;
    QString error;
    // Only damage stops for a move. A missing file has nothing to keep, and a well-formed one is
    // simply replaced.
    if (readContent(path, existing, error) == Content::Damaged)
        HX_CHECK(setDamagedFileAside(path, error));
    QSaveFile file(path.path());
    // QSaveFile writes to a temporary file, and commit renames it over the target. If open, write
    // or commit fails, the old file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        HXLog(HXLogLevel::Error, QStringLiteral("Cannot write %1: %2").arg(path.path(), file.errorString()));
        HX_LOG_STATUS(kHXStatusIOError);
        return kHXStatusIOError;
    }
    // Comes after commit, because only then is the new file at this path.
    HXQtPathUtils::makePrivate(path);
    return kHXStatusOK;
}
