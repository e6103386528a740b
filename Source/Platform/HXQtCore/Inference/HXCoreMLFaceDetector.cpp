#include "HXCoreMLFaceDetector.h"

#include "HXCoreMLManifest.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXEffects/HXEffects.h"

#include <QFile>
#include <QFileInfo>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/opencv/cv_image.h>
#include <dlib/serialize.h>

#include <opencv2/imgproc.hpp>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace {

const char* const kLandmarkModelFile = "shape_predictor_68_face_landmarks.dat";
const int kNoseTipLandmark = 30;

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void zeroUpperVectorHalves()
{
    _mm256_zeroupper();
}
#endif

// dlib's detector and shape predictor are plain SSE code in this build. A routine with wider
// vectors that ran before on the same thread (in OpenCV or the C library) can leave the upper
// halves of the vector registers dirty, and every SSE instruction then pays for the mix: the scan
// of a grey photo took two and a half times as long as that of the same pixels from a colour one
// (measured). Clearing them first costs a few cycles.
void clearUpperVectorHalves()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool sHasAvx = __builtin_cpu_supports("avx");
    if (sHasAvx)
        zeroUpperVectorHalves();
#endif
}

// Made once per process: dlib builds it from data compiled into the library, which takes a
// while. The pool below copies it, which dlib allows while nothing else uses the original.
const dlib::frontal_face_detector& prototypeDetector()
{
    static const dlib::frontal_face_detector sDetector = dlib::get_frontal_face_detector();
    return sDetector;
}

// The detectors not in use. A detector keeps the feature pyramid of the last image it scanned
// (about 10 MB at the working size) to scan the next without allocating again, so there are as
// many as detections ever ran at once, not one per thread that ever ran one: the memory follows
// the parallelism, not the size of the thread pools.
class DetectorPool {
public:
    std::unique_ptr<dlib::frontal_face_detector> take()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (!mIdle.empty()) {
                std::unique_ptr<dlib::frontal_face_detector> detector = std::move(mIdle.back());
                mIdle.pop_back();
                return detector;
            }
        }
        return std::make_unique<dlib::frontal_face_detector>(prototypeDetector());
    }
    void giveBack(std::unique_ptr<dlib::frontal_face_detector> inDetector)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mIdle.push_back(std::move(inDetector));
    }

private:
    std::mutex mMutex;
    std::vector<std::unique_ptr<dlib::frontal_face_detector>> mIdle;
};

DetectorPool& detectorPool()
{
    static DetectorPool sPool;
    return sPool;
}

// One detector of the pool for the life of a scan.
class PooledDetector {
public:
    PooledDetector() : mDetector(detectorPool().take()) {}
    ~PooledDetector() { detectorPool().giveBack(std::move(mDetector)); }
    PooledDetector(const PooledDetector&) = delete;
    PooledDetector& operator=(const PooledDetector&) = delete;
    dlib::frontal_face_detector& operator*() { return *mDetector; }

private:
    std::unique_ptr<dlib::frontal_face_detector> mDetector;
};

// The process's landmark model, loaded on first use.
struct LandmarkModel {
    // Guards the other members. With neither a model nor a failure set, no load has been tried for
    // the current path.
    std::mutex mutex;
    QString path;                                    // empty: the default
    std::shared_ptr<const dlib::shape_predictor> model;
    int failure = kHXStatusOK;                       // remembered for the path
};

LandmarkModel& landmarkModel()
{
    static LandmarkModel sModel;
    return sModel;
}

// The lock is held through the load, so threads that arrive together wait for one load instead of
// each reading the file. Callers get shared ownership, so a later path change does not take the
// model away from a running evaluation.
int acquireLandmarkModel(std::shared_ptr<const dlib::shape_predictor>* outModel)
{
    LandmarkModel& shared = landmarkModel();
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.model) {
        *outModel = shared.model;
        return kHXStatusOK;
    }
    // A failed load is not tried again until setLandmarkModelPath clears it, so the other images
    // of a batch fail at once without reading the file or logging the error again.
    if (shared.failure != kHXStatusOK)
        return shared.failure;
    const QString path = shared.path.isEmpty() ? HXCoreMLFaceDetector::defaultLandmarkModelPath() : shared.path;
    if (!QFileInfo(path).isFile()) {
        HXLog(HXLogLevel::Error, QStringLiteral("HXCoreMLFaceDetector: no landmark model at %1 (package libdlib-data)").arg(path));
        shared.failure = kHXStatusNotFound;
        HX_LOG_STATUS(shared.failure);
        return shared.failure;
    }
    auto model = std::make_shared<dlib::shape_predictor>();
    try {
        dlib::deserialize(QFile::encodeName(path).toStdString()) >> *model;
    } catch (const std::exception& e) {
        HXLog(HXLogLevel::Error,
              QStringLiteral("HXCoreMLFaceDetector: cannot read the landmark model %1: %2").arg(path, QString::fromUtf8(e.what())));
        shared.failure = kHXStatusUnreadable;
        HX_LOG_STATUS(shared.failure);
        return shared.failure;
    }
    // The eye indexes, 36 to 47, assume the 68-point layout; with fewer points evaluate could read
    // past the end of the landmarks.
    if (model->num_parts() != unsigned(HXCoreMLFace::kLandmarkCount)) {
        HXLog(HXLogLevel::Error, QStringLiteral("HXCoreMLFaceDetector: %1 has %2 landmarks, not 68").arg(path).arg(model->num_parts()));
        shared.failure = kHXStatusUnreadable;
        HX_LOG_STATUS(shared.failure);
        return shared.failure;
    }
    shared.model = std::move(model);
    *outModel = shared.model;
    return kHXStatusOK;
}

bool cancelled(HXProgressRef inProgress)
{
    return inProgress && HXProgressGetCancel(inProgress);
}

QPointF eyeCentre(const QVector<QPointF>& inLandmarks, int inFirst)
{
    QPointF sum;
    for (int i = inFirst; i < inFirst + 6; ++i)
        sum += inLandmarks[i];
    return sum / 6.0;
}

double distance(const QPointF& inA, const QPointF& inB)
{
    return std::hypot(inA.x() - inB.x(), inA.y() - inB.y());
}

// The face's 68 landmarks in the grey image's pixels.
QVector<QPointF> fitLandmarks(const dlib::shape_predictor& inModel, const dlib::cv_image<unsigned char>& inGray,
                              const QRectF& inBox)
{
    const dlib::rectangle box(long(std::lround(inBox.left())), long(std::lround(inBox.top())),
                              long(std::lround(inBox.right())) - 1, long(std::lround(inBox.bottom())) - 1);
    const dlib::full_object_detection shape = inModel(inGray, box);
    QVector<QPointF> points;
    points.reserve(int(shape.num_parts()));
    for (unsigned long i = 0; i < shape.num_parts(); ++i)
        points.append(QPointF(shape.part(i).x(), shape.part(i).y()));
    return points;
}

// The box's width in the turned crop that uprightScore scans: above the detector's window of
// 80 pixels, so a face the size of the window is found without enlarging the crop much.
const double kUprightFaceSide = 120.0;

// The detector's best score for a face at the centre of the box's surroundings (twice its width)
// turned so that the eye line is level and scaled so that the box is kUprightFaceSide wide;
// -infinity when it finds none there.
double uprightScore(dlib::frontal_face_detector& ioDetector, const cv::Mat& inGray, const QRectF& inBox,
                    const QVector<QPointF>& inLandmarks)
{
    const QPointF right = eyeCentre(inLandmarks, HXCoreMLFace::kFirstRightEyeLandmark);
    const QPointF left = eyeCentre(inLandmarks, HXCoreMLFace::kFirstLeftEyeLandmark);
    // Image rows run down, so a positive angle is an eye line falling to the right; OpenCV's
    // positive turn is the other way, which levels it.
    const double degrees = std::atan2(left.y() - right.y(), left.x() - right.x()) * 180.0 / M_PI;
    const int side = int(std::lround(2.0 * kUprightFaceSide));
    const QPointF centre = inBox.center();
    cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(float(centre.x()), float(centre.y())), degrees,
                                           kUprightFaceSide / inBox.width());
    turn.at<double>(0, 2) += side / 2.0 - centre.x();
    turn.at<double>(1, 2) += side / 2.0 - centre.y();
    cv::Mat upright;
    cv::warpAffine(inGray, upright, turn, cv::Size(side, side), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    std::vector<std::pair<double, dlib::rectangle>> found;
    // Weak detections too (down to -1): the floor is the caller's.
    clearUpperVectorHalves();
    ioDetector(dlib::cv_image<unsigned char>(upright), found, -1.0);
    double best = -std::numeric_limits<double>::infinity();
    const double near = 0.3 * kUprightFaceSide;
    for (const auto& [score, rect] : found) {
        const dlib::point middle = dlib::center(rect);
        if (std::abs(middle.x() - side / 2.0) < near && std::abs(middle.y() - side / 2.0) < near)
            best = std::max(best, score);
    }
    return best;
}

} // namespace

HXCoreMLFaceDetector::HXCoreMLFaceDetector() = default;

HXCoreMLFaceDetector::~HXCoreMLFaceDetector()
{
    HXImageRelease(mImage);
}

void HXCoreMLFaceDetector::setImage(HXImageRef inImage)
{
    // Retained before the old one is released, so setting the same image again cannot free it in
    // between.
    HXImageRetain(inImage);
    HXImageRelease(mImage);
    mImage = inImage;
}

CFStringRef HXCoreMLFaceDetector::problem() const
{
    return kHXCoreMLProblemFaceDetection;
}

int HXCoreMLFaceDetector::checkFeature(int inFeature) const
{
    // The boxes bit is required and bits outside the combined mask are refused, so asking for the
    // eye state alone is bad input.
    if ((inFeature & kHXCoreMLFaceFeatureBoxes) == 0 || (inFeature & ~kHXCoreMLFaceFeatureBoxesAndEyeState) != 0) {
        HXLog(HXLogLevel::Warning, QStringLiteral("HXCoreMLFaceDetector: unknown feature %1").arg(inFeature));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    if (inFeature & kHXCoreMLFaceFeatureEyeState)
        HX_CHECK(loadLandmarkModel());
    return kHXStatusOK;
}

int HXCoreMLFaceDetector::evaluate(const HXCoreMLModelInfo& inModel, HXProgressRef inProgress)
{
    mFaces.clear();
    if (!mImage) {
        HXLog(HXLogLevel::Warning, QStringLiteral("HXCoreMLFaceDetector: no image"));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    HX_CHECK(checkFeature(mFeature));
    const bool eyeState = (mFeature & kHXCoreMLFaceFeatureEyeState) != 0;
    // The landmark model: required for the eye state; for boxes alone it checks the detections
    // when it loads, and they go unchecked when it does not (its absence is logged once).
    std::shared_ptr<const dlib::shape_predictor> landmarks;
    const int landmarkStatus = acquireLandmarkModel(&landmarks);
    if (eyeState)
        HX_CHECK(landmarkStatus);

    // Only read from here on: a grey image is scanned in place, without a copy.
    QImage pixels;
    cv::Mat gray;
    HX_CHECK(HXEffectsGrayViewOfImage(HXImageGetQImage(mImage), &pixels, &gray));
    const qint64 budget = inModel.pixelBudget > 0 ? inModel.pixelBudget : kDefaultPixelBudget;
    const double area = double(gray.cols) * double(gray.rows);
    const float factor = area > double(budget) ? float(std::sqrt(double(budget) / area)) : 1.0f;
    cv::Mat scanned = gray;
    if (factor < 1.0f)
        HX_CHECK(HXEffectsScaleMat(gray, factor, &scanned));
    if (cancelled(inProgress))
        return kHXStatusCancelled;

    // One detector of the pool for the scan and the upright rescans of its detections.
    PooledDetector pooled;
    dlib::frontal_face_detector& detector = *pooled;
    std::vector<std::pair<double, dlib::rectangle>> detections;
    try {
        clearUpperVectorHalves();
        detector(dlib::cv_image<unsigned char>(scanned), detections);
    } catch (const std::exception& e) {
        HXLog(HXLogLevel::Error, QStringLiteral("HXCoreMLFaceDetector: detection failed: %1").arg(QString::fromUtf8(e.what())));
        HX_LOG_STATUS(kHXStatusOpenCVFailure);
        return kHXStatusOpenCVFailure;
    }
    if (cancelled(inProgress))
        return kHXStatusCancelled;

    // Boxes back to the image's pixels; the scanned copy may be smaller in each direction by a
    // slightly different ratio after rounding.
    const double sx = double(gray.cols) / scanned.cols;
    const double sy = double(gray.rows) / scanned.rows;
    const dlib::cv_image<unsigned char> full(gray);
    std::vector<HXCoreMLFace> faces;
    faces.reserve(detections.size());
    try {
        for (const auto& [score, rect] : detections) {
            HXCoreMLFace face;
            face.score = float(score);
            face.box = QRectF(rect.left() * sx, rect.top() * sy, rect.width() * sx, rect.height() * sy);
            if (landmarks) {
                clearUpperVectorHalves();
                const QVector<QPointF> points = fitLandmarks(*landmarks, full, face.box);
                if (!isFaceShape(face.box, points))
                    continue;
                const double upright = uprightScore(detector, gray, face.box, points);
                if (!(upright >= kMinFaceScore))
                    continue;
                face.score = float(upright);
                if (eyeState && canJudgeEyes(face)) {
                    face.landmarks = points;
                    const float right = eyeAspectRatio(face.landmarks.constData() + HXCoreMLFace::kFirstRightEyeLandmark);
                    const float left = eyeAspectRatio(face.landmarks.constData() + HXCoreMLFace::kFirstLeftEyeLandmark);
                    face.eyeAspectRatio = 0.5f * (right + left);
                    face.eyesOpen = face.eyeAspectRatio >= kEyesClosedAspectRatio;
                }
            }
            faces.push_back(std::move(face));
        }
    } catch (const std::exception& e) {
        HXLog(HXLogLevel::Error, QStringLiteral("HXCoreMLFaceDetector: checking a face failed: %1").arg(QString::fromUtf8(e.what())));
        HX_LOG_STATUS(kHXStatusOpenCVFailure);
        return kHXStatusOpenCVFailure;
    }
    // Surest first, by the scores the check gave.
    std::stable_sort(faces.begin(), faces.end(),
                     [](const HXCoreMLFace& inA, const HXCoreMLFace& inB) { return inA.score > inB.score; });
    mFaces = std::move(faces);
    return kHXStatusOK;
}

// The size is tested on the box already scaled back, so the limit is in pixels of the full image,
// whatever the scan's reduction.
bool HXCoreMLFaceDetector::canJudgeEyes(const HXCoreMLFace& inFace)
{
    return std::min(inFace.box.width(), inFace.box.height()) >= kMinFaceSizeForEyeState
           && inFace.score >= kMinScoreForEyeState;
}

bool HXCoreMLFaceDetector::isFaceShape(const QRectF& inBox, const QVector<QPointF>& inLandmarks)
{
    if (inLandmarks.size() != HXCoreMLFace::kLandmarkCount || !(inBox.width() > 0.0))
        return false;
    const QPointF right = eyeCentre(inLandmarks, HXCoreMLFace::kFirstRightEyeLandmark);
    const QPointF left = eyeCentre(inLandmarks, HXCoreMLFace::kFirstLeftEyeLandmark);
    if (!inBox.contains(right) || !inBox.contains(left))
        return false;
    const double width = inBox.width();
    const double eyes = distance(right, left) / width;
    const double nose = distance(inLandmarks[kNoseTipLandmark], (right + left) / 2.0) / width;
    // Each eye's width from its outer to its inner corner.
    const double rightWidth = distance(inLandmarks[HXCoreMLFace::kFirstRightEyeLandmark],
                                       inLandmarks[HXCoreMLFace::kFirstRightEyeLandmark + 3]);
    const double leftWidth = distance(inLandmarks[HXCoreMLFace::kFirstLeftEyeLandmark],
                                      inLandmarks[HXCoreMLFace::kFirstLeftEyeLandmark + 3]);
    const double wider = std::max(rightWidth, leftWidth);
    return eyes >= kMinEyeDistance && eyes <= kMaxEyeDistance && nose >= kMinNoseToEyes && nose <= kMaxNoseToEyes
           && wider > 0.0 && std::min(rightWidth, leftWidth) / wider >= kMinEyeWidthRatio;
}

float HXCoreMLFaceDetector::eyeAspectRatio(const QPointF* inEye)
{
    const double width = distance(inEye[0], inEye[3]);
    if (width <= 0.0)
        return 0.0f;
    return float((distance(inEye[1], inEye[5]) + distance(inEye[2], inEye[4])) / (2.0 * width));
}

QString HXCoreMLFaceDetector::defaultLandmarkModelPath()
{
    // The literals are joined at compile time, so KV_DLIB_DATA_DIR must expand to a string
    // literal.
    return QStringLiteral(KV_DLIB_DATA_DIR "/") + QLatin1String(kLandmarkModelFile);
}

QString HXCoreMLFaceDetector::landmarkModelPath()
{
    LandmarkModel& shared = landmarkModel();
    std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.path.isEmpty() ? defaultLandmarkModelPath() : shared.path;
}

// Dropping both the model and the remembered failure makes the next use load from the new path,
// even if the path is the same. An empty path selects the default.
void HXCoreMLFaceDetector::setLandmarkModelPath(const QString& inPath)
{
    LandmarkModel& shared = landmarkModel();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.path = inPath;
    shared.model.reset();
    shared.failure = kHXStatusOK;
}

// The local pointer is dropped on return, but the shared state keeps the model loaded for later
// evaluations.
int HXCoreMLFaceDetector::loadLandmarkModel()
{
    std::shared_ptr<const dlib::shape_predictor> model;
    return acquireLandmarkModel(&model);
}
