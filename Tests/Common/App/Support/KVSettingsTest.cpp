/*
 * Runs the settings store against a real INI file and checks its defaults, clamping, parsing and
 * the exact text it stores. The fixture empties the one shared store before a test, so results
 * don't depend on what an earlier test left. Values go in either through the store's setters or
 * straight into its QSettings, which is how out-of-range and malformed values get past those
 * setters. They come back through the typed getters, the raw value, or a second QSettings opened
 * on the same file. The store, the default locale and TZ belong to the whole process, so a test
 * that changes one must not leak it into the next.
 */
#include "Common/App/Support/KVSettings.h"

#include "HXQtCore/HXQtSysInfo.h"
#include "Support/KVTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

class KVSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The same object serves the whole test run, which is why the keys have to be cleared here
        // and not by building a new store.
        mStore = KVSettings::sharedInstance();
        mStore->mSettings->clear();
        // Writes the removal out, so the file doesn't keep keys of the previous test.
        mStore->mSettings->sync();
    }
    // The language test changes the process-wide default locale. Resetting it here also covers a
    // test that ends early.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // What another reader of the INI file sees: only what has reached the disk.
    QVariant onDisk(const QString& inKey) const
    {
        // Takes the path from the store itself, so the helper follows the file wherever the
        // sandbox puts it.
        QSettings file(mStore->mSettings->fileName(), QSettings::IniFormat);
        return file.value(inKey);
    }

    // Borrowed from sharedInstance(), so the fixture doesn't delete it.
    KVSettings* mStore = nullptr;
};

// Sets TZ for the life of the object (and the C library's idea of the local zone with it).
class ScopedTimeZone {
public:
    // Whether TZ was set is recorded apart from its value, because qgetenv() gives an empty array
    // both for an unset variable and for an empty one, and the two can select different zones.
    explicit ScopedTimeZone(const char* inZone) : mHad(qEnvironmentVariableIsSet("TZ")), mOld(qgetenv("TZ"))
    {
        qputenv("TZ", inZone);
        // Changing the variable alone isn't enough for the C library's cached zone data. tzset()
        // makes it read TZ again.
        tzset();
    }
    // Restores the variable first and calls tzset() after it; the other way round, the C library
    // would keep the temporary zone.
    ~ScopedTimeZone()
    {
        if (mHad)
            qputenv("TZ", mOld);
        else
            qunsetenv("TZ");
        tzset();
    }
private:
    bool mHad;
    QByteArray mOld;
};

} // namespace

TEST_F(KVSettingsTest, StoreIsAnIniFileInTheRedirectedUserConfigFolder)
{
    EXPECT_EQ(mStore, KVSettings::sharedInstance());
    EXPECT_EQ(mStore->mSettings->format(), QSettings::IniFormat);
    EXPECT_EQ(mStore->mSettings->scope(), QSettings::UserScope);
    // Matters beyond this test: SetUp() clears the store, so a path outside the sandbox would mean
    // wiping the settings of the user who runs the tests.
    EXPECT_TRUE(mStore->mSettings->fileName().startsWith(KVTest::sandboxRoot() + QStringLiteral("/config/")))
        << mStore->mSettings->fileName().toStdString();
    EXPECT_TRUE(mStore->mSettings->fileName().endsWith(QStringLiteral(".ini")));
    // It holds the analytics id and photo paths: the user's alone, also after it was rewritten.
    mStore->setValue(kKVSettingFaceColumnCount, 2);
    mStore->mSettings->sync();
    // Octal 0600 is read and write for the owner, with no access for group or others.
    EXPECT_EQ(KVTest::fileMode(mStore->mSettings->fileName()), 0600);
}

// The analytics id and the next update check are left out of the getters below, because their
// getters store a value on first read and this test ends by requiring that no key exists.
TEST_F(KVSettingsTest, EveryKeyReadsItsDefaultWhenNothingIsStored)
{
    // text is the key's name without its group. The type held by expected picks the comparison
    // used in the loop.
    struct Row { KVSettingsKey key; const char* text; QVariant expected; };
    const Row table[] = {
        {kKVSettingCropAspectRatio, "CropAspectRatio", 0},
        {kKVSettingBringKavoraForward, "BringKavoraForward", true},
        {kKVSettingShowDebug, "ShowDebug", HXQtSysInfo::isDebugBuild() ? 1 : 0},
        {kKVSettingShowWarnAnalyze, "ShowWarnAnalyze", true},
        {kKVSettingAnalyticsPrivacyState, "AnalyticsPrivacyState", 2},
        {kKVSettingCullRecurse, "CullRecurse", true},
        {kKVSettingCullDetectEyesClosedAndBlurryPhoto, "CullDetectEyesClosedAndBlurryPhoto", true},
        {kKVSettingFaceColumnCount, "FaceColumnCount", 1},
        {kKVSettingAutoDevelopDefaultAmount, "AutoDevelopDefaultAmount", 1.0},
        {kKVSettingAutoDevelopDefaultContrastBias, "AutoDevelopDefaultContrastBias", 0.0},
        {kKVSettingAutoDevelopDefaultTemperatureBias, "AutoDevelopDefaultTemperatureBias", 0.0},
        {kKVSettingAutoDevelopDefaultVibranceBias, "AutoDevelopDefaultVibranceBias", 0.0},
        {kKVSettingCullVisualSimilarity, "CullVisualSimilarity", 1},
        {kKVSettingCullTimeBetweenPhotos, "CullTimeBetweenPhotos", 60},
        {kKVSettingAIAcceleratorVenderID, "AIAcceleratorVenderID", 0},
        {kKVSettingAIAcceleratorDeviceID, "AIAcceleratorDeviceID", 0},
        {kKVSettingAIAcceleratorNumber, "AIAcceleratorNumber", 0},
        {kKVSettingMainWindowPositionV4, "MainWindowPositionV4", QPoint(-1, -1)},
        {kKVSettingMainWindowSizeV4, "MainWindowSizeV4", QSize(-1, -1)},
        {kKVSettingMainWindowStateV4, "MainWindowStateV4", 2},
        {kKVSettingUserApplicationTheme, "UserApplicationTheme", QStringLiteral("base-blue")},
        {kKVSettingTagsmithAddRelatedTerms, "Tagsmith_AddRelatedTerms", true},
        {kKVSettingTagsmithScanFolderNames, "Tagsmith_ScanFolderNames", true},
        {kKVSettingTagsmithAddResultsToStandardKeywords, "Tagsmith_AddResultsToStandardKeywords", false},
        {kKVSettingTagsmithScanObjects, "Tagsmith_ScanObjects", true},
        {kKVSettingTagsmithScanHistogramProperties, "Tagsmith_ScanHistogramProperties", true},
        {kKVSettingTagsmithEstimateGender, "Tagsmith_EstimateGender", false},
        {kKVSettingTagsmithEstimateAge, "Tagsmith_EstimateAge", true},
        {kKVSettingTagsmithHomeHemisphere, "Tagsmith_HomeHemisphere", QString()},
        {kKVSettingTagsmithAddSeasons, "Tagsmith_AddSeasons", true},
        {kKVSettingTagsmithScanFaces, "Tagsmith_ScanFaces", true},
        {kKVSettingTagsmithScanPhotographicProperties, "Tagsmith_ScanPhotographicProperties", true},
        {kKVSettingTagsmithUseGPS, "Tagsmith_UseGPS", false},
        {kKVSettingTimeBetweenPolledScans, "TimeBetweenPolledScans", 300000},
        {kKVSettingRunExploreServiceConsistencyCheck, "RunExploreServiceConsistencyCheck", 0},
        {kKVSettingWriteTagsmithToXmp, "WriteTagsmithToXmp", false},
        {kKVSettingDownloadVersion, "DownloadVersion", QString()},
        {kKVSettingLastModifiedDateTime, "LastModifiedDateTime", QString()},
        {kKVSettingLastPubDate, "LastPubDate", QString()},
        {kKVSettingFeedServerEnum, "FeedServerEnum", 0},
        {kKVSettingCheckForUpdatesOnLaunch, "CheckForUpdatesOnLaunch", true},
        {kKVSettingStackRenderTestPhoto, "StackRenderTestPhoto", QString()},
        {kKVSettingLinkReplyTimeout, "LinkReplyTimeout", 30},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(KVSettings::key(row.key), QLatin1String(row.text));
        const QVariant read = mStore->value(row.key);
        // Doubles are compared as floats with a tolerance. Strings go through toString(), so a
        // missing text passes as empty whether value() returns an empty string or an invalid
        // variant. Other types must match as variants.
        if (row.expected.typeId() == QMetaType::Double)
            EXPECT_FLOAT_EQ(read.toFloat(), row.expected.toFloat());
        else if (row.expected.typeId() == QMetaType::QString)
            EXPECT_EQ(read.toString(), row.expected.toString());
        else
            EXPECT_EQ(read, row.expected) << read.toString().toStdString();
        // The default was handed out without being stored, so the key still counts as absent after
        // the read.
        EXPECT_FALSE(mStore->contains(row.key));
    }
    // key() gives only the last part of the name. For these keys group() supplies the prefix, so
    // the full name in the file is, for example, UpdateV2/FeedServerEnum.
    for (KVSettingsKey key : {kKVSettingDownloadVersion, kKVSettingLastModifiedDateTime, kKVSettingLastPubDate,
                              kKVSettingNextUpdateCheckDateTime, kKVSettingFeedServerEnum})
        EXPECT_EQ(KVSettings::group(key), QStringLiteral("UpdateV2"));
    // This key deals with updates too, yet it sits at the top level of the file. Moving it into
    // the group would lose the values users already have stored.
    EXPECT_TRUE(KVSettings::group(kKVSettingCheckForUpdatesOnLaunch).isEmpty());

    // The typed getters agree with the table.
    EXPECT_TRUE(mStore->bringKavoraForward());
    EXPECT_EQ(mStore->showDebug(), HXQtSysInfo::isDebugBuild());
    EXPECT_TRUE(mStore->cullRecurse());
    EXPECT_TRUE(mStore->cullDetectEyesClosedAndBlurryPhoto());
    EXPECT_EQ(mStore->cullVisualSimilarity(), 1);
    EXPECT_EQ(mStore->cullTimeBetweenPhotos(), 60);
    EXPECT_EQ(mStore->faceColumnCount(), 1);
    EXPECT_EQ(mStore->analyticsPrivacyState(), 2);
    EXPECT_FLOAT_EQ(mStore->autoDevelopDefaultAmount(), 1.0f);
    EXPECT_FLOAT_EQ(mStore->autoDevelopDefaultContrastBias(), 0.0f);
    EXPECT_FLOAT_EQ(mStore->autoDevelopDefaultTemperatureBias(), 0.0f);
    EXPECT_FLOAT_EQ(mStore->autoDevelopDefaultVibranceBias(), 0.0f);
    EXPECT_EQ(mStore->mainWindowPositionV4(), QPoint(-1, -1));
    EXPECT_EQ(mStore->mainWindowSizeV4(), QSize(-1, -1));
    EXPECT_EQ(mStore->userApplicationTheme(), QStringLiteral("base-blue"));
    EXPECT_EQ(mStore->aiAccelerator(), HXCoreGraphicsDeviceID());
    EXPECT_EQ(mStore->cullGradeSettings(), KVCullGradeSettings());
    EXPECT_EQ(mStore->timeBetweenPolledScans(), 300000);
    // The setting is in seconds and the getter answers in milliseconds: the default 30 becomes
    // 30000.
    EXPECT_EQ(mStore->linkReplyTimeoutMs(), 30000);
    CFStringRef version = nullptr, modified = nullptr, published = nullptr;
    mStore->updateFeedState(version, modified, published);
    // With nothing stored the outputs stay null, so the caller has nothing to release.
    EXPECT_EQ(version, nullptr);
    EXPECT_EQ(modified, nullptr);
    EXPECT_EQ(published, nullptr);
    // None of these reads wrote anything.
    EXPECT_TRUE(mStore->mSettings->allKeys().isEmpty());
}

TEST_F(KVSettingsTest, TypedSettersRoundTripThroughTheFile)
{
    HXCoreGraphicsDeviceID device;
    device.vendorID = 0x10de;
    device.deviceID = -7;
    // 2 to the power of 40 is 1099511627776, which doesn't fit in 32 bits. A store that narrowed
    // the number to int would fail the comparison below.
    device.number = 1LL << 40;
    device.reserved = 99;   // not stored
    KVCullGradeSettings grades;
    // Just three fields are edited. The rest keep their defaults, so the comparison at the end
    // also shows that unedited fields survive the trip.
    grades[KVCullGradeSettings::kDupes].rating = 5;
    grades[KVCullGradeSettings::kDupes].pickStatus = -1;
    grades[KVCullGradeSettings::kBlurred].colorNameForLabel = QString();

    mStore->setMainWindowPositionV4(QPoint(120, -40));
    mStore->setMainWindowSizeV4(QSize(1600, 900));
    mStore->setFaceColumnCount(3);
    mStore->setAnalyticsPrivacyState(1);
    mStore->setAIAccelerator(device);
    mStore->setCullGradeSettings(grades);
    mStore->setValue(kKVSettingShowWarnAnalyze, false);
    mStore->setValue(kKVSettingFeedServerEnum, 4);
    // The setters above may leave changes pending. They have to be written before the file is
    // examined through another QSettings.
    mStore->sync();

    // A second reader of the same file: what it reads is what the next start reads.
    QSettings file(mStore->mSettings->fileName(), QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("MainWindowPositionV4")).toPoint(), QPoint(120, -40));
    EXPECT_EQ(file.value(QStringLiteral("MainWindowSizeV4")).toSize(), QSize(1600, 900));
    EXPECT_EQ(file.value(QStringLiteral("FaceColumnCount")).toInt(), 3);
    EXPECT_EQ(file.value(QStringLiteral("AnalyticsPrivacyState")).toInt(), 1);
    EXPECT_EQ(file.value(QStringLiteral("AIAcceleratorNumber")).toLongLong(), 1LL << 40);
    EXPECT_EQ(file.value(QStringLiteral("ShowWarnAnalyze")).toBool(), false);
    // The group is part of the stored name, and the next check makes sure the value wasn't also
    // written at the top level.
    EXPECT_EQ(file.value(QStringLiteral("UpdateV2/FeedServerEnum")).toInt(), 4);
    EXPECT_FALSE(file.contains(QStringLiteral("FeedServerEnum")));
    const QJsonObject stored = file.value(QStringLiteral("CullGradeSettings")).toJsonDocument().object();
    EXPECT_EQ(stored.value(QStringLiteral("dupes_grade")).toObject().value(QStringLiteral("pickStatus")).toInt(), -1);
    // Two grades were edited, but the whole table of four is written.
    EXPECT_EQ(stored.size(), 4);

    EXPECT_EQ(mStore->mainWindowPositionV4(), QPoint(120, -40));
    EXPECT_EQ(mStore->faceColumnCount(), 3);
    EXPECT_EQ(mStore->analyticsPrivacyState(), 1);
    // The 99 wasn't stored, so the getter can't return it. The expected value drops it before the
    // two are compared.
    device.reserved = 0;
    EXPECT_EQ(mStore->aiAccelerator(), device);
    EXPECT_EQ(mStore->cullGradeSettings(), grades);

    // Privacy states other than 0 and 1 are refused.
    mStore->setAnalyticsPrivacyState(2);
    // A refused value leaves the earlier 1 in place. Since 2 is also what an absent key reads as,
    // the setter can't be used to go back to that initial state.
    mStore->setAnalyticsPrivacyState(-1);
    EXPECT_EQ(mStore->analyticsPrivacyState(), 1);
}

TEST_F(KVSettingsTest, FaceColumnCountIsAlwaysOneToThree)
{
    // The getter clamps to 1 through 3: 0 and -4 give 1, while 4 and 1000 give 3. Text that isn't
    // a number gives 1 as well.
    struct Row { QVariant stored; int expected; };
    const Row table[] = {{0, 1}, {-4, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {1000, 3}, {QStringLiteral("two"), 1}};
    for (const Row& row : table) {
        SCOPED_TRACE(row.stored.toString().toStdString());
        // Written directly into QSettings, as a hand-edited file would have it, so it is the
        // getter that has to enforce the range.
        mStore->mSettings->setValue(QStringLiteral("FaceColumnCount"), row.stored);
        EXPECT_EQ(mStore->faceColumnCount(), row.expected);
    }
}

TEST_F(KVSettingsTest, LinkReplyTimeoutIsSecondsWithinOneToSixHundred)
{
    // The clamp applies to the seconds, before they become milliseconds: 100000 is cut to 600 and
    // gives 600000, and 0 is raised to 1 and gives 1000. Numeric text such as "45" is accepted.
    // Text that is no number gives the default of 30 seconds, not the minimum, so a failed
    // conversion must be told apart from a stored 0.
    struct Row { QVariant stored; int expectedMs; };
    const Row table[] = {{5, 5000}, {0, 1000}, {-3, 1000}, {600, 600000}, {100000, 600000},
                         {QStringLiteral("45"), 45000}, {QStringLiteral("soon"), 30000}};
    for (const Row& row : table) {
        SCOPED_TRACE(row.stored.toString().toStdString());
        mStore->mSettings->setValue(QStringLiteral("LinkReplyTimeout"), row.stored);
        EXPECT_EQ(mStore->linkReplyTimeoutMs(), row.expectedMs);
    }
    mStore->mSettings->remove(QStringLiteral("LinkReplyTimeout"));
}

TEST_F(KVSettingsTest, AnalyticsUUIDIsMadeOnceAndKept)
{
    // The store is empty here, so this first read creates the id and saves it. The later read has
    // to return the same text.
    const QString first = mStore->analyticsUUIDV2();
    // 32 hex digits and 4 hyphens make 36 characters. QUuid's default text form adds braces and
    // would give 38.
    EXPECT_EQ(first.size(), 36);
    EXPECT_FALSE(QUuid::fromString(first).isNull());
    EXPECT_EQ(mStore->analyticsUUIDV2(), first);
    EXPECT_EQ(mStore->mSettings->value(QStringLiteral("AnalyticsUUIDV2")).toString(), first);

    // An empty text that is stored counts as present: the getter returns it and makes no new id.
    // The test for a missing id must therefore ask whether the key exists, not whether its value
    // is empty.
    mStore->mSettings->setValue(QStringLiteral("AnalyticsUUIDV2"), QString());
    EXPECT_EQ(mStore->analyticsUUIDV2(), QString());
}

TEST_F(KVSettingsTest, LanguageCodeKeepsTheElevenLanguagesAndElseEnglish)
{
    // A three-letter code works like the two-letter one, as "deu" shows. "pl" is a real language
    // outside the supported set and falls back to English just as the unknown "xx" does.
    struct Row { const char* stored; QLocale::Language expected; };
    const Row table[] = {{"de", QLocale::German}, {"ja", QLocale::Japanese}, {"pt", QLocale::Portuguese},
                         {"zh", QLocale::Chinese}, {"nl", QLocale::Dutch}, {"deu", QLocale::German},
                         {"pl", QLocale::English}, {"xx", QLocale::English}, {"", QLocale::English}};
    for (const Row& row : table) {
        SCOPED_TRACE(row.stored);
        mStore->mSettings->setValue(QStringLiteral("LanguageCode"), QString::fromLatin1(row.stored));
        EXPECT_EQ(mStore->languageCode(), row.expected);
    }

    mStore->mSettings->remove(QStringLiteral("LanguageCode"));
    // With no stored code the language comes from the default locale, under the same restriction:
    // French is kept, Polish becomes English.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(mStore->languageCode(), QLocale::French);
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    EXPECT_EQ(mStore->languageCode(), QLocale::English);
}

TEST_F(KVSettingsTest, NextUpdateCheckIsStoredAndReadInUtc)
{
    // The expected moment is one day from now. The extra second on either side allows for the time
    // the call takes and for fractions of a second that the stored text can't hold.
    const QDateTime before = QDateTime::currentDateTimeUtc().addDays(1).addSecs(-1);
    // Nothing is stored yet, so this read makes up the time and also writes it.
    const QDateTime made = mStore->nextUpdateCheckDateTime();
    const QDateTime after = QDateTime::currentDateTimeUtc().addDays(1).addSecs(1);
    EXPECT_TRUE(made >= before && made <= after);
    EXPECT_EQ(made.timeSpec(), Qt::UTC);
    const QString stored = mStore->value(kKVSettingNextUpdateCheckDateTime).toString();
    // The text has no leading zeros in month and day and names no zone, so reader and writer must
    // both take it as UTC.
    EXPECT_EQ(stored, made.toString(QStringLiteral("M-d-yyyy hh:mm:ss")));
    // Later reads give the stored instant (to the second).
    EXPECT_EQ(mStore->nextUpdateCheckDateTime().toSecsSinceEpoch(), made.toSecsSinceEpoch());

    mStore->setValue(kKVSettingNextUpdateCheckDateTime, QStringLiteral("12-31-2030 23:59:00"));
    EXPECT_EQ(mStore->nextUpdateCheckDateTime(), QDateTime(QDate(2030, 12, 31), QTime(23, 59), Qt::UTC));

    // A text in another form counts as absent and is replaced.
    mStore->setValue(kKVSettingNextUpdateCheckDateTime, QStringLiteral("2030-12-31"));
    const QDateTime replaced = mStore->nextUpdateCheckDateTime();
    // This time is made later than the first one, hence the wider upper limit.
    EXPECT_TRUE(replaced >= before && replaced <= after.addSecs(5));
    EXPECT_NE(mStore->value(kKVSettingNextUpdateCheckDateTime).toString(), QStringLiteral("2030-12-31"));

    // A time given in a local zone is stored as the same instant in UTC.
    const QDateTime local(QDate(2031, 6, 1), QTime(12, 0), QTimeZone(3600 * 2));
    mStore->setNextUpdateCheckDateTime(local);
    // 12:00 at two hours ahead of UTC is 10:00 UTC. The conversion has to come before formatting,
    // as the text carries no offset.
    EXPECT_EQ(mStore->value(kKVSettingNextUpdateCheckDateTime).toString(), QStringLiteral("6-1-2031 10:00:00"));
    EXPECT_EQ(mStore->nextUpdateCheckDateTime(), local.toUTC());
}

TEST_F(KVSettingsTest, NextUpdateCheckInALocalDaylightSavingGapStillParses)
{
    // Stays in force until the test returns, when the destructor puts the old zone back.
    ScopedTimeZone zone("America/New_York");
    // 02:30 on 10 March 2030 does not exist on New York's clocks.
    const QDateTime asLocal(QDate(2030, 3, 10), QTime(2, 30), Qt::LocalTime);
    // Checks that the zone change took effect. It doesn't stop the test, because the checks below
    // hold in any zone.
    EXPECT_FALSE(asLocal.isValid()) << "the local zone has no gap here; the case below proves less";

    mStore->setValue(kKVSettingNextUpdateCheckDateTime, QStringLiteral("3-10-2030 02:30:00"));
    const QDateTime read = mStore->nextUpdateCheckDateTime();
    // Clocks there jump from 02:00 to 03:00 that night. Parsing the text as local time and
    // converting afterwards would meet a time that doesn't exist, and the getter could then
    // discard a good value. Parsing it as UTC has no such gap.
    EXPECT_EQ(read, QDateTime(QDate(2030, 3, 10), QTime(2, 30), Qt::UTC));
    // Kept, not taken for absent and overwritten.
    EXPECT_EQ(mStore->value(kKVSettingNextUpdateCheckDateTime).toString(), QStringLiteral("3-10-2030 02:30:00"));

    // Setting it from the gap's instant writes the same text back.
    mStore->setNextUpdateCheckDateTime(read);
    EXPECT_EQ(mStore->value(kKVSettingNextUpdateCheckDateTime).toString(), QStringLiteral("3-10-2030 02:30:00"));
}

TEST_F(KVSettingsTest, CullGradesOverlayTheDefaultsMemberByMember)
{
    const KVCullGradeSettings defaults;
    // grade is the one entry that the JSON names; rating, pick and label are what it must read as
    // afterwards.
    struct Row { const char* name; QByteArray json; int grade; int rating; int pick; const char* label; };
    // A member that has any content replaces its grade as a whole: without a rating, dupes reads 0
    // and not its default 3, and without a label, blurred reads empty and not "red". An empty
    // object changes nothing, so eyes closed keeps 1, 0 and "yellow". The text "none" becomes an
    // empty label, while "Yellow" keeps its capital letter.
    const Row table[] = {
        {"only dupes", R"({"dupes_grade":{"rating":5,"pickStatus":1,"colorNameForLabel":"green"}})",
         KVCullGradeSettings::kDupes, 5, 1, "green"},
        {"dupes without rating", R"({"dupes_grade":{"pickStatus":-1,"colorNameForLabel":"blue"}})",
         KVCullGradeSettings::kDupes, 0, -1, "blue"},
        {"blurred without label", R"({"blurred_grade":{"rating":1,"pickStatus":0}})",
         KVCullGradeSettings::kBlurred, 1, 0, ""},
        {"empty member keeps default", R"({"eyes_closed_grade":{}})", KVCullGradeSettings::kEyesClosed, 1, 0, "yellow"},
        {"\"none\" is no label", R"({"select_grade":{"rating":4,"pickStatus":0,"colorNameForLabel":"none"}})",
         KVCullGradeSettings::kSelect, 4, 0, ""},
        {"other labels as stored", R"({"blurred_grade":{"rating":2,"pickStatus":0,"colorNameForLabel":"Yellow"}})",
         KVCullGradeSettings::kBlurred, 2, 0, "Yellow"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        mStore->mSettings->setValue(QStringLiteral("CullGradeSettings"), QJsonDocument::fromJson(row.json));
        const KVCullGradeSettings read = mStore->cullGradeSettings();
        for (int i = 0; i < KVCullGradeSettings::kCount; ++i) {
            SCOPED_TRACE(i);
            // Grades that the JSON doesn't mention must still have their default values.
            if (i != row.grade) {
                EXPECT_EQ(read[i].rating, defaults[i].rating);
                EXPECT_EQ(read[i].colorNameForLabel, defaults[i].colorNameForLabel);
                continue;
            }
            EXPECT_EQ(read[i].rating, row.rating);
            EXPECT_EQ(read[i].pickStatus, row.pick);
            EXPECT_EQ(read[i].colorNameForLabel, QLatin1String(row.label));
            // The key is fixed by the position in the table and isn't taken from the stored JSON.
            EXPECT_EQ(read[i].key, defaults[i].key);
        }
    }

    // Unparsable or non-object values give exactly the defaults; hand-written JSON text is read.
    for (const QVariant& bad : {QVariant(QStringLiteral("not json")), QVariant(42), QVariant(QStringLiteral("[1,2]"))}) {
        // The three cases fail at different steps: text that doesn't parse, a number that is no
        // document at all, and valid JSON whose top level is an array instead of an object.
        mStore->mSettings->setValue(QStringLiteral("CullGradeSettings"), bad);
        EXPECT_EQ(mStore->cullGradeSettings(), defaults);
    }
    // Stored as plain text and not as a QJsonDocument, which is what someone editing the file by
    // hand would produce. The getter has to parse it itself.
    mStore->mSettings->setValue(QStringLiteral("CullGradeSettings"),
                                QStringLiteral(R"({"select_grade":{"rating":2,"pickStatus":1,"colorNameForLabel":""}})"));
    EXPECT_EQ(mStore->cullGradeSettings()[KVCullGradeSettings::kSelect].rating, 2);
}

TEST_F(KVSettingsTest, OldPolledScanIntervalIsReplacedOnce)
{
    mStore->setValue(kKVSettingTimeBetweenPolledScans, 60000);
    // A stored 60000 is replaced by the default, and the next check shows that the new number is
    // also written back, not merely substituted on the way out.
    EXPECT_EQ(mStore->timeBetweenPolledScans(), 300000);
    EXPECT_EQ(mStore->value(kKVSettingTimeBetweenPolledScans).toInt(), 300000);
    mStore->setValue(kKVSettingTimeBetweenPolledScans, 120000);
    // Less than the default and still kept, so 300000 isn't a lower limit.
    EXPECT_EQ(mStore->timeBetweenPolledScans(), 120000);
    EXPECT_EQ(mStore->value(kKVSettingTimeBetweenPolledScans).toInt(), 120000);
}

TEST_F(KVSettingsTest, ShowDebugIsWrittenBackAndFlushed)
{
    // Nothing is stored at this point, so the default, which depends on the build type, becomes an
    // explicit value in the file.
    mStore->storeShowDebug();
    EXPECT_EQ(onDisk(QStringLiteral("ShowDebug")).toInt(), HXQtSysInfo::isDebugBuild() ? 1 : 0);
    mStore->mSettings->setValue(QStringLiteral("ShowDebug"), 7);
    EXPECT_TRUE(mStore->showDebug());
    // The getter reduces the stored 7 to true, and writing that back leaves 1 in the file.
    mStore->storeShowDebug();
    EXPECT_EQ(onDisk(QStringLiteral("ShowDebug")).toInt(), 1);
}

TEST_F(KVSettingsTest, PanePreferencesAreFlushedAndReportAbsence)
{
    IHalvexPanePreferences* panes = mStore;
    // A pane with no stored entry counts as not hidden.
    EXPECT_FALSE(panes->isUserHidden(QStringLiteral("CullPanes")));
    bool expanded = true;
    // The return value says whether a state was stored; the state itself goes into the last
    // argument. On false that argument is left alone, so the caller's initial value serves as the
    // default.
    EXPECT_FALSE(panes->getExpanded(QStringLiteral("CullPanes"), QStringLiteral("Faces"), expanded));
    EXPECT_TRUE(expanded);

    panes->setUserHidden(QStringLiteral("CullPanes"), true);
    panes->setExpanded(QStringLiteral("CullPanes"), QStringLiteral("Faces"), false);
    EXPECT_EQ(onDisk(QStringLiteral("CullPanes/UserHidden")).toBool(), true);
    EXPECT_EQ(onDisk(QStringLiteral("CullPanes/Faces/Expanded")).toBool(), false);
    EXPECT_TRUE(panes->isUserHidden(QStringLiteral("CullPanes")));
    // Now the return value is true and the state false. A caller that mixes up the two would treat
    // a collapsed pane as one without a stored state.
    EXPECT_TRUE(panes->getExpanded(QStringLiteral("CullPanes"), QStringLiteral("Faces"), expanded));
    EXPECT_FALSE(expanded);
    // The parts are joined with a slash, which QSettings takes as its group separator, so the
    // names nest in the file.
    EXPECT_EQ(KVSettings::subPaneKey(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")), QStringLiteral("a/b/c"));
}

TEST_F(KVSettingsTest, TabbedWidgetListsReplaceTheCallersListOnlyWhenStored)
{
    IHalvexTabbedWidgetPreferences* tabs = mStore;
    using Setter = void (IHalvexTabbedWidgetPreferences::*)(const QString&, const QStringList&);
    using Getter = bool (IHalvexTabbedWidgetPreferences::*)(const QString&, QStringList&);
    // Member function pointers let the three setter and getter pairs share one loop. leaf is the
    // last part of the key that the pair must use.
    struct Row { const char* leaf; Setter set; Getter get; };
    const Row table[] = {
        {"SortOrder", &IHalvexTabbedWidgetPreferences::setSortOrder, &IHalvexTabbedWidgetPreferences::getSortOrder},
        {"SelectionOrder", &IHalvexTabbedWidgetPreferences::setSelectionOrder,
         &IHalvexTabbedWidgetPreferences::getSelectionOrder},
        {"UserHidden", &IHalvexTabbedWidgetPreferences::setUserHiddenTabs,
         &IHalvexTabbedWidgetPreferences::getUserHiddenTabs},
    };
    const QString widget = QStringLiteral("mTabbedWidget");
    for (const Row& row : table) {
        SCOPED_TRACE(row.leaf);
        QStringList list{QStringLiteral("keep")};
        // The rows share one widget name, so this also shows that the pairs don't share a key:
        // after SortOrder has been written, SelectionOrder still reports nothing stored.
        EXPECT_FALSE((tabs->*row.get)(widget, list));
        EXPECT_EQ(list, QStringList{QStringLiteral("keep")});
        const QStringList stored{QStringLiteral("develop"), QStringLiteral("cull"), QStringLiteral("jobs")};
        (tabs->*row.set)(widget, stored);
        EXPECT_TRUE((tabs->*row.get)(widget, list));
        // The stored list replaces the caller's entries; "keep" is gone and nothing was appended
        // to it.
        EXPECT_EQ(list, stored);
        EXPECT_EQ(mStore->mSettings->value(widget + QLatin1Char('/') + QLatin1String(row.leaf)).toStringList(), stored);
    }
}

TEST_F(KVSettingsTest, UpdateFeedStateLivesInItsGroup)
{
    CFStringRef version = HXCFStringCreate(QStringLiteral("2.1.0"));
    CFStringRef published = HXCFStringCreate(QStringLiteral("Tue, 01 Jul 2031 10:00:00 GMT"));
    // The null stands for a feed that gave no modification time. Both strings are released right
    // after the call, so the store must not depend on the caller's references for what it reads
    // back later.
    mStore->setUpdateFeedState(version, nullptr, published);
    CFRelease(version);
    CFRelease(published);
    EXPECT_EQ(mStore->mSettings->value(QStringLiteral("UpdateV2/DownloadVersion")).toString(), QStringLiteral("2.1.0"));
    // The null is recorded as a key without usable text instead of being skipped, so an older time
    // can't survive next to a newer version.
    EXPECT_TRUE(mStore->mSettings->contains(QStringLiteral("UpdateV2/LastModifiedDateTime")));

    CFStringRef outVersion = nullptr, outModified = nullptr, outPublished = nullptr;
    mStore->updateFeedState(outVersion, outModified, outPublished);
    EXPECT_EQ(HXCFStringGetQString(outVersion), QStringLiteral("2.1.0"));
    // The key exists, yet its empty value comes back as null and not as an empty string.
    EXPECT_EQ(outModified, nullptr);
    EXPECT_EQ(HXCFStringGetQString(outPublished), QStringLiteral("Tue, 01 Jul 2031 10:00:00 GMT"));
    // The caller owns the strings it receives and has to release them. outModified is left out
    // because CFRelease() doesn't accept null.
    CFRelease(outVersion);
    CFRelease(outPublished);
}
