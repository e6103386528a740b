/*
 * Exercises reading and writing of the plug-in preferences against the path that
 * KVPluginPrefs::filePath() reports. The fixture removes that file before each test; a test then
 * puts raw bytes there, or makes the path unusable, and calls read or write. Reading gives
 * kHXStatusOK for damaged content too, with true as the default, while writing reports an I/O
 * error when the path cannot take the file. Message box responder and folder permissions outlive a
 * single call, so a test that changes them also puts them back.
 */
#include "Common/App/Preferences/KVPluginPrefs.h"
#include "Common/App/Support/KVHostConfig.h"

#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexMessageBox.h"

#include "Support/KVLinkTestSupport.h"
#include "Support/KVTestSupport.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <gtest/gtest.h>

namespace {

class KVPluginPrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KVLinkTest::completeHostConfig();
        QFile::remove(KVPluginPrefs::filePath().path());
    }
    // Bypasses KVPluginPrefs::write so that content it would not produce can be put in place. The
    // file is closed when the helper returns, so the bytes are on hand for the read that follows.
    // A failed ASSERT leaves this helper only, not the calling test.
    void writeFile(const QByteArray& inBytes)
    {
        QDir().mkpath(KVPluginPrefs::filePath().parent().path());
        QFile file(KVPluginPrefs::filePath().path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(inBytes);
    }
};

} // namespace

TEST_F(KVPluginPrefsTest, ReadsWhatTheFileSays)
{
    EXPECT_EQ(KVPluginPrefs::filePath().fileName(), QStringLiteral("KavoraPluginPrefs.json"));
    // A null content means that no file is written. Inside a JSON object a value that is not a
    // boolean reads as false ("yes" gives false), whereas text that is no JSON object leaves the
    // default, true.
    const struct { const char* name; const char* content; bool expected; } cases[] = {
        {"no file", nullptr, true},
        {"false without version", R"({"start_with_lightroom": false})", false},
        {"true", R"({"start_with_lightroom": true, "version": 1})", true},
        {"a string", R"({"start_with_lightroom": "yes"})", false},
        {"not JSON", "start_with_lightroom=false", true},
        {"an array", "[false]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(KVPluginPrefs::filePath().path());
        if (c.content)
            writeFile(c.content);
        KVPluginPrefs prefs;
        EXPECT_EQ(KVPluginPrefs::read(prefs), kHXStatusOK);
        EXPECT_EQ(prefs.start_with_lightroom, c.expected);
    }
}

TEST_F(KVPluginPrefsTest, WritesTheTwoMembersIndented)
{
    ASSERT_EQ(KVPluginPrefs::write(false), kHXStatusOK);
    QFile file(KVPluginPrefs::filePath().path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole file is compared, so key order, the indent of four spaces and the final newline
    // are all part of the format.
    EXPECT_EQ(file.readAll(), QByteArray("{\n    \"start_with_lightroom\": false,\n    \"version\": 1\n}\n"));
    KVPluginPrefs prefs;
    ASSERT_EQ(KVPluginPrefs::read(prefs), kHXStatusOK);
    EXPECT_FALSE(prefs.start_with_lightroom);
    // Replacing the file leaves no temporary file behind.
    ASSERT_EQ(KVPluginPrefs::write(true), kHXStatusOK);
    // The filter matches any name containing the text, so a leftover with an added suffix would
    // count as a second entry.
    EXPECT_EQ(QDir(KVPluginPrefs::filePath().parent().path()).entryList(QDir::Files).filter("KavoraPluginPrefs").size(), 1);
}

// What OK writes over a file that is not JSON must not silently destroy it: it is kept beside
// the new file and the user is told, once.
TEST_F(KVPluginPrefsTest, ADamagedFileIsKeptBesideTheNewOneAndTheUserIsTold)
{
    const QString folder = KVPluginPrefs::filePath().parent().path();
    const QString aside = KVPluginPrefs::filePath().path() + QStringLiteral(".damaged");
    const struct { const char* name; QByteArray content; } cases[] = {
        {"not JSON", "start_with_lightroom=false"},
        {"an array", "[false]"},
        {"cut off", "{\"start_with_lightroom\": fal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp does not touch this copy. Without the removal, the one from the previous case
        // could be mistaken for this round's.
        QFile::remove(aside);
        writeFile(c.content);
        QStringList boxes;
        HalvexMessageBox::setResponder([&](const HalvexMessageBox::Request& inRequest) {
            boxes << inRequest.text;
            return HalvexMessageBox::Answer(QMessageBox::Ok);
        });
        EXPECT_EQ(KVPluginPrefs::write(false), kHXStatusOK);
        EXPECT_EQ(KVTest::readFile(aside), c.content);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes.first().contains(QStringLiteral("KavoraPluginPrefs.json.damaged"))) << boxes.first().toStdString();
        KVPluginPrefs prefs;
        ASSERT_EQ(KVPluginPrefs::read(prefs), kHXStatusOK);
        EXPECT_FALSE(prefs.start_with_lightroom);
        // The new file is sound: the next OK replaces it without a word.
        EXPECT_EQ(KVPluginPrefs::write(true), kHXStatusOK);
        EXPECT_EQ(boxes.size(), 1);
        // Two files: the preferences and the copy set aside. The second write adds no third.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).filter(QStringLiteral("KavoraPluginPrefs")).size(), 2);
        HalvexMessageBox::setResponder({});
    }
}

TEST_F(KVPluginPrefsTest, UnwritableFolderIsAFailure)
{
    const QString folder = KVPluginPrefs::filePath().parent().path();
    QDir().mkpath(folder);
    // Without write permission no new file can be created in the folder; read and execute stay, so
    // it can still be entered.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    int status = kHXStatusOK;
    // Permission bits do not hold back a user such as root, hence the unprivileged run. Whether it
    // ran is kept apart from the status that write returned.
    const bool ran = KVTest::runAsUnprivileged([&] { status = KVPluginPrefs::write(true); });
    // Restored before the assertions, because a failed ASSERT would leave the folder read-only for
    // later tests.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(ran);
    EXPECT_EQ(status, kHXStatusIOError);
    EXPECT_FALSE(QFile::exists(KVPluginPrefs::filePath().path()));
}

TEST_F(KVPluginPrefsTest, PathsThatCannotHoldTheFileAreFailures)
{
    // Whoever runs the test: a regular file where the folder should be, and a folder where the
    // file should be.
    const QString folder = KVPluginPrefs::filePath().parent().path();
    const QString file = KVPluginPrefs::filePath().path();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> restore;
    };
    const Case cases[] = {
        {"the folder is a file",
         [&] {
             // The folder must be gone before a regular file can take its name.
             QDir(folder).removeRecursively();
             QFile blocker(folder);
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
         },
         [&] {
             QFile::remove(folder);
             QDir().mkpath(folder);
         }},
        {"the file is a folder", [&] { ASSERT_TRUE(QDir().mkpath(file)); }, [&] { QDir(file).removeRecursively(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(KVPluginPrefs::write(true), kHXStatusIOError);
        c.restore();
    }
    // With both obstacles removed the same call succeeds, so the earlier failures have no lasting
    // effect.
    EXPECT_EQ(KVPluginPrefs::write(true), kHXStatusOK);
}
