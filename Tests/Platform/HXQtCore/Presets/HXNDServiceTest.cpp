/*
 * Runs the single preset service against a folder made for each test and checks what it stores,
 * finds, refuses and reads in. The fixture starts the service before a test and stops it
 * afterwards. Helpers save a category, build presets that refer to its uuid, and list the names
 * the service returns. Since the service is one shared instance, a restart on the same folder
 * shows what really reached the store. Objects handed out through out-pointers carry a reference
 * that the test adopts or releases.
 */
#include "HXQtCore/Presets/HXNDService.h"
#include "HXQtCore/HXSqliteDb.h"

#include "Support/KVTestSupport.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/Presets/HXNDPresetCategory.h"
#include "HXQtCore/Presets/HXNDPresetWrapper.h"
#include "HXQtCore/Presets/HXNDSearchParams.h"
#include "HXQtCore/Presets/HXNDServiceParams.h"
#include "HXQtCore/Presets/IHXNDServicePresetIterator.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Holds the folder and the helpers. The helpers use EXPECT or ASSERT inside their own bodies, so a
// failure in one is recorded but does not end the calling test.
class HXNDServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder has to be known first, because start() derives the service's three paths from
        // it.
        mRoot = HXQtPath(KVTest::makeTempDir());
        start();
    }
    // The failure test ends with the service already stopped, so shutdown() must tolerate a second
    // call.
    void TearDown() override { HXNDService::instance()->shutdown(); }

    void start()
    {
        // adopt() takes over the reference that new created, so nothing else has to release the
        // parameters. Store, user folder and factory folder are separate children of mRoot, which
        // lets a test put files into one of them without touching the others.
        auto params = HXRef<HXNDServiceParams>::adopt(new HXNDServiceParams(
            false, mRoot.child("NDService"), mRoot.child("User"), mRoot.child("Factory"), nullptr, "guid"));
        ASSERT_EQ(HXNDService::instance()->initialize(params.get()), kHXStatusOK);
    }
    // Keeps mRoot, so the second run opens the store the first one left. Pointers to wrappers made
    // earlier stay usable, but anything read through the service afterwards has come from disk.
    void restart()
    {
        HXNDService::instance()->shutdown();
        start();
    }

    // Saves a category for one plug-in and returns the same object. No uuid is set here, yet
    // presets are linked by uuid, so the save has to come before makePreset().
    HXRef<HXNDPresetCategory> saveCategory(const QString& inType)
    {
        auto category = HXRef<HXNDPresetCategory>::make();
        category->mUsage = kHXNDUsageStyle;
        category->mName = QStringLiteral("Styles");
        category->mType = inType;
        category->mUserCanAddPresets = true;
        category->setPluginID({QStringLiteral("com.halvex.kavora")});
        EXPECT_EQ(service()->saveCategory(category.get(), QString()), kHXStatusOK);
        return category;
    }
    // Builds a preset in memory only; the caller saves it. The content is the name plus "-data",
    // so the name "Plain" gives the bytes "Plain-data" and a test can work out the expected
    // content from the name.
    HXRef<HXNDPresetWrapper> makePreset(const QString& inName, const HXNDPresetCategory& inCategory, bool inFactory)
    {
        auto preset = HXRef<HXNDPresetWrapper>::make();
        preset->setUsage(kHXNDUsageStyle);
        preset->setFactory(inFactory);
        preset->setName(inName);
        CFDataRef data = HXCFDataCreate(inName.toUtf8() + "-data");
        preset->setData(data, false);
        // HXCFDataCreate gives the caller a reference, which is dropped here. The preset must go
        // on serving the bytes after this.
        CFRelease(data);
        preset->addCategoryMembership(inCategory.uuid());
        return preset;
    }
    // Lists names in the order the iterator yields them. Callers compare whole lists, so a change
    // of order fails a test just as a missing preset does.
    QStringList namesIn(HXNDPresetCategory* inCategory, bool inUserOnly)
    {
        IHXNDServicePresetIterator* it = nullptr;
        EXPECT_EQ(service()->presetsByCategoryCopy(inCategory, inUserOnly, &it), kHXStatusOK);
        QStringList names;
        HXNDPresetWrapper* preset = nullptr;
        // The loop checks the iterator as well, because a failed EXPECT above does not stop the
        // helper and it may still be null. The presets are not released here; only the iterator
        // is.
        while (it && it->next(preset))
            names.append(preset->name());
        if (it)
            it->Release();
        return names;
    }
    static HXNDService* service() { return HXNDService::instance(); }

    HXQtPath mRoot;
};

} // namespace

// Follows one user preset and one factory preset through save, restart, lookup, update, search and
// delete.
TEST_F(HXNDServiceTest, PresetsAndCategoriesSurviveARestart)
{
    auto category = saveCategory(QStringLiteral("kavora.styles"));
    // An empty uuid would make both presets below point at no category, and the later list checks
    // would fail for a misleading reason.
    ASSERT_FALSE(category->uuid().empty());
    // Names that would break a statement or a path are plain values.
    const QString tricky = QStringLiteral("Robert'); DROP TABLE presets;-- ../../x");
    auto user = makePreset(tricky, *category, false);
    auto factory = makePreset(QStringLiteral("Factory Look"), *category, true);
    ASSERT_EQ(service()->savePreset(user.get(), false, QString()), kHXStatusOK);
    ASSERT_EQ(service()->savePreset(factory.get(), true, QString()), kHXStatusOK);
    QString uuid;
    // Kept as a string across the restart, so the later lookup does not depend on a wrapper from
    // the first run.
    ASSERT_TRUE(user->getUUID(uuid));

    restart();

    // The call hands out a reference through the pointer. It is adopted only after the null check,
    // and then released when stored goes out of scope.
    HXNDPresetCategory* found = nullptr;
    ASSERT_EQ(service()->getCategoryCopy(kHXNDUsageStyle, "kavora.styles", "com.halvex.kavora", &found), kHXStatusOK);
    ASSERT_NE(found, nullptr);
    auto stored = HXRef<HXNDPresetCategory>::adopt(found);
    EXPECT_EQ(stored->uuid(), category->uuid());
    EXPECT_TRUE(stored->mUserCanAddPresets);
    // Another product, or another type, has no such category.
    HXNDPresetCategory* none = nullptr;
    // A category that does not match is no error: the status is OK and the pointer stays null. A
    // missing preset, by contrast, gives kHXStatusNotFound.
    EXPECT_EQ(service()->getCategoryCopy(kHXNDUsageStyle, "kavora.styles", "com.other", &none), kHXStatusOK);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(service()->getCategoryCopy(kHXNDUsageStyle, "other", "com.halvex.kavora", &none), kHXStatusOK);
    EXPECT_EQ(none, nullptr);

    // The order is that of saving, not of the alphabet: the name starting with "R" was saved first
    // and comes before "Factory Look".
    EXPECT_EQ(namesIn(stored.get(), false), (QStringList{tricky, QStringLiteral("Factory Look")}));
    EXPECT_EQ(namesIn(stored.get(), true), QStringList{tricky});

    HXNDPresetWrapper* read = nullptr;
    ASSERT_EQ(service()->getPresetCopy(QStringToNdServiceUuid(uuid), &read), kHXStatusOK);
    auto copy = HXRef<HXNDPresetWrapper>::adopt(read);
    EXPECT_EQ(copy->name(), tricky);
    EXPECT_EQ(copy->dataBytes(), tricky.toUtf8() + "-data");
    EXPECT_FALSE(copy->isFactory());
    // Taken before the update so that the second save can be compared with it.
    const QDateTime created = copy->created();
    EXPECT_TRUE(created.isValid());

    // An update replaces the content and keeps the first-stored time.
    CFDataRef changed = HXCFDataCreate("changed");
    // The wrapper still carries the uuid it was read with, so saving it addresses the existing
    // preset instead of adding one.
    copy->setData(changed, false);
    CFRelease(changed);
    ASSERT_EQ(service()->savePreset(copy.get(), false, QString()), kHXStatusOK);
    // The pointer can be reused without a release, because copy already owns the reference it
    // held.
    ASSERT_EQ(service()->getPresetCopy(copy->uuid(), &read), kHXStatusOK);
    auto updated = HXRef<HXNDPresetWrapper>::adopt(read);
    EXPECT_EQ(updated->dataBytes(), QByteArray("changed"));
    EXPECT_EQ(updated->created(), created);

    // The search text is lower case and still has to match "Factory Look". The other preset's name
    // does not contain it, hence exactly one result.
    HXNDSearchParams search(QStringLiteral("factory"), QStringLiteral("com.halvex.kavora"), false, false, kHXNDUsageStyle);
    IHXNDServicePresetIterator* results = nullptr;
    ASSERT_EQ(service()->searchPresets(search, &results, nullptr), kHXStatusOK);
    EXPECT_EQ(results->count(), 1);
    results->Release();

    ASSERT_EQ(service()->deletePreset(copy->uuid(), true, QString()), kHXStatusOK);
    EXPECT_EQ(service()->getPresetCopy(copy->uuid(), &read), kHXStatusNotFound);
    // The pointer was last set by the successful read before the update, so null here shows that a
    // failed read clears it and leaves no stale object.
    EXPECT_EQ(read, nullptr);
}

// Runs rejected calls from a table, then checks that the one stored preset is still there and that
// a stopped service refuses work.
TEST_F(HXNDServiceTest, FailuresComeBackAsTheirStatusAndChangeNothing)
{
    auto category = saveCategory(QStringLiteral("t"));
    auto factory = makePreset(QStringLiteral("Kept"), *category, true);
    ASSERT_EQ(service()->savePreset(factory.get(), false, QString()), kHXStatusOK);
    // An empty name is the only thing wrong with this preset; its category and data are valid.
    auto nameless = makePreset(QString(), *category, false);
    HXNDPresetWrapper* out = nullptr;
    auto typeless = HXRef<HXNDPresetCategory>::make();

    // The call is kept as a function so that it runs inside the loop, under the trace that names
    // the case. The lambdas capture by reference and must not outlive the locals above.
    struct Case {
        const char* what;
        std::function<int()> call;
        int status;
    };
    const Case cases[] = {
        {"null preset", [&] { return service()->savePreset(nullptr, false, QString()); }, kHXStatusBadInput},
        {"nameless preset", [&] { return service()->savePreset(nameless.get(), false, QString()); }, kHXStatusBadInput},
        {"category without type", [&] { return service()->saveCategory(typeless.get(), QString()); }, kHXStatusBadInput},
        {"empty uuid read", [&] { return service()->getPresetCopy("", &out); }, kHXStatusEmptyID},
        {"empty uuid delete", [&] { return service()->deletePreset("", true, QString()); }, kHXStatusEmptyID},
        {"unknown uuid read", [&] { return service()->getPresetCopy("NOPE", &out); }, kHXStatusNotFound},
        {"unknown uuid delete", [&] { return service()->deletePreset("NOPE", false, QString()); }, kHXStatusNotFound},
        {"factory delete refused", [&] { return service()->deletePreset(factory->uuid(), true, QString()); },
         kHXStatusNotSupported},
        {"list without category", [&] {
             IHXNDServicePresetIterator* it = nullptr;
             return service()->presetsByCategoryCopy(nullptr, false, &it);
         }, kHXStatusBadInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.status);
        // Shared by all cases, so a failed read that left something in the pointer shows up in the
        // case that did it.
        EXPECT_EQ(out, nullptr);
    }
    // One name proves two things: the refused delete kept the factory preset, and the rejected
    // saves added nothing.
    EXPECT_EQ(namesIn(category.get(), false), QStringList{QStringLiteral("Kept")});

    // A stopped service answers every call with "not running" and hands nothing out.
    service()->shutdown();
    // The plain instance() still returns an object to call after shutdown, while the call that
    // adds a reference gives null.
    EXPECT_EQ(HXNDService::sharedInstanceAddRef(), nullptr);
    EXPECT_EQ(service()->getPresetCopy(factory->uuid(), &out), kHXStatusServiceNotRunning);
    EXPECT_EQ(service()->savePreset(factory.get(), false, QString()), kHXStatusServiceNotRunning);
    HXNDPresetCategory* cat = nullptr;
    EXPECT_EQ(service()->getCategoryCopy(kHXNDUsageStyle, "t", QString(), &cat), kHXStatusServiceNotRunning);
}

// Replaces the database with bytes that are not SQLite and expects a working, empty service with
// the old bytes preserved.
TEST_F(HXNDServiceTest, DamagedStoreIsKeptAsideAndTheServiceStartsEmpty)
{
    // Stopped first, so the service does not have the store in use while the file is overwritten.
    service()->shutdown();
    const HXQtPath store = mRoot.child("NDService").child("Presets.db");
    const QByteArray garbage(4096, 'x');
    {
        // The inner scope closes the file, which flushes the bytes to disk before the service
        // opens it.
        QFile file(store.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(garbage);
    }
    // Must exist before start(), since the failure to open is logged while the service
    // initializes.
    HXLogCapture capture;
    start();
    // start() itself demands kHXStatusOK, so the open failure is reported through the log alone,
    // and once.
    EXPECT_EQ(capture.countStatus(kHXStatusDatabaseOpen), 1);
    QFile aside(store.path() + ".damaged");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), garbage);
    // Saving and listing again shows that a new store took the damaged one's place.
    auto category = saveCategory(QStringLiteral("t"));
    EXPECT_TRUE(namesIn(category.get(), false).isEmpty());
}

// Covers settings that come from a sidecar file and settings stored directly for a photo. The
// photo files themselves are never created; the service works from their paths.
TEST_F(HXNDServiceTest, PhotoSettingsAndSidecars)
{
    const QString photo = mRoot.child("photo.jpg").path();
    HXNDPresetWrapper* settings = nullptr;
    // No settings yet is an OK status with a null pointer, so callers have to check both.
    ASSERT_EQ(service()->getSettingForPhotoCopy(photo, &settings, "com.halvex.kavora", false), kHXStatusOK);
    EXPECT_EQ(settings, nullptr);

    // Starts as true so that the false below must have been written by the call.
    bool updated = true;
    EXPECT_EQ(service()->updateFromSidecarByPhotoPath(photo, updated), kHXStatusOK);   // no sidecar yet
    EXPECT_FALSE(updated);

    // The suffix is added to the full name, giving photo.jpg.halvex beside photo.jpg.
    QFile sidecar(photo + ".halvex");
    ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
    sidecar.write(R"({"settings": {"Exposure2012": 0.5}})");
    // Closing flushes the text; otherwise the service could read an empty or partial file.
    sidecar.close();
    ASSERT_EQ(service()->updateFromSidecarByPhotoPath(photo, updated), kHXStatusOK);
    EXPECT_TRUE(updated);
    ASSERT_EQ(service()->getSettingForPhotoCopy(photo, &settings, "com.halvex.kavora", false), kHXStatusOK);
    ASSERT_NE(settings, nullptr);
    // Only the value of "settings" is stored, written compactly: the outer object and the space
    // after the colon are gone.
    EXPECT_EQ(settings->dataBytes(), QByteArray(R"({"Exposure2012":0.5})"));
    EXPECT_TRUE(settings->created().isValid());
    settings->Release();

    // A broken sidecar is refused and the stored copy stays.
    ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly | QIODevice::Truncate));
    sidecar.write("{ not json");
    sidecar.close();
    EXPECT_EQ(service()->updateFromSidecarByPhotoPath(photo, updated), kHXStatusBadInput);
    ASSERT_EQ(service()->getSettingForPhotoCopy(photo, &settings, QString(), false), kHXStatusOK);
    ASSERT_NE(settings, nullptr);
    settings->Release();

    // Forgetting the sidecar copies leaves the sidecar file and the photo's own settings.
    const QString other = mRoot.child("other.jpg").path();
    // Stored directly and without a sidecar, so this entry must outlive the deletion that follows.
    ASSERT_EQ(service()->setSettingForPhoto(other, "{}", QString()), kHXStatusOK);
    ASSERT_EQ(service()->deleteAllSidecarMetadata(), kHXStatusOK);
    ASSERT_EQ(service()->getSettingForPhotoCopy(photo, &settings, QString(), false), kHXStatusOK);
    EXPECT_EQ(settings, nullptr);
    ASSERT_EQ(service()->getSettingForPhotoCopy(other, &settings, QString(), false), kHXStatusOK);
    ASSERT_NE(settings, nullptr);
    settings->Release();
    EXPECT_TRUE(QFile::exists(photo + ".halvex"));
}

// Puts preset files into the factory and user folders and checks which are taken in, and as what.
TEST_F(HXNDServiceTest, PresetFilesAreIngestedFromTheirFolders)
{
    // The file closes when the lambda returns, so its content is complete before the ingest. An
    // ASSERT in here leaves only the lambda.
    auto write = [](const HXQtPath& inFolder, const QString& inName, const QByteArray& inJson) {
        ASSERT_EQ(inFolder.createDirectory(), kHXStatusOK);
        QFile file(inFolder.child(inName).path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(inJson);
    };
    const QByteArray category = R"("category": {"uuid": "CAT-1", "name": "Styles", "type": "kavora.styles"})";
    // This file carries the whole category, while the user preset below names it only by its uuid,
    // CAT-1.
    write(mRoot.child("Factory"), "a.halvexpreset",
          R"({"uuid": "F-1", "name": "Vivid", "data": "ZGF0YQ==", )" + category + "}");
    write(mRoot.child("User"), "b.halvexpreset", R"({"uuid": "U-1", "name": "Mine", "categories": ["CAT-1"]})");
    // Valid JSON, but an array where a preset needs an object.
    write(mRoot.child("User"), "bad.halvexpreset", "[1, 2]");
    write(mRoot.child("User"), "ignored.txt", "{}");

    HXLogCapture capture;
    // The status tells of the bad file, yet the good ones are in: an error here does not mean that
    // nothing was ingested.
    EXPECT_EQ(service()->ingestPresets(false), kHXStatusBadInput);   // the broken file, logged and skipped
    EXPECT_GE(capture.countStatus(kHXStatusBadInput), 1);
    HXNDPresetCategory* found = nullptr;
    ASSERT_EQ(service()->getCategoryCopy(kHXNDUsageStyle, "kavora.styles", QString(), &found), kHXStatusOK);
    ASSERT_NE(found, nullptr);
    auto cat = HXRef<HXNDPresetCategory>::adopt(found);
    // Factory preset first, although "Mine" sorts before "Vivid".
    EXPECT_EQ(namesIn(cat.get(), false), (QStringList{"Vivid", "Mine"}));
    EXPECT_EQ(namesIn(cat.get(), true), QStringList{"Mine"});   // only the user folder's preset is a user preset
    HXNDPresetWrapper* vivid = nullptr;
    ASSERT_EQ(service()->getPresetCopy("F-1", &vivid), kHXStatusOK);
    EXPECT_EQ(vivid->dataBytes(), QByteArray("data"));
    vivid->Release();
}

// A preset's separator-after mark: kept by the store, read from preset files, and a store made
// before the mark existed opens with its presets unmarked and takes marks from then on.
TEST_F(HXNDServiceTest, SeparatorAfterIsKeptReadFromFilesAndAddedToOldStores)
{
    // SetUp() has already started the service on another folder. It is stopped and mRoot moved, so
    // that the old store can be written before the service first sees it.
    HXNDService::instance()->shutdown();
    mRoot = HXQtPath(KVTest::makeTempDir());
    {
        // The store as it was before: no separator column.
        ASSERT_EQ(mRoot.child("NDService").createDirectory(), kHXStatusOK);
        HXSqliteDb old;
        // Declared after the database, so the lock is released before the database object is
        // destroyed.
        QMutexLocker lock(&old.lock());
        ASSERT_EQ(old.open(mRoot.child("NDService").child("Presets.db").path()), kHXStatusOK);
        ASSERT_EQ(old.exec("CREATE TABLE presets (uuid TEXT PRIMARY KEY, usage INTEGER, factory INTEGER, name TEXT, "
                           "visible INTEGER, data BLOB, categories TEXT, plugin_ids TEXT, created INTEGER, source TEXT)"),
                  kHXStatusOK);
        // Gives ten values without column names, matching the ten columns above in order.
        ASSERT_EQ(old.exec("INSERT INTO presets VALUES ('OLD-1', 3, 0, 'Old', 1, x'00', '[]', '[]', 0, '')"), kHXStatusOK);
    }
    // Opens the old table; the scope above has ended, so the test's own connection is gone.
    start();
    // Returns an owning reference, so each temporary read below releases its preset at the end of
    // the statement.
    auto read = [](const std::string& inUuid) {
        HXNDPresetWrapper* preset = nullptr;
        EXPECT_EQ(service()->getPresetCopy(inUuid, &preset), kHXStatusOK);
        return HXRef<HXNDPresetWrapper>::adopt(preset);
    };
    ASSERT_TRUE(read("OLD-1"));
    EXPECT_FALSE(read("OLD-1")->hasSeparatorAfter());

    auto category = saveCategory(QStringLiteral("kavora.styles"));
    auto marked = makePreset(QStringLiteral("Marked"), *category, false);
    marked->setSeparatorAfter(true);
    auto plain = makePreset(QStringLiteral("Plain"), *category, false);
    ASSERT_EQ(service()->savePreset(marked.get(), false, QString()), kHXStatusOK);
    ASSERT_EQ(service()->savePreset(plain.get(), false, QString()), kHXStatusOK);
    ASSERT_EQ(mRoot.child("User").createDirectory(), kHXStatusOK);
    QFile file(mRoot.child("User").child("pack.halvexpreset").path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // No category is given, so this preset is looked up by uuid.
    file.write(R"({"uuid": "FILE-1", "name": "From a pack", "separatorAfter": true})");
    file.close();
    ASSERT_EQ(service()->ingestPresets(false), kHXStatusOK);

    // Reading after a restart makes sure the marks come from the store.
    restart();
    EXPECT_TRUE(read(marked->uuid())->hasSeparatorAfter());
    EXPECT_FALSE(read(plain->uuid())->hasSeparatorAfter());
    EXPECT_TRUE(read("FILE-1")->hasSeparatorAfter());
    // A mark taken off is stored too.
    auto unmarked = read(marked->uuid());
    unmarked->setSeparatorAfter(false);
    ASSERT_EQ(service()->savePreset(unmarked.get(), false, QString()), kHXStatusOK);
    EXPECT_FALSE(read(marked->uuid())->hasSeparatorAfter());
}
