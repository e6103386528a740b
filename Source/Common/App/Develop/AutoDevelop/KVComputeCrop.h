#pragma once

#include "Common/App/Support/KVPixelLoader.h"

#include "HXCore/CBaseCore.h"
#include "HXCore/HXGeometry.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

class KVDevelopPhoto;
class KVPluginAPI;

// Crop aspect ratios by the index a develop record stores: width : height, as handed to the
// crop model (0 : 0 is free form). The Develop pane's aspect-ratio menu uses the same indices.
// Built before main runs, never changed.
extern const QMap<int, HXRational> kCropAspectRatios;

// The ML crop and level computation of develop records: the auto-level model gives each photo
// a straightening angle, the photo is rendered turned by it, and the auto-crop model proposes
// on the turned image a crop of the record's aspect ratio. The angle, the crop (in fractions of
// the turned image's bounding box) and the computed flag go into the records; turning them into
// Lightroom's crop is the record's (KVDevelopPhoto::hostCropRect). One object serves one
// computation on one thread, never the GUI thread (pixels may come from an export).
class KVComputeCrop {
public:
    explicit KVComputeCrop(KVPluginAPI* inPluginAPI);
    ~KVComputeCrop();
    KVComputeCrop(const KVComputeCrop&) = delete;
    KVComputeCrop& operator=(const KVComputeCrop&) = delete;

    // The three steps; on success every registered record has a new angle and crop and is
    // marked computed. A failed step leaves what the steps before it wrote, unmarked.
    int compute(const QList<KVDevelopPhoto*>& inRecords);
    // The photos' pixels, once per object (embedded previews first, else an export), and the
    // registration of each record that has pixels (one reference each).
    int loadPixels(const QList<KVDevelopPhoto*>& inRecords);
    // The level step: each registered record's auto_level_angle (0 within 0.01 of zero).
    int computeLevelAngle();
    // The rotation step: each photo's pixels turned by its record's angle (the loaded pixels
    // themselves for an angle within 0.01 of zero). outImages is emptied first and keeps what
    // was rendered before a failure.
    int rotateImage(QHash<QString, KVPixelLoaderImage>& outImages);
    // The rotation step, then the crop step: each registered record's auto_crop_ri.
    int computeCropRect();

    const QHash<QString, HXRef<KVDevelopPhoto>>& records() const { return mRecords; }

private:
    KVPluginAPI* mPluginAPI;   // not owned
    QHash<QString, KVPixelLoaderImage> mPixels;
    QHash<QString, HXRef<KVDevelopPhoto>> mRecords;   // one reference each
};
