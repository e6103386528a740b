/*
 * Turns a detected face into the dictionary it is stored as and back, and carries it from one
 * image frame to another. Writing and reading share the keys below, so renaming a box key makes
 * dictionaries stored earlier fail to load, while renaming another key silently gives the default
 * for that value.
 */
#include "HXCoreMLFace.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

namespace {

const QString kBoxX = QStringLiteral("box_x");
const QString kBoxY = QStringLiteral("box_y");
const QString kBoxWidth = QStringLiteral("box_width");
const QString kBoxHeight = QStringLiteral("box_height");
const QString kScore = QStringLiteral("score");
const QString kEyesOpen = QStringLiteral("eyes_open");
const QString kEyeAspectRatio = QStringLiteral("eye_aspect_ratio");

bool readNumber(const QVariantMap& inInfo, const QString& inKey, double* outValue)
{
    const QVariant value = inInfo.value(inKey);
    const int type = value.metaType().id();
    if (type != QMetaType::Double && type != QMetaType::LongLong && type != QMetaType::Int)
        return false;
    *outValue = value.toDouble();
    return true;
}

} // namespace

int HXCoreMLFace::createInfo(QVariantMap& outInfo) const
{
    outInfo.clear();
    outInfo.insert(kBoxX, box.x());
    outInfo.insert(kBoxY, box.y());
    outInfo.insert(kBoxWidth, box.width());
    outInfo.insert(kBoxHeight, box.height());
    // Widened because readNumber does not accept QMetaType::Float; a plain float would be ignored
    // on loading and the score would fall back to its default.
    outInfo.insert(kScore, double(score));
    outInfo.insert(kEyesOpen, eyesOpen);
    outInfo.insert(kEyeAspectRatio, double(eyeAspectRatio));
    return kHXStatusOK;
}

int HXCoreMLFace::loadInfo(const QVariant& inInfo)
{
    if (inInfo.metaType().id() != QMetaType::QVariantMap) {
        HXLog(HXLogLevel::Warning, QStringLiteral("HXCoreMLFace: a stored face is not a dictionary"));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    const QVariantMap info = inInfo.toMap();
    double x = 0, y = 0, width = 0, height = 0;
    if (!readNumber(info, kBoxX, &x) || !readNumber(info, kBoxY, &y) || !readNumber(info, kBoxWidth, &width)
        || !readNumber(info, kBoxHeight, &height)) {
        HXLog(HXLogLevel::Warning, QStringLiteral("HXCoreMLFace: a stored face has no box"));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    double number = 0;
    // Filled separately and assigned only once the box has been read. It starts with no landmarks,
    // so loading also clears those this face had.
    HXCoreMLFace face;
    face.box = QRectF(x, y, width, height);
    if (readNumber(info, kScore, &number))
        face.score = float(number);
    if (readNumber(info, kEyeAspectRatio, &number))
        face.eyeAspectRatio = float(number);
    face.eyesOpen = info.value(kEyesOpen, true).toBool();
    *this = face;
    return kHXStatusOK;
}

HXCoreMLFace HXCoreMLFace::transformed(const QMatrix4x4& inMatrix) const
{
    HXCoreMLFace face = *this;
    face.box = inMatrix.mapRect(box);
    // The aspect ratio and the eye verdict are carried over, not measured again from the mapped
    // points.
    for (QPointF& point : face.landmarks)
        point = inMatrix.map(point);
    return face;
}

// Landmarks count too, so a face that has them differs from its own copy after createInfo and
// loadInfo.
bool HXCoreMLFace::operator==(const HXCoreMLFace& inOther) const
{
    return box == inOther.box && score == inOther.score && eyesOpen == inOther.eyesOpen
           && eyeAspectRatio == inOther.eyeAspectRatio && landmarks == inOther.landmarks;
}
