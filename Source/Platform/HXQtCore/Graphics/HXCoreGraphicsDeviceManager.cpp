/*
 * Builds the list of graphics devices from sysfs, or from a replacement source when one is set.
 * enumerateDevices asks anew on each call, so nothing is cached between calls. systemDevices reads
 * each card's ids and driver link, and an id that can't be read becomes 0 instead of an error.
 */
#include "HXCoreGraphicsDeviceManager.h"

#include "HXCore/HXStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

qint64 hexFile(const QString& inPath)
{
    QFile file(inPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 value = file.readAll().trimmed().toLongLong(&ok, 16);   // "0x1002"
    return ok ? value : 0;
}

} // namespace

HXCoreGraphicsDeviceManager* HXCoreGraphicsDeviceManager::sharedInstance()
{
    static HXCoreGraphicsDeviceManager* sInstance = new HXCoreGraphicsDeviceManager;
    return sInstance;
}

int HXCoreGraphicsDeviceManager::initialize()
{
    mInitialized = true;
    return kHXStatusOK;
}

int HXCoreGraphicsDeviceManager::enumerateDevices(QVector<HXCoreGraphicsDeviceInfo>& outDevices)
{
    ++mEnumerateCount;
    outDevices = mSource ? mSource() : systemDevices();
    return kHXStatusOK;
}

void HXCoreGraphicsDeviceManager::setDeviceSource(DeviceSource inSource)
{
    mSource = std::move(inSource);
}

QVector<HXCoreGraphicsDeviceInfo> HXCoreGraphicsDeviceManager::systemDevices()
{
    QVector<HXCoreGraphicsDeviceInfo> devices;
    const QDir drm(QStringLiteral("/sys/class/drm"));
    // One or two characters may follow "card", which leaves out connector entries such as
    // card0-DP-1. Name order puts card10 before card2, and the numbering below follows that order.
    const QStringList cards = drm.entryList({QStringLiteral("card?"), QStringLiteral("card??")},
                                            QDir::Dirs | QDir::System, QDir::Name);
    for (const QString& card : cards) {
        const QString device = drm.filePath(card + QStringLiteral("/device"));
        HXCoreGraphicsDeviceInfo info;
        info.mID.vendorID = hexFile(device + QStringLiteral("/vendor"));
        info.mID.deviceID = hexFile(device + QStringLiteral("/device"));
        // One readable id is enough to keep a card.
        if (info.mID.vendorID <= 0 && info.mID.deviceID <= 0)
            continue;
        info.mName = QFileInfo(QFileInfo(device + QStringLiteral("/driver")).symLinkTarget()).fileName();
        // Runs before the append, so a card never counts itself: three equal cards get 0, 1 and 2.
        for (const HXCoreGraphicsDeviceInfo& earlier : devices)
            if (earlier.mID.vendorID == info.mID.vendorID && earlier.mID.deviceID == info.mID.deviceID)
                ++info.mID.number;
        devices.append(info);
    }
    return devices;
}
