// The sandbox's rendering widget: its shaders, and real frames on the test display (Xvfb with
// Mesa's lavapipe for Vulkan and llvmpipe for OpenGL ES). The frames are rendered in a child
// run of this program on the xcb platform, since the offscreen platform has no Vulkan.

#include "HXWidgets/HXRhiWidget.h"

#include "Support/KVTestSupport.h"

#include <QCoreApplication>
#include <QMatrix4x4>
#include <QProcess>
#include <QVector4D>

#include <gtest/gtest.h>

namespace {

const char kChildMarker[] = "KV_RHI_RENDER_CHILD";

// Where a vertex of the triangle lands in a frame of inSize after inDegrees of turn, pulled
// towards the triangle's centre by inPull (0: the vertex itself), in top-down pixels.
QPointF pixelOf(QVector2D inVertex, float inDegrees, QSize inSize, float inPull)
{
    const QVector2D centre(0.0f, -0.5f / 3.0f);
    const QVector2D point = inVertex + (centre - inVertex) * inPull;
    QMatrix4x4 mvp;
    mvp.perspective(45.0f, float(inSize.width()) / float(inSize.height()), 0.01f, 1000.0f);
    mvp.translate(0, 0, -4);
    mvp.rotate(inDegrees, 0, 1, 0);
    const QVector4D clip = mvp * QVector4D(point, 0.0f, 1.0f);
    const float x = clip.x() / clip.w();
    const float y = clip.y() / clip.w();
    return QPointF((x + 1.0f) / 2.0f * inSize.width(), (1.0f - y) / 2.0f * inSize.height());
}

// The clear colour in a corner and each vertex's own colour near it.
void expectTriangle(const QImage& inFrame, float inDegrees)
{
    ASSERT_FALSE(inFrame.isNull());
    const QColor corner = inFrame.pixelColor(2, 2);
    EXPECT_NEAR(corner.red(), 102, 3);
    EXPECT_NEAR(corner.green(), 178, 3);
    EXPECT_NEAR(corner.blue(), 0, 3);
    struct Vertex {
        const char* name;
        QVector2D position;
        int channel;   // 0 red, 1 green, 2 blue
    };
    const Vertex vertices[] = {{"top", {0.0f, 0.5f}, 0}, {"bottom left", {-0.5f, -0.5f}, 1}, {"bottom right", {0.5f, -0.5f}, 2}};
    for (const Vertex& v : vertices) {
        SCOPED_TRACE(v.name);
        const QPoint at = pixelOf(v.position, inDegrees, inFrame.size(), 0.15f).toPoint();
        const QColor c = inFrame.pixelColor(at);
        const int channels[3] = {c.red(), c.green(), c.blue()};
        EXPECT_GT(channels[v.channel], 170) << at.x() << "," << at.y();
        for (int other = 0; other < 3; ++other) {
            if (other == v.channel)
                continue;
            EXPECT_LT(channels[other], 80) << at.x() << "," << at.y();
        }
    }
}

// The frames themselves, in the child run.
void renderOnTheDisplay()
{
    struct Case {
        HXRhiWidget::Api api;
        const char* backend;
    };
    const Case cases[] = {{HXRhiWidget::Api::Vulkan, "Vulkan"}, {HXRhiWidget::Api::OpenGL, "OpenGL"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backend);
        HXRhiWidget widget;
        widget.setApi(c.api);
        widget.resize(400, 300);
        const QImage first = widget.grabFramebuffer();
        ASSERT_EQ(widget.backendName(), QString::fromLatin1(c.backend));
        EXPECT_EQ(first.size(), QSize(400, 300));
        expectTriangle(first, 1.0f);

        // One degree a frame: a whole turn later the frame is the first one again.
        QImage later;
        for (int i = 0; i < 360; ++i)
            later = widget.grabFramebuffer();
        EXPECT_FLOAT_EQ(widget.rotation(), 361.0f);
        EXPECT_EQ(later, first);

        // A new shape of the target: the projection follows its aspect ratio.
        widget.resize(240, 360);
        const QImage tall = widget.grabFramebuffer();
        EXPECT_EQ(tall.size(), QSize(240, 360));
        expectTriangle(tall, 362.0f);
    }
}

} // namespace

TEST(HXRhiWidgetTest, BakesBothStagesForEveryTarget)
{
    HXRhiWidget widget;
    EXPECT_TRUE(HXRhiWidget::shadersValid());
    // Two SPIR-V targets (100 and 120), GLSL ES 100, HLSL 5.0 and MSL 1.2.
    const QStringList expected = {"GLSL 100 es", "HLSL 50", "MSL 12", "SPIR-V 100", "SPIR-V 120"};
    EXPECT_EQ(HXRhiWidget::vertexShaderTargets(), expected);
    EXPECT_EQ(HXRhiWidget::fragmentShaderTargets(), expected);
}

TEST(HXRhiWidgetTest, RendersTheTriangleOnTheTestDisplay)
{
    if (qEnvironmentVariableIsSet(kChildMarker)) {
        renderOnTheDisplay();
        return;
    }
    const QByteArray display = qgetenv("KV_TEST_DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "no KV_TEST_DISPLAY (./test.sh starts an Xvfb and sets it)";

    const QString root = KVTest::makeTempDir(QStringLiteral("rhi"));
    QProcessEnvironment env = KVTest::isolatedEnvironment(root);
    env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(kChildMarker), QStringLiteral("1"));
    // Mesa's drivers, loaded at run time, leave allocations the leak checker cannot name.
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=HXRhiWidgetTest.RendersTheTriangleOnTheTestDisplay")});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}
