#pragma once

#include "HXCoreMLFace.h"
#include "IHXCoreMLFeatureProvider.h"

#include "HXCore/HXImage.h"

#include <QString>

#include <vector>

// What a face detection is asked for; bits, so the boxes with the eye state are 3.
enum HXCoreMLFaceFeature : int {
    kHXCoreMLFaceFeatureBoxes = 1,
    kHXCoreMLFaceFeatureEyeState = 2,
    kHXCoreMLFaceFeatureBoxesAndEyeState = kHXCoreMLFaceFeatureBoxes | kHXCoreMLFaceFeatureEyeState,
};

// The face-detection provider: dlib's HOG frontal-face detector on a grey copy of the image,
// reduced to the job's pixel budget, and for the eye state dlib's 68-point landmark model on the
// image at its own size, the eyes judged by their aspect ratio (height over width of the six eye
// landmarks; open eyes measure about 0.33, closed ones under 0.1).
//
// Every detection is checked to be a face before it is reported, whenever the landmark model
// can be had (always for the eye state; for boxes alone when the model loads): the detector
// also fires, weakly, on clothing, badges and printed patterns, where the landmark model still
// fits a face's 68 points and finds its "eyes" closed, and a false "closed" rewrites the photo's
// grade while the Faces pane would show the pattern as a face. A detection that fails the check
// is dropped, not kept as a face with open eyes: it is no face, for the eyes or for the pane.
// The check (isFaceShape, then uprightScore):
//  - the landmarks' geometry: both eyes' centres inside the box; the distance between them,
//    and from the nose tip to their midpoint, in proportion to the box's width; the two eyes
//    about as wide as each other;
//  - the detector's score on the face turned upright by its eye line: the detector is surest
//    on upright faces, and a face found turned scores low where it was found. Turned upright, a
//    real face scores well above kMinFaceScore; a pattern that looked like a face only at the
//    angle it was found does not.
// The reported score is that upright score. Without the landmark model (boxes alone) the
// detections are reported unchecked.
//
// Threads: dlib's detector keeps scratch state while it scans, so each scan takes a detector of
// its own from a process-wide pool (copies of one made per process, as many as scans ever ran
// at once), and gives it back when done. The landmark model (about 100 MB)
// is loaded once per process, on first use, and shared read-only by all threads, which dlib
// allows for its shape predictor. A provider is evaluated by one thread at a time.
class HXCoreMLFaceDetector : public IHXCoreMLFeatureProvider {
public:
    // Mean aspect ratio of the two eyes below which they count as closed.
    static constexpr float kEyesClosedAspectRatio = 0.2f;
    // The upright score a detection needs to be a face. Measured on the real faces of the test
    // photographs (the astronaut turned by every degree from -15 to 15 at two sizes, her eyes
    // open and painted shut; the players of basketball1 and basketball2 and the footballer of
    // messi5 at twice their size, turned by up to 15 degrees): 0.71 and more. The other
    // detections in them (the astronaut's badge and suit, patterns in box.png and coins.png)
    // scored 0.46 and less.
    static constexpr float kMinFaceScore = 0.6f;
    // The landmarks' geometry of a face, as fractions of its box's width (those real faces:
    // eye distance 0.26 to 0.54, nose tip to the eyes 0.14 to 0.30, the narrower eye 0.69 of the
    // wider or more).
    static constexpr double kMinEyeDistance = 0.2;
    static constexpr double kMaxEyeDistance = 0.7;
    static constexpr double kMinNoseToEyes = 0.12;
    static constexpr double kMaxNoseToEyes = 0.45;
    static constexpr double kMinEyeWidthRatio = 0.6;
    // A verdict on the eyes needs a face box of at least this many pixels each way in the image
    // the landmarks are fitted on, and a score at least this high: a false "closed" would
    // rewrite the photo's grade, so a face too small or too doubtful counts as open. (The
    // detector's window is 80 pixels, so the size floor seldom bites; every checked face has
    // the score.)
    static constexpr double kMinFaceSizeForEyeState = 80.0;
    static constexpr float kMinScoreForEyeState = kMinFaceScore;
    // Pixels the detector scans at most when the job sets no budget of its own: faces from
    // about a tenth of the shorter side of a 3:2 photo up are found.
    static constexpr qint64 kDefaultPixelBudget = 1000000;

    HXCoreMLFaceDetector();
    ~HXCoreMLFaceDetector() override;

    // Input: the image (retained until replaced or the provider goes) and the feature bits.
    void setImage(HXImageRef inImage);
    void setFeature(int inFeature) { mFeature = inFeature; }
    int feature() const { return mFeature; }
    // Output of the last successful evaluation: the faces in the image's pixels, in the
    // detector's order (surest first).
    const std::vector<HXCoreMLFace>& faces() const { return mFaces; }

    CFStringRef problem() const override;
    // 0 when an evaluation of inFeature can run; otherwise the status it would fail with (the
    // landmark model missing or unreadable for the eye state; an unknown feature).
    virtual int checkFeature(int inFeature) const;
    int evaluate(const HXCoreMLModelInfo& inModel, HXProgressRef inProgress) override;

    // Whether a face is large and sure enough for a verdict on its eyes (its box in the pixels
    // the landmarks are fitted on).
    static bool canJudgeEyes(const HXCoreMLFace& inFace);
    // Whether the 68 landmarks lie as a face's do in the box (the geometry above); false without
    // the 68 landmarks.
    static bool isFaceShape(const QRectF& inBox, const QVector<QPointF>& inLandmarks);
    // The aspect ratio of one eye from its six landmarks (outer corner, two upper-lid points,
    // inner corner, two lower-lid points); 0 for a degenerate eye.
    static float eyeAspectRatio(const QPointF* inEye);

    // The landmark model file: dlib's data folder's shape_predictor_68_face_landmarks.dat unless
    // another path was set. Setting a path drops the loaded model (those evaluating keep theirs).
    static QString defaultLandmarkModelPath();
    static QString landmarkModelPath();
    static void setLandmarkModelPath(const QString& inPath);
    // Loads the model once (later calls answer at once): 0, kHXStatusNotFound for a missing file,
    // kHXStatusUnreadable for one dlib cannot read. A failure is remembered until the path is set.
    static int loadLandmarkModel();

protected:
    HXImageRef mImage = nullptr;
    int mFeature = kHXCoreMLFaceFeatureBoxes;
    std::vector<HXCoreMLFace> mFaces;
};
