#pragma once

#include <QImage>
#include <QString>

// The thumbnail that a camera RAW file carries, read through LibRaw: for RAW formats whose
// previews exiv2 does not find. Any thread (each call has its own decoder).
class VORawPreview {
public:
    enum class Outcome {
        Image,        // outImage holds the thumbnail, upright
        NoPreview,    // a RAW file LibRaw reads, without a usable thumbnail
        NotRaw        // LibRaw cannot read the file (not RAW, or damaged)
    };

    static Outcome read(const QString& inPath, QImage* outImage);
};
