#pragma once

#include "HXQtCore/HXQtPath.h"

#include <QImage>
#include <QSize>

// Reads a small image of a photo file cheaply: the best embedded preview (through exiv2) when
// the file carries one large enough, else a decode at reduced scale (JPEG through libjpeg's
// DCT scaling, never a full-size decode followed by a shrink). Any thread; no shared state.
class VOPreviewReader {
public:
    enum class Source { None, EmbeddedPreview, ScaledDecode };

    struct Result {
        QImage image;
        Source source = Source::None;
        QSize fileSize;   // pixel size of the full image when the decoder reports it
    };

    // An image large enough to fill inTargetSize after a fit that keeps the aspect ratio
    // (smaller only when the photo itself is), so that callers scale it down, never up.
    // With inAllowEmbedded false the embedded previews are not consulted.
    // 1016 for a missing file, 1066 for a file no reader can decode, 1082 for one whose header
    // claims more pixels than VOPixelBudget allows (all logged).
    static int read(const HXQtPath& inPath, const QSize& inTargetSize, Result* outResult,
                    bool inAllowEmbedded = true);

    // Only what the file embeds, for callers that must not decode the full image: exiv2's
    // previews (JPEG, TIFF and the RAW formats it knows), else the thumbnail LibRaw finds in a
    // RAW file. Picks the smallest preview whose shorter side reaches the target's shorter side,
    // else the largest; scales it down until its shorter side is the target's (never up; an
    // empty target keeps the preview's size) and turns it upright by the file's orientation.
    // 0 with a null image when the file is readable but embeds no preview; 1016 for a missing
    // file, 1066 for a file neither reader can read, 1082 for a file over VOPixelBudget (all
    // logged); an embedded preview over the budget counts as none.
    static int readEmbedded(const HXQtPath& inPath, const QSize& inTargetSize, Result* outResult);

    // The size of inSize fitted into inBox, keeping the aspect ratio; inSize itself when it
    // already fits. Never empty for a non-empty inSize.
    static QSize fitSize(const QSize& inSize, const QSize& inBox);
};
