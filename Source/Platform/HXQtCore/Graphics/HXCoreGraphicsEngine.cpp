/*
 * Keeps the engine choice and the count of its settings in two process-wide atomics, and reads the
 * card's memory size from sysfs. Choosing an engine only records the number; nothing is started
 * here. The memory size is read afresh on each call.
 */
#include "HXCoreGraphicsEngine.h"

#include "HXCore/HXStatus.h"

#include <QDir>
#include <QFile>

#include <atomic>

namespace {
std::atomic<int> sEngine{HXCoreGraphicsEngine::kOpenGL};
std::atomic<int> sSetCount{0};
}

void HXCoreGraphicsEngine::setGraphicsEngine(int inType)
{
    sEngine.store(inType);
    sSetCount.fetch_add(1);
}

int HXCoreGraphicsEngine::graphicsEngine()
{
    return sEngine.load();
}

int HXCoreGraphicsEngine::setGraphicsEngineCallCount()
{
    return sSetCount.load();
}

int HXCoreGraphicsEngine::initializeVulkan(CFStringRef inProductKey)
{
    Q_UNUSED(inProductKey);
    return kHXStatusOK;
}

qint64 HXCoreGraphicsEngine::dedicatedVRAMInBytes()
{
    const QDir drm(QStringLiteral("/sys/class/drm"));
    const QStringList cards = drm.entryList({QStringLiteral("card?")}, QDir::Dirs | QDir::System, QDir::Name);
    for (const QString& card : cards) {
        QFile file(drm.filePath(card + QStringLiteral("/device/mem_info_vram_total")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        const qint64 bytes = file.readAll().trimmed().toLongLong(&ok);
        // The first card with a positive number wins; sizes are neither added up nor compared.
        if (ok && bytes > 0)
            return bytes;
    }
    return 0;
}
