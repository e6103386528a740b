#include "HXCoreMLLineSegments.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A pixel takes part when its gradient (grey levels per pixel) is at least kMinGradient: below
// it, 8-bit quantisation alone can turn the gradient's direction by kAngleTolerance.
constexpr float kMinGradient = 5.2f;
// Regions are grown only from pixels of half as much again or more: one grown from a weaker pixel is
// never long and contrasted enough to count, and skipping them saves most of the work on texture.
constexpr int kSeedMagnitude = int(4 * 1.5 * kMinGradient);   // in the cells' quarter steps
constexpr double kAngleTolerance = 22.5;   // degrees
// A region is a segment when its pixels fill kMinDensity of its rectangle; one that does not (an
// arc, a corner) is cut down around its seed, by kRadiusShrink at a time.
constexpr double kMinDensity = 0.7;
constexpr double kRadiusShrink = 0.75;

enum PixelState : uint8_t { kNone = 0, kFree = 1, kTaken = 2 };

struct Rectangle {
    double cx = 0.0, cy = 0.0;     // centre of the region's weight
    double dx = 1.0, dy = 0.0;     // axis
    double low = 0.0, high = 0.0;  // along the axis from the centre
    double left = 0.0, right = 0.0;   // across
    double length() const { return high - low; }
    double width() const { return std::max(1.0, right - left); }
};

// The rectangle of a region's pixels: the principal axis of their positions weighted by gradient,
// turned to agree with the region's direction (inDirX, inDirY).
template <typename Cells>
Rectangle rectangleOf(const std::vector<int>& inPixels, const Cells& inCells, int inWidth, double inDirX, double inDirY)
{
    Rectangle r;
    double sum = 0.0;
    for (int p : inPixels) {
        const double w = inCells[size_t(p)].magnitude;
        r.cx += w * (p % inWidth);
        r.cy += w * (p / inWidth);
        sum += w;
    }
    r.cx /= sum;
    r.cy /= sum;
    double xx = 0.0, yy = 0.0, xy = 0.0;
    for (int p : inPixels) {
        const double w = inCells[size_t(p)].magnitude;
        const double x = p % inWidth - r.cx, y = p / inWidth - r.cy;
        xx += w * x * x;
        yy += w * y * y;
        xy += w * x * y;
    }
    // The axis of the largest spread.
    double theta = 0.5 * std::atan2(2.0 * xy, xx - yy);
    if (std::cos(theta) * inDirX + std::sin(theta) * inDirY < 0.0)
        theta += kPi;
    r.dx = std::cos(theta);
    r.dy = std::sin(theta);
    r.low = r.left = 1e300;
    r.high = r.right = -1e300;
    for (int p : inPixels) {
        const double x = p % inWidth - r.cx, y = p / inWidth - r.cy;
        const double along = x * r.dx + y * r.dy;
        const double across = -x * r.dy + y * r.dx;
        r.low = std::min(r.low, along);
        r.high = std::max(r.high, along);
        r.left = std::min(r.left, across);
        r.right = std::max(r.right, across);
    }
    return r;
}

// A component of a unit vector times 127 (-127..127), rounded without a branch or a library
// call per pixel: shifted positive, where truncation rounds down.
inline int8_t roundedComponent(float inValue)
{
    return int8_t(int(inValue + 128.5f) - 128);
}

double densityOf(const std::vector<int>& inPixels, const Rectangle& inRect)
{
    return double(inPixels.size()) / (inRect.length() * inRect.width());
}

} // namespace

std::vector<HXCoreMLLineSegment> HXCoreMLDetectLineSegments(const cv::Mat& inImage, double inMinLength)
{
    std::vector<HXCoreMLLineSegment> segments;
    if (inImage.empty() || inImage.type() != CV_8UC1 || inImage.cols < 3 || inImage.rows < 3)
        return segments;
    const int width = inImage.cols, height = inImage.rows;
    // Per pixel, packed so that region growing stays in the cache: the direction of the level
    // line through it as a unit vector times 127 (the gradient turned a quarter, so that a
    // dark-to-light and a light-to-dark edge of one line stay apart), whether it takes part, and
    // its gradient (the sums below are eight times it in grey levels per pixel).
    struct Cell {
        int8_t dx = 0, dy = 0;
        uint8_t state = kNone;
        uint8_t magnitude = 0;   // quarter grey levels per pixel, up to 255 (edges that strong weigh alike)
    };
    const size_t count = size_t(width) * size_t(height);
    std::vector<Cell> cells(count);
    // One bin per magnitude.
    std::vector<int> binCounts(256, 0);
    // The gradient over the 2 x 2 block below and right of each pixel (the finest there is: a
    // wider kernel smears neighbouring edges into one region), times 8 to keep Sobel's scale.
    // Without a branch per pixel, so that the compiler can do several at a time.
    const float threshold2 = kMinGradient * kMinGradient;
    for (int y = 1; y < height - 1; ++y) {
        const uchar* top = inImage.ptr<uchar>(y);
        const uchar* bottom = inImage.ptr<uchar>(y + 1);
        Cell* row = cells.data() + size_t(y) * size_t(width);
        for (int x = 1; x < width - 1; ++x) {
            const int gx = 4 * ((top[x + 1] + bottom[x + 1]) - (top[x] + bottom[x]));
            const int gy = 4 * ((bottom[x] + bottom[x + 1]) - (top[x] + top[x + 1]));
            const float fx = gx * 0.125f, fy = gy * 0.125f;
            const float m2 = fx * fx + fy * fy;
            const float m = std::sqrt(m2);
            const float unit = 127.0f / std::max(m, 1e-3f);
            row[x].dx = roundedComponent(-fy * unit);
            row[x].dy = roundedComponent(fx * unit);
            row[x].state = m2 >= threshold2 ? kFree : kNone;
            row[x].magnitude = uint8_t(std::min(255.0f, 4.0f * m + 0.5f));
        }
    }
    for (const Cell& c : cells)
        binCounts[c.magnitude] += c.state == kFree && c.magnitude >= kSeedMagnitude ? 1 : 0;

    // Seeds from the strongest gradient down (a bucket order, as exact as the detector needs), none
    // weaker than kSeedMagnitude.
    std::vector<int> start(256, 0);
    for (int b = 255, at = 0; b >= 0; --b) {
        start[size_t(b)] = at;
        at += binCounts[size_t(b)];
    }
    std::vector<int> order(size_t(start[0] + binCounts[0]));
    if (order.empty())
        return segments;
    for (size_t p = 0; p < count; ++p)
        if (cells[p].state == kFree && cells[p].magnitude >= kSeedMagnitude)
            order[size_t(start[cells[p].magnitude]++)] = int(p);

    const double minPixels = inMinLength;
    const float cosTolerance = float(127.0 * std::cos(kAngleTolerance * kPi / 180.0));
    std::vector<int> region;
    region.reserve(4096);
    float meanX = 0.0f, meanY = 0.0f;
    // Grows the region of the seed: neighbours whose direction lies within the tolerance (its
    // cosine times 127) of the region's mean direction.
    auto grow = [&](int inSeed, float inCosTolerance) {
        region.clear();
        region.push_back(inSeed);
        cells[size_t(inSeed)].state = kTaken;
        // (Against the sum of the directions, the tolerance scaled by its length: no division.)
        float sumX = cells[size_t(inSeed)].dx, sumY = cells[size_t(inSeed)].dy;
        float limit = inCosTolerance * std::sqrt(sumX * sumX + sumY * sumY);
        for (size_t i = 0; i < region.size(); ++i) {
            const int p = region[i];
            for (const int q : {p - width - 1, p - width, p - width + 1, p - 1, p + 1, p + width - 1, p + width, p + width + 1}) {
                Cell& c = cells[size_t(q)];
                if (c.state != kFree || c.dx * sumX + c.dy * sumY < limit)
                    continue;
                c.state = kTaken;
                region.push_back(q);
                sumX += c.dx;
                sumY += c.dy;
                limit = inCosTolerance * std::sqrt(sumX * sumX + sumY * sumY);
            }
        }
        const float norm = std::sqrt(sumX * sumX + sumY * sumY);
        meanX = sumX / norm;
        meanY = sumY / norm;
    };
    auto release = [&](int inPixel) { cells[size_t(inPixel)].state = kFree; };
    for (int seed : order) {
        if (cells[size_t(seed)].state != kFree)
            continue;
        grow(seed, cosTolerance);
        if (double(region.size()) < minPixels)
            continue;
        Rectangle rect = rectangleOf(region, cells, width, meanX, meanY);
        const double sx = seed % width, sy = seed / width;
        if (densityOf(region, rect) < kMinDensity) {
            // A line beside texture or another edge: grow it again with the tolerance that the
            // directions near the seed need (twice the spread of their deviations from the
            // seed's), as OpenCV's detector refines it.
            const double near2 = rect.width() * rect.width();
            const double seedX = cells[size_t(seed)].dx, seedY = cells[size_t(seed)].dy;
            double sum = 0.0, sum2 = 0.0;
            int nearCount = 0;
            for (int p : region) {
                const double x = p % width - sx, y = p / width - sy;
                if (x * x + y * y > near2)
                    continue;
                const double px = cells[size_t(p)].dx, py = cells[size_t(p)].dy;
                const double a = std::atan2(seedX * py - seedY * px, seedX * px + seedY * py);
                sum += a;
                sum2 += a * a;
                ++nearCount;
            }
            const double meanDeviation = nearCount > 0 ? sum / nearCount : 0.0;
            const double tolerance =
                nearCount > 0 ? 2.0 * std::sqrt(std::max(0.0, sum2 / nearCount - meanDeviation * meanDeviation)) : 0.0;
            for (int p : region)
                release(p);
            grow(seed, float(127.0 * std::cos(std::min(tolerance, 0.5 * kPi))));
            if (double(region.size()) < minPixels)
                continue;
            rect = rectangleOf(region, cells, width, meanX, meanY);
        }
        // An arc or a corner: keep the straight part around the seed, from its farther end in.
        const double mid = 0.5 * (rect.left + rect.right);
        double radius2 = 0.0;
        for (const double t : {rect.low, rect.high}) {
            const double ex = rect.cx + t * rect.dx - mid * rect.dy - sx, ey = rect.cy + t * rect.dy + mid * rect.dx - sy;
            radius2 = std::max(radius2, ex * ex + ey * ey);
        }
        while (densityOf(region, rect) < kMinDensity && double(region.size()) >= minPixels) {
            radius2 *= kRadiusShrink * kRadiusShrink;
            region.erase(std::remove_if(region.begin(), region.end(),
                                        [&](int p) {
                                            const double x = p % width - sx, y = p / width - sy;
                                            if (x * x + y * y <= radius2)
                                                return false;
                                            release(p);
                                            return true;
                                        }),
                         region.end());
            if (double(region.size()) < minPixels)
                break;
            rect = rectangleOf(region, cells, width, meanX, meanY);
        }
        if (double(region.size()) < minPixels || densityOf(region, rect) < kMinDensity || rect.length() < inMinLength)
            continue;
        const double across = 0.5 * (rect.left + rect.right);
        const double ox = rect.cx - across * rect.dy, oy = rect.cy + across * rect.dx;
        HXCoreMLLineSegment s;
        s.from = cv::Point2f(float(ox + rect.low * rect.dx), float(oy + rect.low * rect.dy));
        s.to = cv::Point2f(float(ox + rect.high * rect.dx), float(oy + rect.high * rect.dy));
        s.width = float(rect.width());
        segments.push_back(s);
    }
    return segments;
}
