#pragma once

#include "HXCore/CBaseCore.h"
#include "HXCore/HXImage.h"

#include <QSize>
#include <QString>

// What a stack image is made under: the identifier the image is known by.
struct HXCoreStackCreateImageParams {
    QString identifier;
};

// The outcome of making a stack image: its identifier and the pixels it was made from.
// Reference counted; holds its own reference on the pixels.
class HXCoreStackImageResult : public CBaseCore {
public:
    HXCoreStackImageResult(const QString& inIdentifier, HXImageRef inImage)
        : mIdentifier(inIdentifier), mImage(inImage)
    {
        HXImageRetain(mImage);
    }
    ~HXCoreStackImageResult() override { HXImageRelease(mImage); }
    HXCoreStackImageResult(const HXCoreStackImageResult&) = delete;
    HXCoreStackImageResult& operator=(const HXCoreStackImageResult&) = delete;

    const QString& identifier() const { return mIdentifier; }
    QSize size() const { return HXImageGetBounds(mImage).size(); }

private:
    const QString mIdentifier;
    const HXImageRef mImage;
};
