#pragma once

#include "Common/App/PluginAPI/KVPhotosResult.h"

#include "HXCore/HXImage.h"
#include "HXCore/HXProgress.h"

#include <QHash>
#include <QString>
#include <QStringList>

class KVPluginAPI;

// One loaded image: holds one reference on it (copies take another).
class KVPixelLoaderImage {
public:
    KVPixelLoaderImage() = default;
    // Takes a reference of its own on inImage.
    explicit KVPixelLoaderImage(HXImageRef inImage, const QString& inText = QString());
    KVPixelLoaderImage(const KVPixelLoaderImage& inOther);
    KVPixelLoaderImage& operator=(const KVPixelLoaderImage& inOther);
    ~KVPixelLoaderImage();

    HXImageRef image() const { return mImage; }   // borrowed
    QImage qimage() const { return HXImageGetQImage(mImage); }
    const QString& text() const { return mText; }

private:
    HXImageRef mImage = nullptr;
    QString mText;
};

// What one run of a loader produced.
struct KVPixelLoaderResult {
    int status = 0;                                  // 0, or the first failure of the export path
    QHash<QString, KVPixelLoaderImage> images;       // by photo id; the first image of an id stays
    QHash<QString, int> errors;                      // failed preview readings, by photo id
    QStringList leftovers;                           // photos whose previews were too small, in id order
    bool fastPathUsed = false;                       // the embedded previews served the whole run
};

// Decoded pixels of Lightroom photos at a bounded size: the previews embedded in the photo
// files when they are large enough (fast path), else JPEG files that Lightroom exports into a
// temporary folder of this loader's own (export path). The caller sets the members, calls
// load once and copies the result out.
//
// Threads: one loader belongs to one thread; its fast path reads the previews in parallel on the
// leaf pool (HXLeafThreadPool). The export path waits for Lightroom's completion,
// which arrives through the GUI thread: run it on a worker thread (the link refuses it on the
// GUI thread).
class KVPixelLoader {
public:
    KVPixelLoader() = default;

    // Fast path first when fastExtract is set; the export path for all ids when it is not set
    // or when any preview was too small.
    KVPixelLoaderResult load();
    void loadFastExtract(const QStringList& inIds);
    void loadExport(const QStringList& inIds);

    KVPixelLoaderResult result;
    KVPluginAPI* link = nullptr;      // not owned
    bool fastExtract = false;
    bool logTiming = false;
    KVPhotosResult photos;            // the photos of ids, for their files and sizes
    QStringList ids;
    int sizeLimit = 0;                // pixels: the shorter side of each image reaches it
    bool resizeLongEdge = false;      // passed to the export
    // Each image is kept as its grey levels only, as soon as it is decoded: for analyses that
    // need no colour, a quarter of the memory while many photos are in flight.
    bool grayOnly = false;
    // Not owned, may be null: a cancel there ends a waiting export (status kHXStatusCancelled).
    HXProgressRef progress = nullptr;

    // The preview size asked for a photo of inDimensions: the shorter side brought to the
    // limit, the size itself when it is not larger.
    static QSize targetSize(const QSize& inDimensions, int inSizeLimit);
    // Whether inPath names an existing file inside inFolder (both resolved, links included).
    static bool isInsideFolder(const QString& inPath, const QString& inFolder);
    // The name of the temporary folders the host exports into: "<prefix>XXXXXX".
    static inline const QString kExportFolderPrefix = QStringLiteral("KavoraExport-");
};
