/*
 * Drives the automatic update object through its life and keeps its state in the settings between
 * runs. Starting it creates and configures the object and may lead straight to a quiet check; a
 * check loads the stored feed state into the object, runs it and stores the state back. Shutting
 * down clears the reference, after which checks do nothing. Time is read through one replaceable
 * clock, so the due test can be tried without waiting.
 */
#include "KVToolbox.h"

#include "Common/App/Support/KVHostConfig.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXProcess.h"
#include "HXCore/HXProduct.h"

#include <QLocale>

namespace {

// One clock for all toolboxes, built on first use and empty until a test sets it.
std::function<QDateTime()>& testClock()
{
    static std::function<QDateTime()> sClock;
    return sClock;
}

} // namespace

KVToolbox::KVToolbox(QWidget* inParent) : mParent(inParent)
{
}

KVToolbox::~KVToolbox()
{
    // Does nothing if the controller has already shut the auto-update down.
    shutdownAutoUpdate();
}

void KVToolbox::setClockForTesting(std::function<QDateTime()> inClock)
{
    testClock() = std::move(inClock);
}

QDateTime KVToolbox::nowUtc()
{
    return testClock() ? testClock()().toUTC() : QDateTime::currentDateTimeUtc();
}

void KVToolbox::setPrivacyState(int inState)
{
    KVSettings::sharedInstance()->setAnalyticsPrivacyState(inState);
}

void KVToolbox::applyStoredPrivacyState()
{
    setPrivacyState(KVSettings::sharedInstance()->analyticsPrivacyState() == 1 ? 1 : 0);
}

bool KVToolbox::isLaunchCheckDue(bool inCheckOnLaunch, const QDateTime& inNowUtc, const QDateTime& inNextCheckUtc)
{
    // An invalid next-check time is not due. With 12:00:00 stored, a start at 12:00:00 does not
    // check and one at 12:00:01 does.
    return inCheckOnLaunch && inNextCheckUtc.isValid() && inNowUtc > inNextCheckUtc;
}

void KVToolbox::startAutoUpdate()
{
    Q_ASSERT_X(!mAutoUpdate, "KVToolbox::startAutoUpdate", "mAutoUpdate is already initialized");
    // Where asserts are compiled out, this keeps a second call from overwriting the reference and
    // losing the first object.
    if (mAutoUpdate)
        return;
    HXProductRef product = gKVHostConfig.product();
    CFStringRef productName = HXProductGetName(product);
    CFStringRef editionName = HXProductEditionGetName(
        HXProductGetEdition(product, HXProductEditionGetType(gKVHostConfig.edition()), gKVHostConfig.editionIndex()));
    CFStringRef build = HXProcessGetBuildString();

    mAutoUpdate = HXAutoUpdateCreate(mParent, true);

    KVSettings* settings = KVSettings::sharedInstance();
    // The tag uses hyphens: "pt_PT" becomes "pt-PT".
    const QString tag = QLocale(settings->languageCode()).bcp47Name().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (!tag.isEmpty()) {
        CFStringRef language = HXCFStringCreate(tag);
        HXAutoUpdateSetLanguage(mAutoUpdate, language);
        CFRelease(language);
    }
    HXAutoUpdateSetServer(mAutoUpdate, settings->value(kKVSettingFeedServerEnum).toInt());
    HXAutoUpdateStartup(mAutoUpdate, productName, editionName, build);

    const bool checkOnLaunch = settings->value(kKVSettingCheckForUpdatesOnLaunch).toBool();
    // Only read when the check is on: the getter stores a first next-check time.
    if (checkOnLaunch && isLaunchCheckDue(true, nowUtc(), settings->nextUpdateCheckDateTime()))
        checkForUpdates(false);
}

void KVToolbox::checkForUpdates(bool inInteractive)
{
    if (!mAutoUpdate)
        return;
    KVSettings* settings = KVSettings::sharedInstance();
    // Stored before the run, so a failed check also waits a day, and a check from the menu moves
    // the time too. One made at 09:00 UTC makes the next due after 09:00 UTC the following day.
    settings->setNextUpdateCheckDateTime(nowUtc().addDays(1));

    CFStringRef downloadVersion = nullptr;
    CFStringRef lastModified = nullptr;
    CFStringRef lastPubDate = nullptr;
    settings->updateFeedState(downloadVersion, lastModified, lastPubDate);
    HXAutoUpdateSetDownloadVersion(mAutoUpdate, downloadVersion);
    HXAutoUpdateSetLastModifiedDateTime(mAutoUpdate, lastModified);
    HXAutoUpdateSetLastPubDate(mAutoUpdate, lastPubDate);
    // The three references are owned here. CFRelease must not be given null, and a text may be
    // absent.
    for (CFStringRef text : {downloadVersion, lastModified, lastPubDate})
        if (text)
            CFRelease(text);

    HXAutoUpdateRun(mAutoUpdate, inInteractive);

    settings->setUpdateFeedState(HXAutoUpdateGetDownloadVersion(mAutoUpdate),
                                 HXAutoUpdateGetLastModifiedDateTime(mAutoUpdate),
                                 HXAutoUpdateGetLastPubDate(mAutoUpdate));
}

void KVToolbox::shutdownAutoUpdate()
{
    if (!mAutoUpdate)
        return;
    HXAutoUpdateShutdown(mAutoUpdate);
    HXAutoUpdateRelease(mAutoUpdate);
    // Clearing the reference makes a repeated call harmless.
    mAutoUpdate = nullptr;
}
