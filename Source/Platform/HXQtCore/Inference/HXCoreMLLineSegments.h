#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Straight line segments of a grey image, for the auto level: the line-support regions of the
// image as OpenCV's line segment detector finds them (2 x 2 gradients; neighbouring pixels whose
// level line points the same way within 22.5 degrees, grown from the strongest gradients down;
// a region that does not fill its thin rectangle grown again with the tolerance its seed's
// neighbourhood needs, then cut down around its seed), each kept when it is long enough, its
// direction the principal axis of its pixels weighted by their gradient. Unlike that detector it
// skips regions that cannot be long (weak seeds, short regions) before measuring them and makes
// no statistical test of each (every segment long enough for the auto level passes it): several
// times faster on the same segments. One thread per call.
struct HXCoreMLLineSegment {
    cv::Point2f from, to;   // pixels; from is the end nearer the origin along the segment's axis
    float width = 0.0f;     // of the region across the segment, pixels
};

// inImage: 8-bit, one channel. Segments shorter than inMinLength pixels are left out.
std::vector<HXCoreMLLineSegment> HXCoreMLDetectLineSegments(const cv::Mat& inImage, double inMinLength);
