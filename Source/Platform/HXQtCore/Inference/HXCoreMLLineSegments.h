#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Straight line segments of a grey image, for the auto level: the line-support regions of the
// image (neighbouring pixels whose gradient points the same way within kAngleTolerance, grown from
// the strongest gradients down, as a line segment detector grows them), each kept when it is long
// enough and fills the thin rectangle around it, its direction the principal axis of its pixels
// weighted by their gradient. The same regions as OpenCV's line segment detector, without its
// statistical validation and refinement, which cost several times the whole analysis and which
// the auto level's own length and contrast thresholds make up for. One thread per call.
struct HXCoreMLLineSegment {
    cv::Point2f from, to;   // pixels; from is the end nearer the origin along the segment's axis
    float width = 0.0f;     // of the region across the segment, pixels
};

// inImage: 8-bit, one channel. Segments shorter than inMinLength pixels are left out, and so are
// pixels whose edge leans more than inMaxLean degrees (45: none) from both axes, which keeps
// diagonal texture out of the work.
std::vector<HXCoreMLLineSegment> HXCoreMLDetectLineSegments(const cv::Mat& inImage, double inMinLength,
                                                             double inMaxLean = 45.0);
