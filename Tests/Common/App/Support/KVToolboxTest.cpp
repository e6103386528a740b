/*
 * Checks when KVToolbox runs its update check and what it writes back to the settings. A table
 * tests the due decision alone; the fixture tests run a real toolbox against the shared KVSettings
 * store, which SetUp clears, with the clock pinned to kNow. They store their settings first, then
 * build and start a toolbox, and read the outcome from the updater's state and from the same
 * settings.
 */
#include "Common/App/Support/KVToolbox.h"

#include "Common/App/Support/KVHostConfig.h"
#include "Common/App/Support/KVSettings.h"

#include <gtest/gtest.h>

namespace {

// With a fixed time the tests can compare date-times for equality instead of allowing a tolerance.
const QDateTime kNow(QDate(2024, 5, 1), QTime(12, 0, 0), Qt::UTC);

class KVToolboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gKVHostConfig.completeForProduct(kHXProductKavora);
        KVSettings::sharedInstance()->mSettings->clear();
        KVToolbox::setClockForTesting([] { return kNow; });
    }
    // The clock is set through a static call, so it would outlast the test if it were not cleared
    // here.
    void TearDown() override { KVToolbox::setClockForTesting({}); }
    static KVSettings* settings() { return KVSettings::sharedInstance(); }
};

} // namespace

// Due means strictly past: one second ago counts, exactly now does not. Opting out wins even when
// the check is 30 days late, and an invalid date is not due.
TEST(KVToolboxDueTest, LaunchCheckSchedule)
{
    struct Case {
        const char* what;
        bool onLaunch;
        QDateTime next;
        bool due;
    };
    const Case cases[] = {
        {"passed", true, kNow.addSecs(-1), true},
        {"exactly now", true, kNow, false},
        {"later", true, kNow.addSecs(1), false},
        {"opted out", false, kNow.addDays(-30), false},
        {"nothing valid", true, QDateTime(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KVToolbox::isLaunchCheckDue(c.onLaunch, kNow, c.next), c.due);
    }
}

// Only a stored 1 stays 1; a stored 2 is recorded as 0, just like 0 itself.
TEST_F(KVToolboxTest, PrivacyStateIsRecorded)
{
    for (auto [stored, recorded] : {std::pair{2, 0}, std::pair{1, 1}, std::pair{0, 0}}) {
        SCOPED_TRACE(stored);
        settings()->mSettings->setValue(KVSettings::key(kKVSettingAnalyticsPrivacyState), stored);
        KVToolbox toolbox(nullptr);
        toolbox.applyStoredPrivacyState();
        EXPECT_EQ(settings()->analyticsPrivacyState(), recorded);
    }
}

TEST_F(KVToolboxTest, DueCheckRunsAtStartAndMovesTheNextCheck)
{
    settings()->setNextUpdateCheckDateTime(kNow.addSecs(-60));
    const QString pubDate = QStringLiteral("Tue, 30 Apr 2024");
    CFStringRef pub = HXCFStringCreate(pubDate);
    settings()->setUpdateFeedState(nullptr, nullptr, pub);
    CFRelease(pub);
    settings()->setValue(kKVSettingFeedServerEnum, 3);

    KVToolbox toolbox(nullptr);
    toolbox.startAutoUpdate();
    const HXAutoUpdateState state = HXAutoUpdateGetState(toolbox.autoUpdate());
    EXPECT_TRUE(state.started);
    EXPECT_EQ(state.feedServer, 3);
    EXPECT_FALSE(state.language.isEmpty());
    EXPECT_FALSE(state.language.contains(QLatin1Char('_')));
    EXPECT_EQ(state.runs, 1);
    EXPECT_FALSE(state.lastRunInteractive);
    // Counted from the clock, not from the missed time: 12:00 on 2 May, not 11:59.
    EXPECT_EQ(settings()->nextUpdateCheckDateTime(), kNow.addDays(1));
    // The feed state went to the check and came back stored.
    CFStringRef version = nullptr, modified = nullptr, last = nullptr;
    settings()->updateFeedState(version, modified, last);
    EXPECT_EQ(HXCFStringGetQString(last), pubDate);
    EXPECT_EQ(version, nullptr);
    // The caller owns the returned string and must release it; CFRelease does not accept null.
    if (last)
        CFRelease(last);

    // "Check for Updates" a little later moves the next check to a day after the click.
    KVToolbox::setClockForTesting([] { return kNow.addSecs(3600); });
    toolbox.checkForUpdates(true);
    EXPECT_EQ(HXAutoUpdateGetState(toolbox.autoUpdate()).runs, 2);
    EXPECT_TRUE(HXAutoUpdateGetState(toolbox.autoUpdate()).lastRunInteractive);
    // The click comes at 13:00, so the next check is at 13:00 on 2 May.
    EXPECT_EQ(settings()->nextUpdateCheckDateTime(), kNow.addSecs(3600).addDays(1));

    // Compared as a difference, so other live updaters do not matter.
    const int live = HXAutoUpdateLiveCount();
    toolbox.shutdownAutoUpdate();
    EXPECT_EQ(toolbox.autoUpdate(), nullptr);
    EXPECT_EQ(HXAutoUpdateLiveCount(), live - 1);
    toolbox.checkForUpdates(true);   // nothing left to check with
    toolbox.shutdownAutoUpdate();
}

// A check that does not run must also leave the stored next date alone; otherwise skipped launches
// would push the schedule forward.
TEST_F(KVToolboxTest, NoCheckWhenNotDueOrOptedOut)
{
    {
        settings()->setNextUpdateCheckDateTime(kNow);
        KVToolbox toolbox(nullptr);
        toolbox.startAutoUpdate();
        EXPECT_EQ(HXAutoUpdateGetState(toolbox.autoUpdate()).runs, 0);
        EXPECT_EQ(settings()->nextUpdateCheckDateTime(), kNow);
    }
    {
        settings()->setValue(kKVSettingCheckForUpdatesOnLaunch, false);
        settings()->setNextUpdateCheckDateTime(kNow.addDays(-3));
        KVToolbox toolbox(nullptr);
        toolbox.startAutoUpdate();
        EXPECT_EQ(HXAutoUpdateGetState(toolbox.autoUpdate()).runs, 0);
        EXPECT_EQ(settings()->nextUpdateCheckDateTime(), kNow.addDays(-3));
    }
    {
        // Without a toolbox there is nothing to check with.
        settings()->mSettings->remove(KVSettings::key(kKVSettingCheckForUpdatesOnLaunch));
        KVToolbox toolbox(nullptr);
        toolbox.checkForUpdates(true);
        EXPECT_EQ(toolbox.autoUpdate(), nullptr);
    }
}
