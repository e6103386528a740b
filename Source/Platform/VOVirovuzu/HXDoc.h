#pragma once

#include "HXCore/HXImage.h"

#include <QImage>
#include <QString>

// An opened photo file: the composite of its pixels as the image layer decoded them, what the
// file is made of, and the embedded preview when one was asked for. Reference counted (atomic,
// any thread); a new document holds one reference for its creator. Never changes once made.

struct __HXDoc;
using HXDocRef = __HXDoc*;

enum class HXDocColorMode {
    Unknown,     // not decoded (a document of previews only)
    RGB,
    Grayscale,   // one channel, with or without alpha
    Other        // a channel layout or sample type the image layer does not handle
};

// Parts of a file that its composite leaves out.
enum HXDocElement : unsigned {
    kHXDocElementAlphaChannel = 1u << 0,   // the composite is flattened over white
    kHXDocElementExtraPages = 1u << 1,     // only the first page (layer) is in the composite
};

// What a decode found, to make a document from.
struct HXDocContents {
    QString path;
    QImage image;                     // 8- or 16-bit RGB; null unless the colour mode is RGB
    HXDocColorMode colorMode = HXDocColorMode::Unknown;
    int bitsPerChannel = 0;           // of the file's samples: 8, 16, 32 ...; 0 when unknown
    unsigned unsupportedElements = 0; // HXDocElement bits
    QImage preview;                   // the best embedded preview; null when none was read
};

// A new document (one reference) over the contents.
HXDocRef HXDocCreate(const HXDocContents& inContents);
// Both accept null.
void HXDocRetain(HXDocRef inDoc);
void HXDocRelease(HXDocRef inDoc);
int HXDocGetRetainCount(HXDocRef inDoc);

// Borrowed; empty contents for null.
const HXDocContents& HXDocGetContents(HXDocRef inDoc);
// The composite as an image handle (borrowed: retain it to keep it); null when there is none.
HXImageRef HXDocGetImage(HXDocRef inDoc);
// The best embedded preview (borrowed); null when the document has none.
HXImageRef HXDocGetBestPreview(HXDocRef inDoc);
