#pragma once

class HXCorePixelJob;

// Renders pixel jobs: the image's pixels, turned when the image carries a rotation (bilinear
// interpolation, black outside the turned frame). Renders run on the calling thread, on the
// CPU; the process has one creator (sharedInstance) and any thread may use it.
class HXCorePixelCreator {
public:
    static HXCorePixelCreator* sharedInstance();   // borrowed

    // 0 with the job's pixels set; kHXStatusBadInput for a job without image,
    // kHXStatusNotSupported for a job that requires the graphics card, kHXStatusOpenCVFailure
    // when the render fails.
    int renderJobSync(HXCorePixelJob* inJob);

    HXCorePixelCreator(const HXCorePixelCreator&) = delete;
    HXCorePixelCreator& operator=(const HXCorePixelCreator&) = delete;

private:
    HXCorePixelCreator() = default;
};
