#pragma once

#include "HXDoc.h"
#include "VODocReader.h"

#include "HXCore/HXImage.h"
#include "HXCore/HXProgress.h"
#include "HXCoreFoundation/HXCoreFoundation.h"

#include <QSize>
#include <QString>

// The image-file layer: opening photo files as documents, their previews, debugging images,
// and the RAW settings.

// Decodes the photo file as a new document (one reference, the caller's) through VODocReader:
// a document is made whenever the file could be read, also when its colour mode has no
// composite. The statuses are VODocReader::read's; *outDoc is null unless the status is 0.
int HXImageFormatOpenDocument(const QString& inPath, const VODocReader::Options& inOptions, HXProgressRef inProgress,
                              HXDocRef* outDoc);

// Preview kinds of HXImageFormatGetPreviews.
constexpr int kHXPreviewKindEmbedded = 4;   // the previews the file embeds (exiv2, LibRaw thumbnails)
// A new document (one reference) holding the file's best embedded preview for inSize
// (VOPreviewReader::readEmbedded; HXDocGetBestPreview is null when the file embeds none).
// kHXStatusBadInput for a URL that is not a local file, kHXStatusNotSupported for another kind,
// and readEmbedded's statuses; *outDoc is null unless the status is 0.
int HXImageFormatGetPreviews(CFURLRef inUrl, int inKind, const QSize& inSize, HXDocRef* outDoc);

// Writes the image as "<inName>.png" in the debugging-image folder, "DebugDump" in Kavora's
// folder of the user's application data (created when missing), replacing an older one, and
// logs where. inName is UTF-8 and must be a plain file name. inFlags is reserved (0).
// kHXStatusBadInput for a null image or a bad name, kHXStatusIOError when it cannot be written.
int HXImageFormatDumpImageUTF8(HXImageRef inImage, const char* inName, int inFlags);
// The folder HXImageFormatDumpImageUTF8 writes into.
QString HXImageFormatDebugDumpFolder();

// LibRaw's version text ("0.21.1-Release"); a new string the caller releases.
CFStringRef HXImageFormatGetLibRawVersion();
// Records the RAW configuration files that image reads use (null entries allowed). Any
// thread; kHXStatusBadInput for a URL that is not a local file.
int HXImageFormatSetRawConfigFiles(CFURLRef inCamerasURL, CFURLRef inCameraSpecURL, CFURLRef inISOSpecURL);
// The recorded configuration file paths, empty when none was set.
QString HXImageFormatRawConfigFilePath(int inIndex);
// Whether RAW reads match the embedded reference rendering (1) or not (0, what Kavora sets).
void HXImageFormatDisableMatchReference(int inMode);
int HXImageFormatMatchReferenceMode();
