#pragma once

#include <QString>

#include <optional>

// What the OpenGL driver offers the image pipeline. validateOpenGL makes a 3.3 core-profile
// context on an offscreen surface and keeps the driver's vendor, version and renderer texts.
// GUI thread only (Qt creates surfaces there).
class HXCoreImageHardwareInfo {
public:
    static constexpr int kRequiredMajor = 3;
    static constexpr int kRequiredMinor = 3;

    // 0 when a context of at least 3.3 with the core profile could be made and made current;
    // kHXStatusNotSupported otherwise (no OpenGL on the platform plugin, an older version, a
    // compatibility-only driver). The texts below stay empty after a failure to create one.
    static int validateOpenGL();

    static QString openGLVendor();
    static QString openGLVersionEx();   // GL_VERSION, with the context's profile after it
    static QString openGLRenderer();

    // Test seam: makes validateOpenGL return inStatus without touching OpenGL (and leave the
    // texts as inVendor / inVersion / inRenderer). std::nullopt restores the real check.
    static void setValidationResultForTesting(std::optional<int> inStatus, const QString& inVendor = QString(),
                                              const QString& inVersion = QString(),
                                              const QString& inRenderer = QString());
};
