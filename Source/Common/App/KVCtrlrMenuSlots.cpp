// The application controller's commands behind the menus and the Preferences button.

#include "KVCtrlr.h"

#include "Common/App/Preferences/KVPreferencesDlg.h"
#include "Common/App/Support/KVHostConfig.h"
#include "Common/App/Support/KVSettings.h"
#include "Common/App/Support/KVToolbox.h"

#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"
#include "HXCoreFoundation/HXCoreFoundation.h"
#include "HXWidgets/HalvexMessageBox.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

// The product's support page on the maker's site, for both help entries.
QUrl supportUrl()
{
    QUrl url(KVSettings::sharedInstance()->makerWebSite(), QUrl::TolerantMode);
    // Replaces whatever path the stored site address carries, so only its scheme and host decide
    // where the page is looked up.
    url.setPath(QStringLiteral("/kavora/support/"));
    return url;
}

} // namespace

void KVCtrlr::onPreferences()
{
    // Lives on the stack: exec() runs its own event loop and returns once the dialog is closed,
    // and the dialog is then destroyed.
    KVPreferencesDlg dialog(mMainWindow);
    dialog.exec();
}

void KVCtrlr::onCheckForUpdates()
{
    // The toolbox exists once the link is up; before that there is nothing to check with.
    if (mToolbox)
        mToolbox->checkForUpdates(true);
}

void KVCtrlr::onShowOnlineHelp()
{
    QDesktopServices::openUrl(supportUrl());
}

void KVCtrlr::onShowVideoTutorials()
{
    QDesktopServices::openUrl(supportUrl());
}

void KVCtrlr::onShowLog()
{
    CFURLRef url = nullptr;
    // Without a log path the command ends silently; no box is shown.
    if (HXProductGetLogFilePathCopy(gKVHostConfig.product(), &url) != kHXStatusOK || !url)
        return;
    // The QString is a copy of its own, so the CFURLRef obtained above can be released straight
    // after.
    QString text = HXCFURLGetQUrl(url).toString();
    CFRelease(url);
    // A file URL may name "localhost" as its host; with that removed the host is empty and three
    // slashes precede the path.
    text.remove(QStringLiteral("localhost"), Qt::CaseInsensitive);
    QDesktopServices::openUrl(QUrl(text, QUrl::TolerantMode));
}

void KVCtrlr::onShowAbout()
{
    const QString name = gKVHostConfig.productDisplayName();
    const QString version = HXCFStringGetQString(HXProductGetVersion(gKVHostConfig.product()));
    // The box shows this as rich text, so both values are escaped: a "<" or "&" in the name would
    // otherwise be read as markup. The two-argument arg() fills every %1 and %2 in one pass, so a
    // "%2" inside the name stays as it is.
    const QString text = tr("<p><b>%1</b></p><p>Version %2</p><p>%1 works beside Lightroom Classic: it culls "
                            "a shoot into the photos worth keeping and assists with their develop settings.</p>"
                            "<p><i>%1 uses open-source software; see the licences installed with it.</i></p>"
                            "<p>All rights reserved.</p>")
                             .arg(name.toHtmlEscaped(), version.toHtmlEscaped());
    HalvexMessageBox::warning(mMainWindow, tr("About %1").arg(name), text, HalvexMessageBox::Ok,
                              HalvexMessageBox::NoButton);
}
