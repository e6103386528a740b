/*
 * Walks a folder, turns each readable photo file into a FakePhoto and answers lookups over the
 * result. Only scan() fills the list, so it has to succeed before the lookups are useful; mIndex
 * maps each uuid to its position in mPhotos, and the two are rebuilt together. Questions about
 * folders go through containsFolder(), which compares canonical paths, while photos are matched by
 * their path relative to the catalog folder.
 */
#include "FakeCatalog.h"

#include "FakePhotoFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace fakelr {

namespace {

// The name-based uuids of the catalog's photos live in a namespace of their own.
const QUuid kPhotoNamespace(QStringLiteral("{6f1b7a52-3c0e-4d8e-9a61-0b5d2f4e7c19}"));

} // namespace

bool FakePhoto::isRaw() const
{
    return fileFormat == QLatin1String("RAW") || fileFormat == QLatin1String("DNG");
}

// Derived from the path alone, so a rescan gives the same uuid and saved state still finds its
// photo, while a renamed or moved file counts as a new photo.
QString FakeCatalog::uuidFor(const QString& inRelativePath)
{
    return QUuid::createUuidV5(kPhotoNamespace, inRelativePath).toString(QUuid::WithoutBraces).toUpper();
}

bool FakeCatalog::scan(const QString& inFolder, QString* outError)
{
    mFolder = QDir(inFolder).absolutePath();
    mCanonicalFolder = QFileInfo(mFolder).canonicalFilePath();
    mPhotos.clear();
    mIndex.clear();
    mSkipped.clear();
    const QDir root(mFolder);
    if (!root.exists() || mCanonicalFolder.isEmpty()) {
        *outError = QStringLiteral("the catalog folder %1 does not exist").arg(mFolder);
        return false;
    }
    QStringList relativePaths;
    // Hidden entries are left out; links are not followed, so the walk stays inside the folder.
    QDirIterator it(mFolder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        if (relative.startsWith(QLatin1Char('.')) || relative.contains(QLatin1String("/.")))
            continue;
        if (FakePhotoFile::hasPhotoExtension(path))
            relativePaths.append(relative);
    }
    // The directory walk promises no order; sorting makes the photo list, and with it the first
    // photo that adoptCatalog() falls back to, repeatable.
    std::sort(relativePaths.begin(), relativePaths.end());
    for (const QString& relative : relativePaths) {
        FakePhotoFacts facts;
        QString error;
        const QString path = root.filePath(relative);
        if (!FakePhotoFile::readFacts(path, &facts, &error)) {
            mSkipped.append(relative);
            continue;
        }
        FakePhoto photo;
        photo.uuid = uuidFor(relative);
        photo.relativePath = relative;
        photo.path = path;
        photo.fileFormat = facts.fileFormat;
        photo.orientation = facts.orientation;
        // Orientations 5 to 8 include a quarter turn, so a file stored as 6000 x 4000 with
        // orientation 6 is 4000 x 6000 upright.
        const bool quarterTurn = facts.orientation >= 5;
        photo.width = quarterTurn ? facts.storedHeight : facts.storedWidth;
        photo.height = quarterTurn ? facts.storedWidth : facts.storedHeight;
        photo.captureDate = facts.captureDate;
        mIndex.insert(photo.uuid, int(mPhotos.size()));
        mPhotos.append(photo);
    }
    return true;
}

QStringList FakeCatalog::uuids() const
{
    QStringList ids;
    ids.reserve(mPhotos.size());
    for (const FakePhoto& photo : mPhotos)
        ids.append(photo.uuid);
    return ids;
}

// The pointer goes into mPhotos, so it must not be kept across another scan().
const FakePhoto* FakeCatalog::find(const QString& inUuid) const
{
    const auto it = mIndex.constFind(inUuid);
    return it == mIndex.constEnd() ? nullptr : &mPhotos.at(it.value());
}

bool FakeCatalog::containsFolder(const QString& inFolder) const
{
    if (inFolder.isEmpty() || mCanonicalFolder.isEmpty() || !QDir::isAbsolutePath(inFolder))
        return false;
    const QString canonical = QFileInfo(inFolder).canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isDir())
        return false;
    // The added slash keeps siblings out: for the catalog /a/cat, /a/cat/x passes and /a/cat2 does
    // not.
    return canonical == mCanonicalFolder || canonical.startsWith(mCanonicalFolder + QLatin1Char('/'));
}

QString FakeCatalog::folderNamed(const QString& inName) const
{
    if (inName.isEmpty())
        return QString();
    const QString path = QDir::cleanPath(QDir(mFolder).filePath(inName));
    return containsFolder(path) ? path : QString();
}

QStringList FakeCatalog::photosNamed(const QString& inName) const
{
    if (inName.isEmpty())
        return {};
    if (find(inName))
        return {inName};
    const QString relative = QDir::cleanPath(inName);
    QStringList byFileName;
    // An exact relative path wins over file names collected earlier in the loop: with Bursts/a.jpg
    // and a.jpg, the name a.jpg gives only the top one.
    for (const FakePhoto& photo : mPhotos) {
        if (photo.relativePath == relative)
            return {photo.uuid};
        if (QFileInfo(photo.relativePath).fileName() == inName)
            byFileName.append(photo.uuid);
    }
    return byFileName;
}

bool FakeCatalog::photosInFolder(const QString& inFolder, bool inRecurse, QStringList* outUuids) const
{
    outUuids->clear();
    if (!containsFolder(inFolder))
        return false;
    const QString canonical = QFileInfo(inFolder).canonicalFilePath();
    QString prefix = QDir(mCanonicalFolder).relativeFilePath(canonical);
    // The catalog folder itself gives an empty prefix, which fits every photo. For Bursts the
    // prefix is Bursts/, so Bursts/day/b.jpg leaves day/b.jpg, whose slash means it is added only
    // with inRecurse.
    prefix = prefix == QLatin1String(".") ? QString() : prefix + QLatin1Char('/');
    for (const FakePhoto& photo : mPhotos) {
        if (!photo.relativePath.startsWith(prefix))
            continue;
        const bool direct = !photo.relativePath.mid(prefix.size()).contains(QLatin1Char('/'));
        if (direct || inRecurse)
            outUuids->append(photo.uuid);
    }
    return true;
}

} // namespace fakelr
