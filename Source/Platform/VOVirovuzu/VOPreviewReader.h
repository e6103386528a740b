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
    // 1016 for a missing file, 1066 for a file no reader can decode (both logged).
    static int read(const HXQtPath& inPath, const QSize& inTargetSize, Result* outResult,
                    bool inAllowEmbedded = true);

    // The size of inSize fitted into inBox, keeping the aspect ratio; inSize itself when it
    // already fits. Never empty for a non-empty inSize.
    static QSize fitSize(const QSize& inSize, const QSize& inBox);
};
