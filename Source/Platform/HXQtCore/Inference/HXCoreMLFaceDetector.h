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
// Threads: dlib's detector keeps scratch state while it scans, so each scan takes a detector of
// its own from a process-wide pool (copies of one made per process, as many as scans ever ran
// at once), and gives it back when done. The landmark model (about 100 MB)
// is loaded once per process, on first use, and shared read-only by all threads, which dlib
// allows for its shape predictor. A provider is evaluated by one thread at a time.
class HXCoreMLFaceDetector : public IHXCoreMLFeatureProvider {
public:
    // Mean aspect ratio of the two eyes below which they count as closed.
    static constexpr float kEyesClosedAspectRatio = 0.2f;
    // A verdict on the eyes needs a face box of at least this many pixels each way in the image
    // the landmarks are fitted on, and a detection at least this sure: a false "closed" would
    // rewrite the photo's grade, so a face too small or too doubtful counts as open. (The
    // detector's window is 80 pixels, so the size floor seldom bites; the score floor keeps the
    // weak detections it makes on clothing or texture, scored under 0.2, from being judged,
    // while real faces score 0.6 and more.)
    static constexpr double kMinFaceSizeForEyeState = 80.0;
    static constexpr float kMinScoreForEyeState = 0.3f;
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
