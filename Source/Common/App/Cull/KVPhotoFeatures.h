#pragma once

#include "HXQtCore/Inference/HXCoreMLFace.h"

#include <QByteArray>

#include <vector>

// What the blurry and closed-eyes job found for one photo, kept in the database under
// "photo-features-%1" (the photo's id) as a binary property list, so that a photo is measured
// once whichever folder analysis meets it again.
struct KVPhotoFeatures {
    // The blur measure of verdicts stored before the measure was recorded with them.
    static constexpr int kFirstBlurMeasure = 1;

    std::vector<HXCoreMLFace> faces;   // the faces in the photo's full-size pixels
    bool blurry = false;
    bool facesChecked = false;         // face detection ran (no faces then means none)
    bool blurryChecked = false;        // the blur measure ran
    // Which blur measure made the verdict (KVCullUtils::kBlurMeasure when this program made it),
    // stored as "blur_measure" beside it; a record without the key reads as kFirstBlurMeasure.
    // Older programs read past the key, so the stored form stays readable both ways.
    int blurMeasure = 0;

    // Fills outFeatures (a new record) from the stored bytes: the property-list reader's status
    // for bytes that do not parse; with "faces_checked" set, kHXStatusBadInput when "faces" is
    // missing and a face's own status when it does not load (the faces before it stay).
    // "version" is read past. Failures are logged.
    static int fromData(const QByteArray& inData, KVPhotoFeatures& outFeatures);
};
