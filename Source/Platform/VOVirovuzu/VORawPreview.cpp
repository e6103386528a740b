#include "VORawPreview.h"

#include <QTransform>

#include <libraw/libraw.h>

#include <memory>

namespace {

// LibRaw's flip code to the rotation that makes the image upright.
QImage applyFlip(const QImage& inImage, int inFlip)
{
    switch (inFlip) {
    case 3: return inImage.transformed(QTransform().rotate(180));
    case 5: return inImage.transformed(QTransform().rotate(-90));
    case 6: return inImage.transformed(QTransform().rotate(90));
    default: return inImage;
    }
}

} // namespace

VORawPreview::Outcome VORawPreview::read(const QString& inPath, QImage* outImage)
{
    *outImage = QImage();
    // The decoder is large: keep it off the stack of pool threads.
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    if (raw->open_file(inPath.toLocal8Bit().constData()) != LIBRAW_SUCCESS)
        return Outcome::NotRaw;
    if (raw->unpack_thumb() != LIBRAW_SUCCESS)
        return Outcome::NoPreview;
    int error = LIBRAW_SUCCESS;
    libraw_processed_image_t* thumb = raw->dcraw_make_mem_thumb(&error);
    if (!thumb)
        return Outcome::NoPreview;
    QImage image;
    if (thumb->type == LIBRAW_IMAGE_JPEG) {
        image = QImage::fromData(thumb->data, int(thumb->data_size), "JPEG");
    } else if (thumb->type == LIBRAW_IMAGE_BITMAP && thumb->colors == 3 && thumb->bits == 8) {
        const QImage view(thumb->data, thumb->width, thumb->height, int(thumb->width) * 3, QImage::Format_RGB888);
        image = view.copy();   // the view points into LibRaw's buffer, freed below
    }
    LibRaw::dcraw_clear_mem(thumb);
    if (image.isNull())
        return Outcome::NoPreview;
    *outImage = applyFlip(image, raw->imgdata.sizes.flip);
    return Outcome::Image;
}
