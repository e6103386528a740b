// Phase two's hardware-facing steps of KVServiceMgr: graphics, machine learning and RAW.

#include "KVServiceMgr.h"

#include "Common/App/Support/KVHostConfig.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Graphics/HXCoreContext.h"
#include "HXQtCore/Graphics/HXCoreGraphicsDeviceManager.h"
#include "HXQtCore/Graphics/HXCoreGraphicsEngine.h"
#include "HXQtCore/Graphics/HXCoreImageHardwareInfo.h"
#include "HXQtCore/Graphics/HXCoreImageUtils.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"
#include "HXQtCore/Graphics/HXCoreTexture.h"
#include "HXQtCore/Graphics/HXDXInstance.h"
#include "HXQtCore/Graphics/HXUtilsGraphics.h"
#include "HXRawmont/HXRawmont.h"
#include "HXWidgets/HalvexMessageBox.h"
#include "VOVirovuzu/HXImageFormat.h"

#include <QGuiApplication>

#include <cstdio>

// Brings up the hardware-facing parts of start-up in three steps that each return a status: the
// graphics devices, machine learning and the RAW decoder. The graphics step fixes the engine to
// OpenGL, starts Vulkan and DirectX, lists the devices and ends with the OpenGL check, whose
// failure becomes its own. The machine learning step settles the accelerator from the settings
// before it starts the inference service. The RAW step finds three configuration files and hands
// the same three URLs to both libraries that need them. An injected test status takes the place of
// a step's main call.
int KVServiceMgr::initializeGraphics()
{
    HXCoreGraphicsDeviceManager* deviceMgr = HXCoreGraphicsDeviceManager::sharedInstance();
    // OpenGL whatever the command line chose: it is the only engine the pipeline has here.
    HXCoreGraphicsEngine::setGraphicsEngine(HXCoreGraphicsEngine::kOpenGL);

    int status = injectedFailure("graphics");
    if (status == kHXStatusOK)
        status = HXCoreGraphicsEngine::initializeVulkan(gKVHostConfig.productKey());
    HX_CHECK(status);

    HX_CHECK(HXDXInstance::sharedInstance()->initialize());
    HX_CHECK(deviceMgr->initialize());
    QVector<HXCoreGraphicsDeviceInfo> devices;
    HX_CHECK(deviceMgr->enumerateDevices(devices));
    // The shift by 20 turns bytes into whole megabytes, rounding down: 8,589,934,592 bytes become
    // 8192. Shifting before the cast keeps the value within an int, which the byte count itself
    // would overflow from 2 GB on.
    HXCoreImageUtils::setPhysicalVRAMInMegabytes(static_cast<int>(HXCoreGraphicsEngine::dedicatedVRAMInBytes() >> 20));
    HX_CHECK(validateOpenGL());

    HXLog(QStringLiteral("** VRAM Amount: %1MB").arg(HXCoreImageUtils::physicalVRAMInMegabytes()));
    HXLog(QStringLiteral("** VRAM Dedicated: %1MB").arg(HXUtilsGetVRAMDedicatedVideoMemoryInMB()));
    HXLog(QStringLiteral("** VRAM Dedicated System Memory: %1MB").arg(HXUtilsGetVRAMDedicatedSystemMemoryInMB()));
    HXLog(QStringLiteral("** VRAM Shared System Memory: %1MB").arg(HXUtilsGetVRAMSharedSystemMemoryInMB()));
    HXLog(QStringLiteral("****"));
    return kHXStatusOK;
}

// A failed check is kept in result instead of being returned at once, so the vendor, version and
// card still reach the log and the driver switches below are set on both outcomes.
int KVServiceMgr::validateOpenGL()
{
    int result = kHXStatusOK;
    if (HXCoreImageHardwareInfo::validateOpenGL() != kHXStatusOK) {
        const QString title = QStringLiteral("OpenGL");
        const QString text = QStringLiteral("OpenGL 3.3 and later is required for this application to run.");
        // The program ends: the terminal that started it says why too. Where no window can be
        // seen (the offscreen and minimal platforms) nobody could answer the box, and waiting
        // for it would hang the start for good.
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        const QString platform = QGuiApplication::platformName();
        // With a responder installed the box is shown on every platform, offscreen and minimal
        // included, because something is there to answer it.
        if (HalvexMessageBox::hasResponder() ||
            (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))) {
            HalvexMessageBox box(title, text, QMessageBox::Ok, mMainWidget, false);
            box.exec();
        }
        result = kHXStatusFailed;
    }
    HXLog(QStringLiteral("****"));
    const QString vendor = HXCoreImageHardwareInfo::openGLVendor();
    if (!vendor.isEmpty()) {
        HXLog(QStringLiteral("** Video Card Vendor: %1").arg(vendor));
        // The match is case-sensitive, and has to be: "ATI Technologies Inc." matches, while
        // "NVIDIA Corporation" holds the same letters only in lower case and does not.
        if (vendor.contains(QStringLiteral("ATI")))
            HXCoreContext::setATIExtraFlush(true);
        if (vendor.contains(QStringLiteral("Intel")))
            HXCoreTexture::sExtractRGB16FAsRGBA = true;
    }
    const QString version = HXCoreImageHardwareInfo::openGLVersionEx();
    if (!version.isEmpty())
        HXLog(QStringLiteral("** Video Card VersionEx: %1").arg(version));
    // The card name comes with a reference that this method owns, so it is released once the log
    // line has been built; a null name is skipped, as CFRelease does not accept one.
    if (CFStringRef card = HXUtilsGetVideoCardCopy()) {
        HXLog(QStringLiteral("** Video Card: %1").arg(HXCFStringGetQString(card)));
        CFRelease(card);
    }
    HXCoreContext::sGPUCompatibilityMode = true;
    return result;
}

// The accelerator is settled before startup is called, so the inference service starts with the
// choice already in place.
int KVServiceMgr::initializeMachineLearning()
{
    KVSettings* settings = KVSettings::sharedInstance();
    const HXCoreGraphicsDeviceID stored = settings->aiAccelerator();   // reserved part is 0
    // Both IDs must be zero or less for the stored value to be passed on without looking at the
    // devices. Vendor 0 with device 5 still goes through the search below.
    if (stored.vendorID <= 0 && stored.deviceID <= 0) {
        HXCoreMLConfigureParams::setDefaultAccelerator(stored);
    } else {
        // A device that is gone leaves the library's default, which is written back.
        QVector<HXCoreGraphicsDeviceInfo> devices;
        if (HXCoreGraphicsDeviceManager::sharedInstance()->enumerateDevices(devices) == kHXStatusOK) {
            for (const HXCoreGraphicsDeviceInfo& device : devices) {
                // All three parts must agree. A stored vendor 4318, device 9348, number 1 is not
                // matched by a listed 4318, 9348, 0, so setDefaultAccelerator is not called for
                // it.
                if (device.mID.vendorID == stored.vendorID && device.mID.deviceID == stored.deviceID
                    && device.mID.number == stored.number) {
                    HXCoreMLConfigureParams::setDefaultAccelerator(stored);
                    break;
                }
            }
        }
        settings->setAIAccelerator(HXCoreMLConfigureParams::defaultAccelerator());
    }

    int status = injectedFailure("machineLearning");
    if (status == kHXStatusOK)
        status = HXCoreMLInferenceService::sharedInstance()->startup(gKVHostConfig.product());
    HX_CHECK(status);
    return kHXStatusOK;
}

// Each file is decided on its own, so the result can mix folders: with only cameras.xml in the
// user's folder, cameras points there while cameraSpec and isoSpec point to the installed folder.
// A path is empty when there is no user copy and the installed folder is unknown.
KVServiceMgr::RawConfigFiles KVServiceMgr::rawConfigFiles(CFStringRef inProductKey)
{
    const HXQtPath userFolder = HXQtPathUtils::getUserAppDataPathForProductPath(inProductKey);
    const HXQtPath systemFolder = HXQtPathUtils::getSystemDataPathForProduct(inProductKey);
    auto pick = [&](const QString& inName) {
        if (!userFolder.isEmpty()) {
            const HXQtPath user = userFolder.child(inName);
            if (user.isFile())
                return user;
        }
        return systemFolder.isEmpty() ? HXQtPath() : systemFolder.child(inName);
    };
    RawConfigFiles files;
    files.cameras = pick(QStringLiteral("cameras.xml"));
    files.cameraSpec = pick(QStringLiteral("camera_spec.jsn"));
    files.isoSpec = pick(QStringLiteral("iso_spec.jsn"));
    return files;
}

int KVServiceMgr::initializeRaw()
{
    const RawConfigFiles files = rawConfigFiles(gKVHostConfig.productKey());
    auto urlFor = [](const HXQtPath& inPath) -> CFURLRef {
        // An empty path becomes a null URL, so the decoder calls below receive null for a file
        // that has no path.
        return inPath.isEmpty() ? nullptr : HXCFURLCreate(QUrl::fromLocalFile(inPath.path()));
    };
    CFURLRef cameras = urlFor(files.cameras);
    CFURLRef cameraSpec = urlFor(files.cameraSpec);
    CFURLRef isoSpec = urlFor(files.isoSpec);

    int status = injectedFailure("raw");
    if (status == kHXStatusOK)
        status = HXRawmontInit(cameras, cameraSpec, isoSpec);
    // The image format library is given the files only after the decoder has accepted them; the
    // first failing status is the one kept.
    if (status == kHXStatusOK)
        status = HXImageFormatSetRawConfigFiles(cameras, cameraSpec, isoSpec);
    // The URLs are released before the status is checked, so a failing step does not leak them.
    // Null entries are skipped because CFRelease must not be given null.
    for (CFURLRef url : {cameras, cameraSpec, isoSpec})
        if (url)
            CFRelease(url);
    HX_CHECK(status);
    HXImageFormatDisableMatchReference(0);
    return kHXStatusOK;
}
