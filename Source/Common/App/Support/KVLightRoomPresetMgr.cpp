/*
 * Matches the preset names the plug-in reports against a fixed list and ends the program when some
 * are absent. loadPresets fills the name table and keeps the query's status; checkRequiredPresets
 * reads both, so it belongs after a load. A failed query only gets logged, while a real gap leads
 * to a message box and then to requestQuit.
 */
#include "KVLightRoomPresetMgr.h"

#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVConstants.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexMessageBox.h"

#include <QPushButton>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

// The first number is not the row's position: Iris stands fourth but has index 6. Key and name can
// differ too, as in DarkenEyebrows and KV-Eyebrows, so neither can be derived from the other.
const QList<KVLightRoomPresetDef> kMaskPresets = {
    {0, QStringLiteral("DarkenSky"), QStringLiteral("KV-DarkenSky")},
    {1, QStringLiteral("PopSubject"), QStringLiteral("KV-PopSubject")},
    {2, QStringLiteral("DarkenBackground"), QStringLiteral("KV-DarkenBackground")},
    {6, QStringLiteral("Iris"), QStringLiteral("KV-Iris")},
    {4, QStringLiteral("DarkenEyebrows"), QStringLiteral("KV-Eyebrows")},
    {5, QStringLiteral("Sclera"), QStringLiteral("KV-Sclera")},
    {3, QStringLiteral("SmoothSkin"), QStringLiteral("KV-Skin")},
    {7, QStringLiteral("TeethWhiten"), QStringLiteral("KV-Teeth")},
};

KVLightRoomPresetMgr& KVLightRoomPresetMgr::shared()
{
    static KVLightRoomPresetMgr sManager;
    return sManager;
}

const QStringList& KVLightRoomPresetMgr::requiredPresetNames()
{
    // The eight mask keys of kMaskPresets plus three others. A key added there must be added here
    // as well, or its absence goes unnoticed.
    static const QStringList sNames = {
        QStringLiteral("BlackAndWhiteOn"), QStringLiteral("BlackAndWhiteOff"), QStringLiteral("DarkenBackground"),
        QStringLiteral("DarkenSky"),       QStringLiteral("PopSubject"),       QStringLiteral("Iris"),
        QStringLiteral("DarkenEyebrows"),  QStringLiteral("Sclera"),           QStringLiteral("SmoothSkin"),
        QStringLiteral("TeethWhiten"),     QStringLiteral("DefaultWB"),
    };
    return sNames;
}

QString KVLightRoomPresetMgr::helpUrl()
{
    return KVSettings::sharedInstance()->makerWebSite() + QStringLiteral("/kavora/support/installing-kavora-presets/");
}

int KVLightRoomPresetMgr::loadPresets(KVPluginAPI* inLink)
{
    mLoaded = true;
    // A null link counts as a failed query, which keeps checkRequiredPresets from reporting
    // presets as missing.
    mLoadStatus = inLink ? inLink->getKavoraPresets(mPresets) : kHXStatusServiceNotRunning;
    if (mLoadStatus != kHXStatusOK)
        HX_LOG_STATUS(mLoadStatus);
    return mLoadStatus;
}

QStringList KVLightRoomPresetMgr::missingPresets() const
{
    QStringList missing;
    for (const QString& name : requiredPresetNames()) {
        // Only the name is tested; a preset reported with an empty uuid counts as present.
        if (!mPresets.contains(name))
            missing.append(name);
    }
    return missing;
}

bool KVLightRoomPresetMgr::checkRequiredPresets(QWidget* inParent)
{
    // Without an answer from the plug-in nothing is known to be missing; telling the user to
    // reinstall the presets (and quitting) would be wrong.
    if (mLoaded && mLoadStatus != kHXStatusOK) {
        HXLog(HXLogLevel::Error, QStringLiteral("Kavora's Lightroom presets could not be checked: the query failed"));
        HX_LOG_STATUS(mLoadStatus);
        return true;
    }
    // Before any load this point is reached too, and an empty table then makes all the required
    // names missing.
    const QStringList missing = missingPresets();
    if (missing.isEmpty())
        return true;

    const QString message =
        tr("%1 is missing the following presets: %2.\n\nIf you store your presets in the Lightroom catalog, you will "
           "need to manually import them.")
            .arg(kKVProductName, missing.join(QStringLiteral(", ")));
    HXLog(HXLogLevel::Error, QStringLiteral("Missing Lightroom presets: %1").arg(missing.join(QStringLiteral(", "))));
    HalvexMessageBox box(kKVProductName, tr("Missing Presets"), message, QMessageBox::NoButton, inParent, false);
    box.addButton(QMessageBox::Ok);
    QAbstractButton* help = box.addButton(QMessageBox::Help);
    box.exec();
    if (box.clickedButton() == help)
        QDesktopServices::openUrl(QUrl(helpUrl()));
    // Reached however the box was closed; Help merely opens the page first.
    requestQuit();
    return true;
}

void KVLightRoomPresetMgr::requestQuit()
{
    if (mQuitRequest) {
        mQuitRequest();
        return;
    }
    // Queued: the check runs during start-up, possibly before the event loop, where a direct
    // quit would be lost.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
}
