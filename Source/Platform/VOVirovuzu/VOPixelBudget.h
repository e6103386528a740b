#pragma once

#include <QSize>
#include <QString>

// The largest image any reader here decodes, judged from the file's header before a pixel is
// allocated: a header may claim any size (a few hundred bytes of PNG can announce 30000 by
// 30000 pixels), and a decoder trusts it. The limits are the host's own for the photos it takes
// into a catalog (65,000 pixels on a side, 512 megapixels), so no photo it holds is refused.
namespace VOPixelBudget {

constexpr int kMaxSide = 65000;
constexpr qint64 kMaxPixels = 512LL * 1000 * 1000;

// Whether an image of inSize may be decoded; an invalid size (a header that tells none) passes,
// for the decoder to refuse.
bool allows(const QSize& inSize);
// 0, or kHXStatusTooLarge (logged with the path and the claimed size) when inSize is over the
// budget.
int check(const QSize& inSize, const QString& inPath);
// check on the size the header of the file (read by Qt's image readers) claims.
int checkFile(const QString& inPath);

} // namespace VOPixelBudget
