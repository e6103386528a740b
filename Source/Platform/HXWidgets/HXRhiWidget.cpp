// The one file that sees Qt's private rendering hardware interface and shader baker.

#include "HXRhiWidget.h"

#include "HXCore/HXLog.h"

#include <QOffscreenSurface>
#include <QPainter>
#include <QPen>
#include <QSurfaceFormat>
#include <QVulkanInstance>

#include <QtGui/private/qrhi_p.h>
#include <QtGui/private/qrhigles2_p.h>
#include <QtGui/private/qrhinull_p.h>
#include <QtGui/private/qrhivulkan_p.h>
#include <QtGui/private/qshader_p.h>
#include <QtShaderTools/private/qshaderbaker_p.h>

#include <algorithm>

namespace {

// Per vertex: x, y, then r, g, b.
const float kVertexData[] = {
    0.0f,  0.5f,  1.0f, 0.0f, 0.0f,   // top: red
    -0.5f, -0.5f, 0.0f, 1.0f, 0.0f,   // bottom left: green
    0.5f,  -0.5f, 0.0f, 0.0f, 1.0f,   // bottom right: blue
};
// 20 bytes per vertex: 8 for the position, then 12 for the colour. The vertex layout in initialize
// must agree with it.
constexpr quint32 kVertexStride = 5 * sizeof(float);
// 64 bytes, the size of the mat4 in the vertex shader's uniform block.
constexpr quint32 kMatrixBytes = 16 * sizeof(float);

// The buffer supplies only x and y for position; the missing z and w are filled in as 0 and 1.
// Locations 0 and 1 and binding 0 must match the attributes and the resource binding set up in
// initialize.
const char kVertexSource[] = R"(#version 440
layout(location = 0) in vec4 position;
layout(location = 1) in vec3 color;
layout(location = 0) out vec3 v_color;
layout(std140, binding = 0) uniform buf {
    mat4 mvp;
};
void main()
{
    v_color = color;
    gl_Position = mvp * position;
}
)";

const char kFragmentSource[] = R"(#version 440
layout(location = 0) in vec3 v_color;
layout(location = 0) out vec4 fragColor;
void main()
{
    fragColor = vec4(v_color, 1.0);
}
)";

// Shared by every widget; each new widget bakes them again.
QShader sVertexShader;
QShader sFragmentShader;

// Compiles one stage at run time into every listed target. A failure is only logged and gives an
// invalid shader, which shows later as shadersValid() being false.
QShader bake(const char* inSource, QShader::Stage inStage)
{
    QShaderBaker baker;
    baker.setGeneratedShaderVariants({QShader::StandardShader});
    // The second SPIR-V entry is a SPIR-V target of its own, not desktop GLSL; OpenGL renders
    // through GLSL ES.
    baker.setGeneratedShaders({
        {QShader::SpirvShader, QShaderVersion(100)},
        {QShader::GlslShader, QShaderVersion(100, QShaderVersion::GlslEs)},
        {QShader::SpirvShader, QShaderVersion(120)},
        {QShader::HlslShader, QShaderVersion(50)},
        {QShader::MslShader, QShaderVersion(12)},
    });
    baker.setSourceString(QByteArray(inSource), inStage);
    QShader shader = baker.bake();
    if (!shader.isValid())
        HXLog(HXLogLevel::Debug, baker.errorMessage());
    return shader;
}

// Turns the baked shader keys into readable names, such as "GLSL 100 es" from version 100 with the
// ES flag. An invalid shader that holds no variants gives an empty list.
QStringList targetsOf(const QShader& inShader)
{
    QStringList targets;
    for (const QShaderKey& key : inShader.availableShaders()) {
        QString source;
        switch (key.source()) {
        case QShader::SpirvShader: source = QStringLiteral("SPIR-V"); break;
        case QShader::GlslShader: source = QStringLiteral("GLSL"); break;
        case QShader::HlslShader: source = QStringLiteral("HLSL"); break;
        case QShader::MslShader: source = QStringLiteral("MSL"); break;
        default: source = QStringLiteral("other"); break;
        }
        QString target = QStringLiteral("%1 %2").arg(source).arg(key.sourceVersion().version());
        if (key.sourceVersion().flags().testFlag(QShaderVersion::GlslEs))
            target += QStringLiteral(" es");
        targets.append(target);
    }
    // Sorted so the result does not depend on the order in which the shader lists its variants.
    std::sort(targets.begin(), targets.end());
    return targets;
}

} // namespace

// The part of the widget that Qt's own rendering widget provides in later versions: the QRhi,
// the texture every frame is rendered into, and the frame as an image.
struct HXRhiWidget::Host {
    // Declared in the order they are made, so they go in reverse: the QRhi outlives its
    // resources, the instance and the surface outlive the QRhi.
    std::unique_ptr<QVulkanInstance> vulkan;
    std::unique_ptr<QOffscreenSurface> glSurface;
    std::unique_ptr<QRhi> rhi;
    std::unique_ptr<QRhiTexture> color;
    std::unique_ptr<QRhiRenderBuffer> depthStencil;
    std::unique_ptr<QRhiRenderPassDescriptor> renderPass;
    std::unique_ptr<QRhiTextureRenderTarget> target;
    // Set at the first attempt, so a failure is final for this widget and is not retried or logged
    // on every paint.
    bool triedCreate = false;
    // The last frame read back successfully; paintEvent and grabFramebuffer take it from here.
    QImage frame;

    // The QRhi uses the instance through a plain pointer, so the instance stays in the host while
    // the QRhi lives and is dropped again when none could be made.
    bool createVulkan()
    {
        vulkan = std::make_unique<QVulkanInstance>();
        // Has to precede create(), since extensions are fixed when the instance is made.
        vulkan->setExtensions(QRhiVulkanInitParams::preferredInstanceExtensions());
        if (!vulkan->create()) {
            vulkan.reset();
            return false;
        }
        QRhiVulkanInitParams params;
        params.inst = vulkan.get();
        rhi.reset(QRhi::create(QRhi::Vulkan, &params));
        if (!rhi)
            vulkan.reset();
        return bool(rhi);
    }

    bool createOpenGL()
    {
        // The shaders carry GLSL ES only, so the context is an OpenGL ES one.
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setRenderableType(QSurfaceFormat::OpenGLES);
        format.setProfile(QSurfaceFormat::NoProfile);
        format.setVersion(2, 0);
        // Gives the context something to be made current on, as rendering goes to a texture and
        // there is no window surface. The QRhi does not own it.
        glSurface.reset(QRhiGles2InitParams::newFallbackSurface(format));
        QRhiGles2InitParams params;
        params.format = format;
        params.fallbackSurface = glSurface.get();
        rhi.reset(QRhi::create(QRhi::OpenGLES2, &params));
        if (!rhi)
            glSurface.reset();
        return bool(rhi);
    }

    // A back end that accepts all calls but draws nothing, so the frame logic can run without a
    // GPU.
    bool createNull()
    {
        QRhiNullInitParams params;
        rhi.reset(QRhi::create(QRhi::Null, &params));
        return bool(rhi);
    }

    // The API asked for when this platform has it, else OpenGL.
    bool ensureRhi(Api inApi)
    {
        if (rhi || triedCreate)
            return bool(rhi);
        triedCreate = true;
        bool made = false;
        if (inApi == Api::Null)
            made = createNull();
        else if (inApi == Api::Vulkan)
            made = createVulkan();
        // Reached after Vulkan failed, and directly for OpenGL, Metal and Direct3D, which have no
        // branch above. A request for Null never falls back to a real back end.
        if (!made && inApi != Api::Null)
            made = createOpenGL();
        if (made)
            HXLog(QStringLiteral("RHI widget: rendering with %1 on %2")
                      .arg(QString::fromLatin1(rhi->backendName()), QString::fromUtf8(rhi->driverInfo().deviceName)));
        else
            HXLog(HXLogLevel::Warning, QStringLiteral("RHI widget: no rendering back end is available"));
        return made;
    }

    // The texture and its target at inSize; true when they were (re)made.
    bool ensureTarget(const QSize& inSize)
    {
        // A target implies that color exists, since both are made in the same first call.
        if (target && color->pixelSize() == inSize)
            return false;
        if (!color) {
            // UsedAsTransferSource is what permits renderFrame to read the texture back.
            color.reset(rhi->newTexture(QRhiTexture::RGBA8, inSize, 1,
                                        QRhiTexture::RenderTarget | QRhiTexture::UsedAsTransferSource));
            depthStencil.reset(rhi->newRenderBuffer(QRhiRenderBuffer::DepthStencil, inSize, 1));
        }
        // The attachments exist before the render pass is derived from them; a new size keeps
        // the render pass, so pipelines made for it stay usable.
        color->setPixelSize(inSize);
        depthStencil->setPixelSize(inSize);
        // Calling create() again on an existing object replaces its native resource but keeps the
        // object, so the pointers held by the target stay valid after a resize.
        color->create();
        depthStencil->create();
        if (!target) {
            QRhiTextureRenderTargetDescription description{QRhiColorAttachment(color.get())};
            description.setDepthStencilBuffer(depthStencil.get());
            target.reset(rhi->newTextureRenderTarget(description));
            // Derived from the attachments' formats, not their size, and set before the target is
            // created, which needs it.
            renderPass.reset(target->newCompatibleRenderPassDescriptor());
            target->setRenderPassDescriptor(renderPass.get());
        }
        // Also needed after a resize, because the target must be rebuilt around the recreated
        // attachments.
        target->create();
        return true;
    }
};

// Makes no QRhi yet: that waits for the first frame, which leaves room for setApi.
HXRhiWidget::HXRhiWidget(QWidget* inParent) : QWidget(inParent), mHost(std::make_unique<Host>())
{
    sVertexShader = bake(kVertexSource, QShader::VertexStage);
    sFragmentShader = bake(kFragmentSource, QShader::FragmentStage);
}

HXRhiWidget::~HXRhiWidget()
{
    // The pipeline goes before the bindings and buffers it refers to, and the host last, because
    // it owns the QRhi they were all made from.
    mPipeline.reset();
    mShaderResourceBindings.reset();
    mUniformBuffer.reset();
    mVertexBuffer.reset();
    mHost.reset();
}

bool HXRhiWidget::shadersValid()
{
    return sVertexShader.isValid() && sFragmentShader.isValid();
}

QStringList HXRhiWidget::vertexShaderTargets()
{
    return targetsOf(sVertexShader);
}

QStringList HXRhiWidget::fragmentShaderTargets()
{
    return targetsOf(sFragmentShader);
}

// Like the two accessors below, null until renderFrame has built the host's objects; initialize
// and render rely on that having happened.
QRhi* HXRhiWidget::rhi() const
{
    return mHost->rhi.get();
}

QRhiRenderTarget* HXRhiWidget::renderTarget() const
{
    return mHost->target.get();
}

QRhiTexture* HXRhiWidget::colorTexture() const
{
    return mHost->color.get();
}

QString HXRhiWidget::backendName() const
{
    if (!mHost->rhi)
        return QString();
    switch (mHost->rhi->backend()) {
    case QRhi::Vulkan: return QStringLiteral("Vulkan");
    case QRhi::OpenGLES2: return QStringLiteral("OpenGL");
    case QRhi::Null: return QStringLiteral("Null");
    default: return QString::fromLatin1(mHost->rhi->backendName());
    }
}

void HXRhiWidget::initialize(QRhiCommandBuffer* inCb)
{
    // mRhi starts null, so the first frame always takes this branch. Dropping the pipeline makes
    // the block below rebuild the whole set of resources.
    if (rhi() != mRhi) {
        mPipeline.reset();
        mRhi = rhi();
    }
    // The pipeline object stands for the whole set. It stays non-null even if its create() fails,
    // so a failure is not repeated at every resize; mPipelineReady carries the outcome.
    if (!mPipeline) {
        // Immutable, as the triangle never changes and is uploaded once below.
        mVertexBuffer.reset(mRhi->newBuffer(QRhiBuffer::Immutable, QRhiBuffer::VertexBuffer, sizeof(kVertexData)));
        mVertexBuffer->create();
        // Dynamic, because render writes a new matrix into it every frame.
        mUniformBuffer.reset(mRhi->newBuffer(QRhiBuffer::Dynamic, QRhiBuffer::UniformBuffer, kMatrixBytes));
        mUniformBuffer->create();
        mShaderResourceBindings.reset(mRhi->newShaderResourceBindings());
        mShaderResourceBindings->setBindings({QRhiShaderResourceBinding::uniformBuffer(
            0, QRhiShaderResourceBinding::VertexStage, mUniformBuffer.get())});
        mShaderResourceBindings->create();

        mPipeline.reset(mRhi->newGraphicsPipeline());
        mPipeline->setShaderStages({{QRhiShaderStage::Vertex, sVertexShader}, {QRhiShaderStage::Fragment, sFragmentShader}});
        QRhiVertexInputLayout layout;
        layout.setBindings({{kVertexStride}});
        // Both attributes read from binding 0: the position at byte 0, the colour at byte 8, after
        // two floats.
        layout.setAttributes({{0, 0, QRhiVertexInputAttribute::Float2, 0},
                              {0, 1, QRhiVertexInputAttribute::Float3, 2 * sizeof(float)}});
        mPipeline->setVertexInputLayout(layout);
        mPipeline->setShaderResourceBindings(mShaderResourceBindings.get());
        // Ties the pipeline to the target's render pass, which ensureTarget keeps across resizes,
        // so a new size needs only a new projection.
        mPipeline->setRenderPassDescriptor(renderTarget()->renderPassDescriptor());
        mPipelineReady = mPipeline->create();
        if (!mPipelineReady)
            HXLog(HXLogLevel::Warning, QStringLiteral("RHI widget: the pipeline could not be created"));

        // Recorded here, ahead of render's beginPass, since resource updates may not be recorded
        // inside a pass.
        QRhiResourceUpdateBatch* batch = mRhi->nextResourceUpdateBatch();
        batch->uploadStaticBuffer(mVertexBuffer.get(), kVertexData);
        inCb->resourceUpdate(batch);
    }
    const QSize size = colorTexture()->pixelSize();
    // Corrects for the back ends' differing clip space (direction of y, depth range), as
    // QMatrix4x4 builds projections by OpenGL's convention. It must be the leftmost factor.
    mViewProjection = mRhi->clipSpaceCorrMatrix();
    // The height is at least 1, because renderFrame never asks for a smaller texture.
    mViewProjection.perspective(45.0f, float(size.width()) / float(size.height()), 0.01f, 1000.0f);
    // Moves the triangle 4 units away. With a 45 degree field of view, half the visible height
    // there is 4 * tan(22.5) = 1.66, so the tip at 0.5 reaches about 30 % of the way to the top
    // edge.
    mViewProjection.translate(0, 0, -4);
}

void HXRhiWidget::render(QRhiCommandBuffer* inCb)
{
    QRhiResourceUpdateBatch* batch = mRhi->nextResourceUpdateBatch();
    // Advanced before drawing, so the first frame shows the triangle at 1 degree.
    mRotation += 1.0f;
    // Works on a copy, so that turns do not pile up in the projection.
    QMatrix4x4 matrix = mViewProjection;
    matrix.rotate(mRotation, 0, 1, 0);
    // constData is column-major, the order in which the shader's mat4 is laid out.
    batch->updateDynamicBuffer(mUniformBuffer.get(), 0, kMatrixBytes, matrix.constData());

    // Applies the matrix upload before drawing starts and clears colour, depth (1) and stencil
    // (0). This happens without a usable pipeline too, which leaves a plain green frame.
    inCb->beginPass(renderTarget(), QColor::fromRgbF(0.4f, 0.7f, 0.0f, 1.0f), {1.0f, 0}, batch);
    if (mPipelineReady) {
        inCb->setGraphicsPipeline(mPipeline.get());
        const QSize size = colorTexture()->pixelSize();
        inCb->setViewport(QRhiViewport(0, 0, float(size.width()), float(size.height())));
        // Without an argument, this uses the bindings the pipeline was created with.
        inCb->setShaderResources();
        const QRhiCommandBuffer::VertexInput vertexInput(mVertexBuffer.get(), 0);
        inCb->setVertexInput(0, 1, &vertexInput);
        inCb->draw(3);
    }
    inCb->endPass();
    // Keeps the animation going: the queued paint calls renderFrame, which comes back here. A
    // paint without a back end never gets this far, so the loop stops by itself.
    update();
}

// Runs one frame from start to end: back end, target, resources if needed, drawing, read-back.
// Both paintEvent and grabFramebuffer come through here, so a grab also turns the triangle by a
// degree.
bool HXRhiWidget::renderFrame()
{
    if (!mHost->ensureRhi(mApi))
        return false;
    // Device pixels: 100 x 50 at a ratio of 1.5 gives 150 x 75. An empty widget still gets 1 x 1,
    // as a texture cannot have size zero.
    const QSize size = (QSizeF(this->size()) * devicePixelRatioF()).toSize().expandedTo(QSize(1, 1));
    const bool targetChanged = mHost->ensureTarget(size);
    QRhiCommandBuffer* cb = nullptr;
    if (mHost->rhi->beginOffscreenFrame(&cb) != QRhi::FrameOpSuccess)
        return false;
    // Runs inside the open frame because initialize records the vertex upload into cb.
    if (targetChanged || rhi() != mRhi)
        initialize(cb);
    render(cb);
    // Filled only when the frame ends, so it must stay alive until after endOffscreenFrame.
    QRhiReadbackResult readback;
    QRhiResourceUpdateBatch* batch = mHost->rhi->nextResourceUpdateBatch();
    batch->readBackTexture(QRhiReadbackDescription(colorTexture()), &readback);
    cb->resourceUpdate(batch);
    // An offscreen frame waits for the GPU, so the read-back is complete here.
    if (mHost->rhi->endOffscreenFrame() != QRhi::FrameOpSuccess)
        return false;
    // Only wraps the bytes in readback, which go away on return; both branches below produce an
    // image with its own pixels.
    QImage frame(reinterpret_cast<const uchar*>(readback.data.constData()), readback.pixelSize.width(),
                 readback.pixelSize.height(), QImage::Format_RGBA8888_Premultiplied);
    // With y pointing up in the framebuffer, as in OpenGL, the rows arrive bottom first and have
    // to be flipped.
    mHost->frame = mHost->rhi->isYUpInFramebuffer() ? frame.mirrored() : frame.copy();
    // Makes the image's logical size match the widget's on dense screens.
    mHost->frame.setDevicePixelRatio(devicePixelRatioF());
    return true;
}

QImage HXRhiWidget::grabFramebuffer()
{
    return renderFrame() ? mHost->frame : QImage();
}

void HXRhiWidget::paintEvent(QPaintEvent* inEvent)
{
    Q_UNUSED(inEvent);
    {
        // In a block of its own so this painter ends before the overlay's begins; a widget can
        // have only one active painter.
        QPainter frame(this);
        if (renderFrame()) {
            frame.drawImage(rect(), mHost->frame);
        } else {
            frame.fillRect(rect(), palette().color(QPalette::Window));
            frame.drawText(rect(), Qt::AlignCenter, tr("No rendering back end is available."));
        }
    }
    // The overlay: the widget's frame and a line across its middle.
    QPainter painter(this);
    // No fill, so the rectangle outlines the frame instead of covering it.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(Qt::red), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(rect());
    painter.drawLine(rect().left(), rect().center().y(), rect().right(), rect().center().y());
}
