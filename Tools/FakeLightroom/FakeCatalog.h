#pragma once

// The photos of the catalog folder, as the host found them at start: every JPEG, PNG, TIFF and
// raw file below the folder (hidden files and folders left out), in relative-path order.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace fakelr {

struct FakePhoto {
    QString uuid;         // stable: derived from the relative path alone
    QString relativePath; // with "/" separators
    QString path;         // absolute
    QString fileFormat;   // "JPG", "PNG", "TIFF", "DNG" or "RAW"
    int width = 0;        // upright pixel size (orientation applied)
    int height = 0;
    int orientation = 1;  // EXIF orientation 1 to 8
    qint64 captureDate = 0; // seconds since 1970-01-01 (EXIF date read as UTC, else the file time)

    bool isRaw() const;
};

class FakeCatalog
{
public:
    // Reads the folder. A file that is not a readable photo is left out and named in
    // skippedFiles(); only a folder that cannot be listed fails.
    bool scan(const QString& inFolder, QString* outError);

    QString folder() const { return mFolder; }
    const QList<FakePhoto>& photos() const { return mPhotos; }
    QStringList uuids() const;
    const FakePhoto* find(const QString& inUuid) const;
    QStringList skippedFiles() const { return mSkipped; }

    // The photos directly in inFolder, or anywhere below it with inRecurse. inFolder must be the
    // catalog folder or inside it (after resolving links); false otherwise.
    bool photosInFolder(const QString& inFolder, bool inRecurse, QStringList* outUuids) const;
    // The catalog folder's canonical form holds inFolder's.
    bool containsFolder(const QString& inFolder) const;
    // The absolute path of the folder named relative to the catalog folder; empty unless
    // containsFolder holds for it.
    QString folderNamed(const QString& inName) const;
    // The photos with the uuid inName, at the relative path inName, or with the file name inName.
    QStringList photosNamed(const QString& inName) const;

    static QString uuidFor(const QString& inRelativePath);

private:
    QString mFolder;
    QString mCanonicalFolder;
    QList<FakePhoto> mPhotos;
    QHash<QString, int> mIndex;
    QStringList mSkipped;
};

} // namespace fakelr
