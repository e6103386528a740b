#pragma once

#include <QImage>
#include <QMatrix4x4>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QRhi;
class QRhiBuffer;
class QRhiCommandBuffer;
class QRhiGraphicsPipeline;
class QRhiRenderTarget;
class QRhiShaderResourceBindings;
class QRhiTexture;

// The graphics sandbox's rendering widget: a coloured triangle turning about the vertical axis,
// drawn through Qt's rendering hardware interface (QRhi), with a painted frame and centre line
// over it. Each paint renders one frame into a texture of the widget's size, reads it back and
// draws it, then asks for the next paint, so the triangle turns one degree per frame while the
// widget shows. The back end is the API asked for when it can be had (Vulkan through the
// system's driver, Mesa's lavapipe where there is no card), else OpenGL ES; with neither, the
// widget says so and shows only its overlay.
//
// Qt's QRhi is private API in this Qt version: all of it stays in HXRhiWidget.cpp. GUI thread.
class HXRhiWidget : public QWidget {
    Q_OBJECT
public:
    // The graphics APIs, numbered as Qt's later rendering widget numbers them.
    enum class Api { Null = 0, OpenGL = 1, Metal = 2, Vulkan = 3, Direct3D11 = 4, Direct3D12 = 5 };

    // Bakes the two shaders (shared by every widget) again.
    explicit HXRhiWidget(QWidget* inParent = nullptr);
    ~HXRhiWidget() override;

    // The API to try first; takes effect before the first frame.
    void setApi(Api inApi) { mApi = inApi; }
    Api api() const { return mApi; }

    // Renders one frame at the widget's size (device pixels) and returns it, without the
    // overlay; a null image when no back end works.
    QImage grabFramebuffer();
    // The back end frames are rendered with ("Vulkan", "OpenGL", ...); empty before the first
    // frame and when none could be made.
    QString backendName() const;
    // The triangle's turn so far, in degrees (one per frame).
    float rotation() const { return mRotation; }

    // What the last bake produced, per stage: whether the shader is valid and its targets as
    // "SPIR-V 100", "GLSL 100 es", "HLSL 50", "MSL 12" (sorted).
    static bool shadersValid();
    static QStringList vertexShaderTargets();
    static QStringList fragmentShaderTargets();

protected:
    void paintEvent(QPaintEvent* inEvent) override;

private:
    struct Host;

    // Sets up the triangle's resources (first frame, new QRhi) and the projection (every
    // change of the render target's size).
    void initialize(QRhiCommandBuffer* inCb);
    // Records one frame and asks for the next.
    void render(QRhiCommandBuffer* inCb);
    // One frame into the host's texture and back into its image; false without a back end.
    bool renderFrame();
    QRhi* rhi() const;
    QRhiRenderTarget* renderTarget() const;
    QRhiTexture* colorTexture() const;

    Api mApi = Api::Vulkan;
    std::unique_ptr<Host> mHost;
    // The triangle; owned resources are destroyed in reverse order, the pipeline first.
    QRhi* mRhi = nullptr;   // the QRhi the resources below were made with
    std::unique_ptr<QRhiBuffer> mVertexBuffer;
    std::unique_ptr<QRhiBuffer> mUniformBuffer;
    std::unique_ptr<QRhiShaderResourceBindings> mShaderResourceBindings;
    std::unique_ptr<QRhiGraphicsPipeline> mPipeline;
    bool mPipelineReady = false;   // false when the pipeline could not be made: frames are only cleared
    QMatrix4x4 mViewProjection;
    float mRotation = 0.0f;
};
