#pragma once

#include "HXDoc.h"

#include "HXCore/HXProgress.h"

#include <QString>

// Decodes a whole photo file for a document: camera RAW files through LibRaw (16-bit sRGB),
// everything else through OpenCV exactly as stored (8 or 16 bits per channel, grey, colour,
// alpha, pages). The composite is made only for RGB files; the colour mode, sample size and
// the parts the composite leaves out are reported either way, so the caller decides what it
// accepts. Any thread; each call has its own decoders.
class VODocReader {
public:
    struct Options {
        bool applyOrientation = true;       // turn the image upright by the file's orientation
        bool useCameraWhiteBalance = true;  // RAW: the white balance the camera recorded
        bool halfSize = false;              // decode at half the width and height
    };

    // 0 with outContents filled (also for a colour mode without composite); kHXStatusNotFound
    // for a missing file, kHXStatusUnreadable for a file no decoder reads, kHXStatusTooLarge for
    // one whose header claims more pixels than VOPixelBudget allows, kHXStatusOpenCVFailure
    // when OpenCV throws, kHXStatusCancelled once inProgress (may be null) is cancelled (a RAW
    // decode stops at LibRaw's next progress report). Failures are logged.
    static int read(const QString& inPath, const Options& inOptions, HXProgressRef inProgress,
                    HXDocContents* outContents);
};
