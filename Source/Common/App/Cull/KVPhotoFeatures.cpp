/*
 * Turns one stored property list back into a photo's blur verdict and faces. The output is reset
 * first and then filled field by field, so a failure leaves the values read before it.
 */
#include "KVPhotoFeatures.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXPropertyList.h"
#include "HXCore/HXStatus.h"

#include <QVariantMap>

int KVPhotoFeatures::fromData(const QByteArray& inData, KVPhotoFeatures& outFeatures)
{
    outFeatures = KVPhotoFeatures();
    QVariant value;
    HX_CHECK(HXUtilsCreatePropertyListFromData(inData, value));
    const QVariantMap dictionary = value.toMap();
    outFeatures.blurryChecked = dictionary.value(QStringLiteral("blurry_checked")).toBool();
    outFeatures.blurry = dictionary.value(QStringLiteral("blurry")).toBool();
    outFeatures.facesChecked = dictionary.value(QStringLiteral("faces_checked")).toBool();
    // A missing key gives 1, not the 0 a new record starts with.
    outFeatures.blurMeasure = dictionary.value(QStringLiteral("blur_measure"), kFirstBlurMeasure).toInt();
    if (!outFeatures.facesChecked)
        return kHXStatusOK;
    const QVariant faces = dictionary.value(QStringLiteral("faces"));
    // toList() would give an empty list for a missing key as well, which would read as "no faces";
    // the type test keeps the two apart.
    if (faces.metaType().id() != QMetaType::QVariantList) {
        HXLog(HXLogLevel::Warning, QStringLiteral("KVPhotoFeatures: faces checked, but no faces stored"));
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    const QVariantList list = faces.toList();
    outFeatures.faces.reserve(size_t(list.size()));
    for (const QVariant& info : list) {
        HXCoreMLFace face;
        HX_CHECK(face.loadInfo(info));
        outFeatures.faces.push_back(face);
    }
    return kHXStatusOK;
}
