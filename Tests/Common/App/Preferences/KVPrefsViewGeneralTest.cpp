/*
 * Checks the General preferences page against its two stores: the bring-forward box goes to
 * KVSettings, the start-with-Lightroom box to a JSON plug-in file. The fixture empties both stores
 * around each test, and the tests then drive the page through load() and save() and look at the
 * boxes, the stores, the returned status and the log. The two stores are independent, so a plug-in
 * file that can't be read or written must not stop the setting from being saved.
 */
#include "Common/App/Preferences/KVPrefsViewGeneral.h"

#include "Common/App/Preferences/KVPluginPrefs.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexCheckBox.h"

#include "Support/KVLinkTestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLayout>

#include <gtest/gtest.h>

namespace {

class KVPrefsViewGeneralTest : public ::testing::Test {
protected:
    // The plug-in path may hold a file or, after the unreadable-file test, a folder, so both kinds
    // of removal are tried. The fixture builds mPage before SetUp runs, so stored values reach it
    // through a later load().
    void SetUp() override
    {
        KVLinkTest::completeHostConfig();
        KVSettings::sharedInstance()->mSettings->clear();
        QDir(path()).removeRecursively();
        QFile::remove(path());
    }
    void TearDown() override { SetUp(); }

    static QString path() { return KVPluginPrefs::filePath().path(); }
    // A failed ASSERT_TRUE returns from this helper but not from the test that called it. The
    // QFile closes as it goes out of scope, so the bytes are on disk before the caller loads a
    // page.
    static void writeFile(const QByteArray& inBytes)
    {
        QDir().mkpath(KVPluginPrefs::filePath().parent().path());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(inBytes);
    }
    QCheckBox* bringForward() { return mPage.findChild<QCheckBox*>(QStringLiteral("mCBBringKavoraForward")); }
    HalvexCheckBox* startWithLightroom() { return mPage.findChild<HalvexCheckBox*>(QStringLiteral("mCBStartWithLightroom")); }

    KVPrefsViewGeneral mPage;
};

} // namespace

TEST_F(KVPrefsViewGeneralTest, FormHoldsTheTwoBoxesAboveASpacer)
{
    EXPECT_EQ(mPage.objectName(), QStringLiteral("KVPrefsViewGeneral"));
    ASSERT_NE(bringForward(), nullptr);
    ASSERT_NE(startWithLightroom(), nullptr);
    EXPECT_EQ(bringForward()->text(), QStringLiteral("When activating Lightroom, bring kavora forward."));
    EXPECT_EQ(startWithLightroom()->text(), QStringLiteral("Start with Lightroom"));
    EXPECT_EQ(mPage.layout()->indexOf(bringForward()), 0);
    EXPECT_EQ(mPage.layout()->indexOf(startWithLightroom()), 1);
    ASSERT_EQ(mPage.layout()->count(), 3);
    EXPECT_NE(mPage.layout()->itemAt(2)->spacerItem(), nullptr);
}

TEST_F(KVPrefsViewGeneralTest, LoadsTheSettingAndThePluginFile)
{
    // A null file means no plug-in file at all. The first and last rows show that a missing file
    // and one that does not parse both give checked boxes and an OK status.
    const struct { const char* name; const char* file; bool bringForward; bool start; } cases[] = {
        {"nothing stored", nullptr, true, true},
        {"plug-in says no", R"({"start_with_lightroom": false, "version": 1})", false, false},
        {"file is no JSON", "garbage", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once per test, not once per row, so each row has to clear what the row before
        // it stored.
        QFile::remove(path());
        if (c.file)
            writeFile(c.file);
        KVSettings::sharedInstance()->mSettings->clear();
        // Only false is stored; the rows that expect true rely on the default that applies after
        // clear().
        if (!c.bringForward)
            KVSettings::sharedInstance()->setValue(kKVSettingBringKavoraForward, false);
        // A new page for each row keeps the box states of the previous row out of the result.
        KVPrefsViewGeneral page;
        EXPECT_EQ(page.load(), kHXStatusOK);
        EXPECT_EQ(page.findChild<QCheckBox*>(QStringLiteral("mCBBringKavoraForward"))->isChecked(), c.bringForward);
        EXPECT_EQ(page.findChild<HalvexCheckBox*>(QStringLiteral("mCBStartWithLightroom"))->isChecked(), c.start);
    }
}

TEST_F(KVPrefsViewGeneralTest, SaveWritesTheSettingAndTheWholePluginFile)
{
    ASSERT_EQ(mPage.load(), kHXStatusOK);
    ASSERT_EQ(mPage.save(), kHXStatusOK);
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is compared byte for byte, so indentation, key order and the final newline count.
    // The version is written although no box shows it.
    EXPECT_EQ(file.readAll(), QByteArray("{\n    \"start_with_lightroom\": true,\n    \"version\": 1\n}\n"));
    EXPECT_TRUE(KVSettings::sharedInstance()->value(kKVSettingBringKavoraForward).toBool());

    // The first save stored the defaults; with both boxes off, the second has to replace true with
    // false in both stores.
    bringForward()->setChecked(false);
    startWithLightroom()->setChecked(false);
    ASSERT_EQ(mPage.save(), kHXStatusOK);
    KVPluginPrefs prefs;
    ASSERT_EQ(KVPluginPrefs::read(prefs), kHXStatusOK);
    EXPECT_FALSE(prefs.start_with_lightroom);
    EXPECT_FALSE(KVSettings::sharedInstance()->bringKavoraForward());
}

// A plug-in file that cannot be read (here a folder in its place, which fails as root too)
// shows the default and is not replaced by it unless the user changes the box.
TEST_F(KVPrefsViewGeneralTest, UnreadablePluginFileIsRewrittenOnlyWhenTheUserChangesTheBox)
{
    ASSERT_TRUE(QDir().mkpath(path()));
    HXLogCapture log;
    EXPECT_EQ(mPage.load(), kHXStatusUnreadable);
    EXPECT_GE(log.countStatus(kHXStatusUnreadable), 2) << "logged where read fails and by the page";
    EXPECT_TRUE(startWithLightroom()->isChecked());

    // Drops the entries from load(), so that the empty log below speaks for save() alone.
    log.clear();
    EXPECT_EQ(mPage.save(), kHXStatusOK);
    EXPECT_TRUE(log.events().isEmpty()) << "no write was tried";
    EXPECT_TRUE(QFileInfo(path()).isDir());

    // This box now differs from what load() showed, which is what makes save() try the file. The
    // path is still a folder, so the write fails.
    startWithLightroom()->setChecked(false);
    bringForward()->setChecked(false);
    EXPECT_EQ(mPage.save(), kHXStatusIOError) << "a changed box is written (and here fails)";
    EXPECT_GE(log.countStatus(kHXStatusIOError), 2);
    EXPECT_FALSE(KVSettings::sharedInstance()->bringKavoraForward()) << "the setting is saved whatever the file does";
}
