/*
 * Creates a short-lived OpenGL context on an offscreen surface to learn whether the driver gives
 * the required core profile, and keeps the driver's texts for later questions. The three getters
 * return empty texts until validateOpenGL has reached a driver or a test has put in its own. They
 * all share one state behind a mutex.
 */
#include "HXCoreImageHardwareInfo.h"

#include "HXCore/HXStatus.h"

#include <QMutex>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

namespace {

struct State {
    QMutex mutex;
    QString vendor;
    QString version;
    QString renderer;
    std::optional<int> forced;
};

State& state()
{
    static State sState;
    return sState;
}

QString glText(QOpenGLFunctions* inFunctions, GLenum inName)
{
    const auto* text = reinterpret_cast<const char*>(inFunctions->glGetString(inName));
    return text ? QString::fromLatin1(text) : QString();
}

} // namespace

int HXCoreImageHardwareInfo::validateOpenGL()
{
    State& s = state();
    {
        // The lock isn't held during the OpenGL work below, so a getter called meanwhile doesn't
        // wait for it and finds the cleared texts.
        QMutexLocker lock(&s.mutex);
        if (s.forced)
            return *s.forced;
        s.vendor.clear();
        s.version.clear();
        s.renderer.clear();
    }

    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(kRequiredMajor, kRequiredMinor);
    format.setProfile(QSurfaceFormat::CoreProfile);

    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    if (!surface.isValid())
        return kHXStatusNotSupported;

    QOpenGLContext context;
    context.setFormat(format);
    if (!context.create() || !context.makeCurrent(&surface))
        return kHXStatusNotSupported;

    // The driver may give another version or profile than was requested, so the verdict uses what
    // the context really has.
    const QSurfaceFormat actual = context.format();
    QOpenGLFunctions* functions = context.functions();
    // The texts can be read only while the context is current, so this comes before doneCurrent.
    const QString vendor = glText(functions, GL_VENDOR);
    const QString version = glText(functions, GL_VERSION);
    const QString renderer = glText(functions, GL_RENDERER);
    context.doneCurrent();

    // Pairs compare the major number first: against 3.3, 4.1 passes and 3.2 fails.
    const bool newEnough = actual.version() >= qMakePair(kRequiredMajor, kRequiredMinor);
    const bool core = actual.profile() == QSurfaceFormat::CoreProfile;
    {
        // Saved before the verdict, so a driver that is refused can still be named.
        QMutexLocker lock(&s.mutex);
        s.vendor = vendor;
        s.version = version + (core ? QStringLiteral(" (core profile)") : QStringLiteral(" (compatibility profile)"));
        s.renderer = renderer;
    }
    if (context.isOpenGLES() || !newEnough || !core)
        return kHXStatusNotSupported;
    return kHXStatusOK;
}

QString HXCoreImageHardwareInfo::openGLVendor()
{
    QMutexLocker lock(&state().mutex);
    return state().vendor;
}

QString HXCoreImageHardwareInfo::openGLVersionEx()
{
    QMutexLocker lock(&state().mutex);
    return state().version;
}

QString HXCoreImageHardwareInfo::openGLRenderer()
{
    QMutexLocker lock(&state().mutex);
    return state().renderer;
}

void HXCoreImageHardwareInfo::setValidationResultForTesting(std::optional<int> inStatus, const QString& inVendor,
                                                            const QString& inVersion, const QString& inRenderer)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    // An empty status brings the real check back; a set one makes validateOpenGL return it at once
    // and leave these texts in place.
    s.forced = inStatus;
    s.vendor = inVendor;
    s.version = inVersion;
    s.renderer = inRenderer;
}
