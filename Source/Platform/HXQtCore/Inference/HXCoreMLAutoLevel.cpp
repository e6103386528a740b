#include "HXCoreMLAutoLevel.h"

#include "HXCoreMLForEachImage.h"
#include "HXCoreMLLineSegments.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Graphics/HXCoreImageMat.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegrees = 180.0 / kPi;

// Lines: the straight segments that OpenCV's line segment detector finds on the analysed image
// (blurred a little, its grey levels stretched), at least kMinSegmentLength long sides long and
// with a mean grey step of kMinSegmentContrast across them (full weight from kFullContrast).
constexpr double kBlurSigma = 1.0;           // in pixels of the analysed image
constexpr double kMaxStretch = 4.0;
constexpr double kMinSegmentLength = 0.06;   // long sides
constexpr double kMinSegmentContrast = 12.0; // 0..255
constexpr double kFullContrast = 40.0;
constexpr double kBorderMargin = 0.01;       // long sides

// Families: lines within kMaxTilt of the horizontal, and within kMaxVerticalLean of the vertical
// (verticals at the frame's sides lean further when the camera looks up or down). A family's
// tilt is that of the lines within kInlierDegrees of its peak, or of its vanishing point.
constexpr double kMaxTilt = 15.0;
constexpr double kMaxVerticalLean = 25.0;
constexpr double kSmoothDegrees = 0.4;
constexpr double kInlierDegrees = 0.75;
constexpr double kCentralReach = 0.5;   // long sides from the centre line at which a vertical counts half
constexpr double kMaxConvergence = 0.4;   // k of the starting grid: a vanishing point 2.5 long sides away
constexpr double kConvergencePrior = 0.01;
constexpr int kFitRounds = 10;
constexpr double kMaxFanConvergence = 2.0;   // receding horizontals: a vanishing point half a long side away
constexpr double kMinFanConvergence = 0.15;
constexpr double kFanGain = 1.5;
constexpr double kFanConvergencePrior = 0.0005;
constexpr double kFanBand = 2.0;   // degrees about the fan's lines that belong to it

// Sure: a family's inliers weigh at least kMinLineMass (the sum of weight times length: long lines
// count far more than short ones), at least kMinShare of all lines' weight and kMinConcentration
// of the family's, and are either spread over kMinSpread across them or hold one line of
// kLongLine (a horizon); tilts beyond kTrustedTilt need more (tiltDoubt), and more than one
// line: a single long line at such a tilt is a stem, a branch or a wire far more often than a
// horizon. When both families are sure they agree within kAgreeDegrees (the tilt is then their
// mean by mass: where both read it, the verticals' vanishing point is as direct a sign as the
// horizontals, which lean a little wherever they recede), or the one that outweighs the other
// kDominance times (horizontals counted kHorizontalPreference times: a horizon or a frontal line
// shows the tilt directly, verticals only through their vanishing point) decides; otherwise
// nothing is sure.
constexpr double kMinLineMass = 0.07;
constexpr double kMinShare = 0.05;
constexpr double kMinConcentration = 0.25;
// The verticals' family takes in every line within the lean, and those at the frame's sides that
// lean more than the vanishing point allows are no sign of a wrong tilt: their inliers need a
// smaller part of it.
constexpr double kMinVerticalConcentration = 0.2;
// A horizon across much of the frame (its longest inlier kLongHorizon) stands out from the other
// lines near the horizontal that the scene around it has, ripples, reeds and roofs: it needs
// kMinLongHorizonConcentration of the family.
constexpr double kLongHorizon = 0.4;
constexpr double kMinLongHorizonConcentration = 0.15;
constexpr double kMinSpread = 0.05;
constexpr double kLongLine = 0.3;
constexpr double kTrustedTilt = 6.0;
constexpr double kTiltEvidenceScale = 3.0;
constexpr double kAgreeDegrees = 1.0;
// Weaker evidence is enough where both families show it: each family's inliers weigh at least
// kMinAgreeingMass and hold kMinAgreeingConcentration of its lines (fewer are no reading), together
// kMinAgreedMass, and their tilts lie within kWeakAgreeDegrees.
constexpr double kWeakAgreeDegrees = 1.25;
constexpr double kMinAgreeingMass = 0.02;
constexpr double kMinAgreedMass = 0.06;
constexpr double kMinAgreeingConcentration = 0.1;
constexpr double kHorizontalPreference = 2.0;
constexpr double kDominance = 2.0;

struct Segment {
    double tilt;     // degrees from its axis, positive turning clockwise on the screen
    double length;   // long sides
    double weight;   // length times contrast share
    double x, y;     // midpoint, centred, in long sides, y down
    bool vertical;
};

// The image at kAnalysisSize on its long side, smaller ones enlarged too, so that lengths, blur and
// the line detector's thresholds mean the same for every photo.
cv::Mat analysisImage(const cv::Mat& inGray)
{
    cv::Mat blurred;
    const int longSide = std::max(inGray.cols, inGray.rows);
    const double scale = double(HXCoreMLAutoLevel::kAnalysisSize) / longSide;
    if (scale < 1.0) {
        // Blurring at full size and then sampling linearly costs a fraction of an area resize
        // and gives the same blurred image at the analysed size.
        cv::Mat full;
        cv::GaussianBlur(inGray, full, cv::Size(0, 0), kBlurSigma / scale);
        cv::resize(full, blurred, cv::Size(), scale, scale, cv::INTER_LINEAR);
    } else {
        cv::Mat enlarged;
        if (scale > 1.0)
            cv::resize(inGray, enlarged, cv::Size(), scale, scale, cv::INTER_LINEAR);
        else
            enlarged = inGray;
        cv::GaussianBlur(enlarged, blurred, cv::Size(0, 0), kBlurSigma);
    }
    // A misty horizon or a dim room still has its lines: stretch the grey levels between the
    // 1st and 99th percentiles over the full range, by at most kMaxStretch.
    int histogram[256] = {};
    for (int y = 0; y < blurred.rows; ++y) {
        const uchar* row = blurred.ptr<uchar>(y);
        for (int x = 0; x < blurred.cols; ++x)
            ++histogram[row[x]];
    }
    const long total = long(blurred.rows) * blurred.cols;
    int low = 0, high = 255;
    for (long below = 0; low < 255 && below + histogram[low] < total / 100; ++low)
        below += histogram[low];
    for (long above = 0; high > 0 && above + histogram[high] < total / 100; --high)
        above += histogram[high];
    if (high > low) {
        const double gain = std::min(kMaxStretch, 255.0 / (high - low));
        const double mid = 0.5 * (high + low);
        blurred.convertTo(blurred, CV_8U, gain, 127.5 - gain * mid);
    }
    return blurred;
}

// Mean absolute grey step across the segment, sampled a few pixels either side along its length.
double contrastAcross(const cv::Mat& inImage, const cv::Vec4f& inLine)
{
    const double dx = inLine[2] - inLine[0], dy = inLine[3] - inLine[1];
    const double length = std::hypot(dx, dy);
    if (length <= 0.0)
        return 0.0;
    const double nx = -dy / length * 2.5, ny = dx / length * 2.5;
    const int samples = std::max(4, int(length / 4.0));
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < samples; ++i) {
        const double t = (i + 0.5) / samples;
        const double x = inLine[0] + t * dx, y = inLine[1] + t * dy;
        const int ax = int(std::lround(x + nx)), ay = int(std::lround(y + ny));
        const int bx = int(std::lround(x - nx)), by = int(std::lround(y - ny));
        if (ax < 0 || ay < 0 || bx < 0 || by < 0 || ax >= inImage.cols || bx >= inImage.cols || ay >= inImage.rows
            || by >= inImage.rows)
            continue;
        sum += std::abs(double(inImage.at<uchar>(ay, ax)) - double(inImage.at<uchar>(by, bx)));
        ++count;
    }
    return count ? sum / count : 0.0;
}

std::vector<Segment> segmentsOf(const cv::Mat& inImage)
{
    const double longSide = std::max(inImage.cols, inImage.rows);
    std::vector<Segment> segments;
    for (const HXCoreMLLineSegment& found : HXCoreMLDetectLineSegments(inImage, kMinSegmentLength * longSide)) {
        const cv::Vec4f line(found.from.x, found.from.y, found.to.x, found.to.y);
        // Along the frame's own edge (a border, a letterbox, a scanner's margin): nothing of the
        // scene's level.
        const double margin = kBorderMargin * longSide;
        auto near = [margin](double inA, double inB, double inEdge) {
            return std::abs(inA - inEdge) <= margin && std::abs(inB - inEdge) <= margin;
        };
        if (near(line[1], line[3], 0.0) || near(line[1], line[3], inImage.rows - 1.0) || near(line[0], line[2], 0.0)
            || near(line[0], line[2], inImage.cols - 1.0))
            continue;
        double dx = line[2] - line[0], dy = line[3] - line[1];
        const double length = std::hypot(dx, dy) / longSide;
        if (length < kMinSegmentLength)
            continue;
        const double contrast = contrastAcross(inImage, line);
        if (contrast < kMinSegmentContrast)
            continue;
        Segment s;
        s.vertical = std::abs(dy) > std::abs(dx);
        if (s.vertical) {
            if (dy < 0) {
                dx = -dx;
                dy = -dy;
            }
            s.tilt = std::atan2(-dx, dy) * kDegrees;
        } else {
            if (dx < 0) {
                dx = -dx;
                dy = -dy;
            }
            s.tilt = std::atan2(dy, dx) * kDegrees;
        }
        s.length = length;
        s.weight = length * std::min(1.0, contrast / kFullContrast);
        s.x = (0.5 * (line[0] + line[2]) - 0.5 * inImage.cols) / longSide;
        s.y = (0.5 * (line[1] + line[3]) - 0.5 * inImage.rows) / longSide;
        segments.push_back(s);
    }
    return segments;
}

// What a family of lines says: its tilt and how sure that is, all from its inliers.
struct Family {
    bool found = false;
    double tilt = 0.0;            // degrees, positive turning clockwise on the screen
    double mass = 0.0;            // sum of weight times length
    double share = 0.0;           // of all segments' weight
    double concentration = 0.0;   // of the family's weight
    double longest = 0.0;         // long sides
    double spread = 0.0;          // weighted deviation of their places across them, long sides
};

// Accumulates a family's inliers.
struct Inliers {
    double weight = 0.0, mass = 0.0, longest = 0.0, across = 0.0, across2 = 0.0;
    void add(const Segment& inSegment, double inAcross)
    {
        weight += inSegment.weight;
        mass += inSegment.weight * inSegment.length;
        longest = std::max(longest, inSegment.length);
        across += inSegment.weight * inAcross;
        across2 += inSegment.weight * inAcross * inAcross;
    }
    Family family(double inTilt, double inTotal, double inFamilyWeight) const
    {
        Family f;
        f.found = weight > 0.0;
        f.tilt = inTilt;
        f.mass = mass;
        f.share = inTotal > 0.0 ? weight / inTotal : 0.0;
        f.concentration = inFamilyWeight > 0.0 ? weight / inFamilyWeight : 0.0;
        f.longest = longest;
        const double mean = weight > 0.0 ? across / weight : 0.0;
        f.spread = weight > 0.0 ? std::sqrt(std::max(0.0, across2 / weight - mean * mean)) : 0.0;
        return f;
    }
};

// The densest tilt of the segments within kMaxTilt, on a 0.1-degree grid.
bool peakTilt(const std::vector<const Segment*>& inSegments, double* outTilt)
{
    double best = -1.0;
    double peak = 0.0;
    for (double t = -kMaxTilt; t <= kMaxTilt; t += 0.1) {
        double density = 0.0;
        for (const Segment* s : inSegments) {
            const double d = (s->tilt - t) / kSmoothDegrees;
            density += s->weight * std::exp(-0.5 * d * d);
        }
        if (density > best) {
            best = density;
            peak = t;
        }
    }
    if (best <= 0.0)
        return false;
    *outTilt = peak;
    return true;
}

// Horizontals: the densest tilt, refined to the length-weighted mean tilt of the lines around it
// (a long line's direction is the surer). Receding horizontals spread over many tilts and so
// leave the peak a small part of the family.
Family horizontalFamily(const std::vector<Segment>& inSegments, double inTotal,
                        const std::vector<const Segment*>& inLeftOut = {})
{
    std::vector<const Segment*> candidates;
    double familyWeight = 0.0;
    for (const Segment& s : inSegments) {
        if (std::find(inLeftOut.begin(), inLeftOut.end(), &s) != inLeftOut.end())
            continue;
        if (!s.vertical && std::abs(s.tilt) <= kMaxVerticalLean)
            familyWeight += s.weight;
        if (!s.vertical && std::abs(s.tilt) <= kMaxTilt + kInlierDegrees)
            candidates.push_back(&s);
    }
    double tilt = 0.0;
    if (!peakTilt(candidates, &tilt))
        return Family();
    Inliers inliers;
    for (int round = 0; round < 4; ++round) {
        double sum = 0.0, angleWeight = 0.0;
        inliers = Inliers();
        for (const Segment* s : candidates) {
            if (std::abs(s->tilt - tilt) > kInlierDegrees)
                continue;
            inliers.add(*s, s->y);
            sum += s->weight * s->length * s->tilt;
            angleWeight += s->weight * s->length;
        }
        if (angleWeight <= 0.0)
            return Family();
        tilt = sum / angleWeight;
    }
    return inliers.family(tilt, inTotal, familyWeight);
}

// Verticals converge towards a vanishing point when the camera looks up or down; the line from
// the frame's centre to that point is plumb when the camera is level. Model: a vertical through
// (x, y) points at the vanishing point at distance 1 / k from the centre in the direction tilt t:
// its tilt is atan2(sin t - k x, cos t + k y). Fitted by reweighted Gauss-Newton, with k drawn
// towards 0 (kConvergencePrior, against the spread of the verticals across the frame) so that a
// group of verticals at one side reads as parallel, and with the verticals near the centre line
// counting most: their tilt hardly depends on k.
Family convergingFamily(const std::vector<const Segment*>& candidates, double familyWeight, double inTotal,
                        double inMaxConvergence, double inConvergencePrior, double* outConvergence,
                        std::vector<const Segment*>* outInliers)
{
    if (candidates.empty())
        return Family();
    // Start from the best of a coarse grid of tilts and convergences: the one under which the
    // most weight lies within a degree of its prediction.
    // (OpenCV's fast arc tangent, good to a few hundredths of a degree, is plenty for the grid.)
    double t = 0.0, k0 = 0.0, bestScore = -1.0;
    for (double td = -kMaxTilt; td <= kMaxTilt; td += 0.5) {
        const double tr = td / kDegrees;
        const float st = float(std::sin(tr)), ct = float(std::cos(tr));
        for (double kk = -inMaxConvergence; kk <= inMaxConvergence + 1e-9; kk += 0.1 * inMaxConvergence) {
            double score = 0.0;
            for (const Segment* s : candidates) {
                const float u = st - float(kk * s->x), v = ct + float(kk * s->y);
                if (v <= 0.0f)
                    continue;
                float predicted = cv::fastAtan2(u, v);
                if (predicted > 180.0f)
                    predicted -= 360.0f;
                const double r = std::abs(s->tilt - predicted);
                if (r < 1.0)
                    score += s->weight * (1.0 - r);
            }
            // Convergence needs support: a near tie goes to the smaller.
            score -= 0.5 * (kk / inMaxConvergence) * (kk / inMaxConvergence) * kMaxConvergence * kMaxConvergence;
            if (score > bestScore) {
                bestScore = score;
                t = tr;
                k0 = kk;
            }
        }
    }
    double k = k0;
    Inliers inliers;
    for (int round = 0; round < kFitRounds; ++round) {
        double a11 = 0, a12 = 0, a22 = 0, b1 = 0, b2 = 0;
        inliers = Inliers();
        double sw = 0.0;
        for (const Segment* s : candidates) {
            const double u = std::sin(t) - k * s->x, v = std::cos(t) + k * s->y;
            const double r = s->tilt / kDegrees - std::atan2(u, v);
            const double rd = std::abs(r) * kDegrees;
            // Tukey's weights, wide for the first rounds, then about the inliers only.
            const double scale = round < 3 ? 3.0 : kInlierDegrees * 1.5;
            if (rd > scale)
                continue;
            const double tukey = 1.0 - (rd / scale) * (rd / scale);
            const double central = 1.0 / (1.0 + (s->x / kCentralReach) * (s->x / kCentralReach));
            const double w = s->weight * s->length * tukey * tukey * central;
            if (rd <= kInlierDegrees)
                inliers.add(*s, s->x);
            // d predicted / d t and d / d k.
            const double n = u * u + v * v;
            const double dt = (std::cos(t) * v + std::sin(t) * u) / n;
            const double dk = (-s->x * v - s->y * u) / n;
            a11 += w * dt * dt;
            a12 += w * dt * dk;
            a22 += w * dk * dk;
            b1 += w * dt * r;
            b2 += w * dk * r;
            sw += w;
        }
        if (sw <= 0.0)
            return Family();
        a22 += inConvergencePrior * sw;
        b2 -= inConvergencePrior * sw * k;
        const double det = a11 * a22 - a12 * a12;
        if (det <= 0.0)
            break;
        const double stepT = (a22 * b1 - a12 * b2) / det;
        const double stepK = (a11 * b2 - a12 * b1) / det;
        t += stepT;
        k += stepK;
        if (std::abs(stepT) < 1e-6 && std::abs(stepK) < 1e-5)
            break;
    }
    *outConvergence = k;
    if (outInliers)
        for (const Segment* s : candidates) {
            const double r = s->tilt / kDegrees - std::atan2(std::sin(t) - k * s->x, std::cos(t) + k * s->y);
            if (std::abs(r) * kDegrees <= kFanBand)
                outInliers->push_back(s);
        }
    return inliers.family(t * kDegrees, inTotal, familyWeight);
}

Family verticalFamily(const std::vector<Segment>& inSegments, double inTotal)
{
    std::vector<const Segment*> candidates;
    double familyWeight = 0.0;
    for (const Segment& s : inSegments)
        if (s.vertical && std::abs(s.tilt) <= kMaxVerticalLean) {
            candidates.push_back(&s);
            familyWeight += s.weight;
        }
    double k = 0.0;
    return convergingFamily(candidates, familyWeight, inTotal, kMaxConvergence, kConvergencePrior, &k, nullptr);
}

// Horizontals that recede (shelves, rails, deck boards, road lines) meet at a point on the horizon
// to one side, and their tilts grow with their distance from it: parallel lines among them are no
// tilt. The lines, turned a quarter so that the verticals' model fits them, that meet closer
// than 1 / kMinFanConvergence long sides and outweigh the parallel peak kFanGain times: the
// horizontals to leave out of the peak.
std::vector<const Segment*> recedingHorizontals(const std::vector<Segment>& inSegments, const Family& inParallel)
{
    std::vector<Segment> turned;
    std::vector<const Segment*> origins;
    for (const Segment& s : inSegments)
        if (!s.vertical && std::abs(s.tilt) <= kMaxVerticalLean) {
            Segment t = s;
            t.vertical = true;
            t.x = -s.y;
            t.y = s.x;
            turned.push_back(t);
            origins.push_back(&s);
        }
    std::vector<const Segment*> candidates;
    for (const Segment& s : turned)
        candidates.push_back(&s);
    double k = 0.0;
    std::vector<const Segment*> fan;
    const Family f = convergingFamily(candidates, 1.0, 1.0, kMaxFanConvergence, kFanConvergencePrior, &k, &fan);
    std::vector<const Segment*> receding;
    if (!f.found || std::abs(k) < kMinFanConvergence || f.mass < kFanGain * inParallel.mass)
        return receding;
    for (const Segment* s : fan)
        receding.push_back(origins[size_t(s - turned.data())]);
    return receding;
}

// How much more evidence a tilt needs than a small one: cameras are seldom held more than a few
// degrees off, and a long diagonal (a stem, a branch) near the search's edge is no horizon.
double tiltDoubt(double inTilt)
{
    const double beyond = std::max(0.0, std::abs(inTilt) - kTrustedTilt) / kTiltEvidenceScale;
    return 1.0 + beyond * beyond;
}

// The photo's tilt from its horizontal and vertical lines; *outSure false (and 0) when the lines
// do not say it clearly.
double levelTilt(const cv::Mat& inGray, bool* outSure)
{
    *outSure = false;
    const cv::Mat image = analysisImage(inGray);
    const std::vector<Segment> segments = segmentsOf(image);
    double total = 0.0;
    for (const Segment& s : segments)
        total += s.weight;
    const Family parallel = horizontalFamily(segments, total);
    const std::vector<const Segment*> receding = recedingHorizontals(segments, parallel);
    const Family h = receding.empty() ? parallel : horizontalFamily(segments, total, receding);
    const Family v = verticalFamily(segments, total);
    auto sure = [](const Family& inFamily, double inMinConcentration) {
        return inFamily.found && std::abs(inFamily.tilt) <= kMaxTilt
               && inFamily.mass >= kMinLineMass * tiltDoubt(inFamily.tilt) && inFamily.share >= kMinShare
               && inFamily.concentration >= inMinConcentration
               && (inFamily.spread >= kMinSpread
                   || (inFamily.longest >= kLongLine && std::abs(inFamily.tilt) <= kTrustedTilt));
    };
    const bool hSure = sure(h, h.longest >= kLongHorizon ? kMinLongHorizonConcentration : kMinConcentration);
    const bool vSure = sure(v, kMinVerticalConcentration);
    auto agreed = [&h, &v] { return (h.mass * h.tilt + v.mass * v.tilt) / (h.mass + v.mass); };
    if (hSure && vSure) {
        if (std::abs(h.tilt - v.tilt) <= kAgreeDegrees) {
            *outSure = true;
            return agreed();
        }
        auto score = [](const Family& inFamily) {
            return inFamily.mass * inFamily.concentration / tiltDoubt(inFamily.tilt);
        };
        const double hScore = kHorizontalPreference * score(h);
        const double vScore = score(v);
        if (hScore >= kDominance * vScore) {
            *outSure = true;
            return h.tilt;
        }
        if (vScore >= kDominance * hScore) {
            *outSure = true;
            return v.tilt;
        }
        return 0.0;
    }
    if (!hSure && !vSure && h.found && v.found && std::abs(h.tilt - v.tilt) <= kWeakAgreeDegrees
        && std::abs(h.tilt) <= kTrustedTilt && std::abs(v.tilt) <= kTrustedTilt && h.mass >= kMinAgreeingMass
        && v.mass >= kMinAgreeingMass && h.mass + v.mass >= kMinAgreedMass
        && std::min(h.concentration, v.concentration) >= kMinAgreeingConcentration) {
        // Neither family alone, but the horizontals' peak and the verticals' vanishing point tell
        // the same tilt: two independent readings seldom agree by chance.
        *outSure = true;
        return agreed();
    }
    *outSure = hSure || vSure;
    return hSure ? h.tilt : vSure ? v.tilt : 0.0;
}

} // namespace

HXCoreMLAutoLevel::~HXCoreMLAutoLevel()
{
    for (const Input& input : mImages) {
        HXImageRelease(input.image);
        HXColorProfileRelease(input.profile);
    }
}

void HXCoreMLAutoLevel::addImage(HXImageRef inImage, HXColorProfileRef inProfile)
{
    HXImageRetain(inImage);
    HXColorProfileRetain(inProfile);
    mImages.append(Input{inImage, inProfile});
}

float HXCoreMLAutoLevel::angleForImage(int inIndex) const
{
    return inIndex >= 0 && inIndex < mAngles.size() ? mAngles[inIndex] : 0.0f;
}

float HXCoreMLAutoLevel::levelAngle(const QImage& inImage)
{
    const cv::Mat gray = HXCoreImageMat::gray(inImage);
    if (gray.empty())
        return 0.0f;
    bool sure = false;
    const double tilt = levelTilt(gray, &sure);
    if (!sure || std::abs(tilt) > kMaxTilt)
        return 0.0f;
    // Turning by minus the tilt straightens the lines.
    return float(-tilt);
}

int HXCoreMLAutoLevel::evaluate(const HXCoreMLModelInfo& inModel, HXProgressRef inProgress)
{
    // Written by index from several threads: a plain vector, which never copies behind the scenes.
    std::vector<float> angles(size_t(mImages.size()), 0.0f);
    HX_CHECK(HXCoreMLForEachImage(
        int(mImages.size()), inModel.threadCount, inProgress, "HXCoreMLAutoLevel",
        [this](int inIndex) { return mImages.at(inIndex).image; },
        [&angles](int inIndex, const QImage& inPixels) { angles[size_t(inIndex)] = levelAngle(inPixels); }));
    mAngles = QVector<float>(angles.begin(), angles.end());
    return kHXStatusOK;
}
