#pragma once

#include <QMatrix4x4>
#include <QPointF>
#include <QRectF>
#include <QVariant>
#include <QVector>

// One face that the face pipeline found: its box, how sure the detector was, and the eye state
// when it was asked for. A plain value; the photo features keep it as a property-list
// dictionary (createInfo, loadInfo).
class HXCoreMLFace {
public:
    // The 68 landmarks' indexes of the eyes (six points each, from the outer corner round).
    static constexpr int kFirstRightEyeLandmark = 36;
    static constexpr int kFirstLeftEyeLandmark = 42;
    static constexpr int kLandmarkCount = 68;

    // The dictionary: "box_x", "box_y", "box_width", "box_height", "score" (reals),
    // "eyes_open" (boolean) and "eye_aspect_ratio" (real). The landmarks are not kept.
    int createInfo(QVariantMap& outInfo) const;
    // kHXStatusBadInput for a value that is not a dictionary or lacks a box member; the face is
    // then unchanged. A missing "eyes_open" reads as open, a missing measure as not measured.
    int loadInfo(const QVariant& inInfo);

    // The face in another frame: the box mapped (its bounding rectangle) and the landmarks.
    HXCoreMLFace transformed(const QMatrix4x4& inMatrix) const;

    bool operator==(const HXCoreMLFace& inOther) const;
    bool operator!=(const HXCoreMLFace& inOther) const { return !(*this == inOther); }

    QRectF box;                  // pixels of the image the face was found in
    float score = 0.0f;          // the detector's confidence; above 0, larger is surer
    // False only when the eye state was measured and the eyes were closed: a face too small or
    // too uncertain for a verdict counts as open, since "closed" rewrites the photo's grade.
    bool eyesOpen = true;
    float eyeAspectRatio = -1.0f;   // the eyes' mean height over width; -1 when not measured
    QVector<QPointF> landmarks;     // the 68 points when the eye state was measured, else empty
};
