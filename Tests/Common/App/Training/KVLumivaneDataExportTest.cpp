// Training data: the sweep's values and count, the random draws, and whole exports through the
// stand-in host, which renders its target photo for each sample.

#include "Common/App/Training/KVLumivaneDataExport.h"

#include "Common/App/PluginAPI/KVPluginAPI.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexProgressMgr.h"

#include "FakeLightroom.h"
#include "Support/KVLinkTestSupport.h"
#include "Support/KVTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <set>

using Settings = KVLumivaneDataExport::Settings;

namespace {

// 1408 samples: Exposure and Clarity give 101 each, the six other settings 201 each.
constexpr int kSequentialSamples = 101 + 5 * 201 + 101 + 201;

// The settings in the order the exporter walks them.
QStringList walkOrder(const KVLumivaneDataExport& inExporter)
{
    // Read from the exporter itself, because the tests on stages and cancelling depend on the
    // order its container really yields, not on a list written here.
    QStringList names;
    for (const KVLumivaneDataExport::KVSetting& setting : inExporter.settings())
        names.append(setting.name);
    return names;
}

class KVLumivaneDataExportTest : public KVLinkTest::LinkFixture {
protected:
    void SetUp() override
    {
        const QString catalog = KVTest::makeTempDir(QStringLiteral("catalog"));
        QImage photo(48, 32, QImage::Format_RGB32);
        photo.fill(QColor(90, 120, 150));
        ASSERT_TRUE(photo.save(catalog + QStringLiteral("/target.jpg"), "JPEG"));
        fakelr::FakeLightroom::Options options;
        options.catalogDir = catalog;
        mHost = KVLinkTest::makeHost(options);
        mDataFolder = KVTest::sandboxRoot() + QStringLiteral("/Documents/KavoraData");
        // The path may hold a folder from an earlier export or the plain file that
        // WithoutADataFolderNothingStarts puts there. Each call removes one kind and leaves the
        // other alone.
        QDir(mDataFolder).removeRecursively();
        QFile::remove(mDataFolder);
        // The progress manager is shared by the whole process, so the delay is kept here for
        // TearDown to put back after a test has changed it.
        mSavedDelay = HalvexProgressMgr::sharedInstance()->showDelay();
    }
    void TearDown() override
    {
        HalvexProgressMgr::sharedInstance()->setShowDelay(mSavedDelay);
        KVLinkTest::LinkFixture::TearDown();
    }
    // The link comes first, then the target. The catalog holds one photo, so the first id is the
    // photo the host renders for the samples.
    void connectWithTarget()
    {
        connectLink();
        ASSERT_TRUE(mHost->setTargetPhoto(mHost->photoIds().first(), false));
    }
    // Runs inOnExport on the host's thread for each export request, with the count so far.
    void onEachExport(std::function<void(int inCount)> inOnExport)
    {
        // The handler outlives this function, so the count is held by a shared pointer, and it is
        // atomic because it is raised on the host's thread. The first request passes 1.
        auto count = std::make_shared<std::atomic<int>>(0);
        mHost->setReplyHandler(QStringLiteral("export_lumivane_data"), [this, count, inOnExport](const QJsonObject& inRequest) {
            // Runs before the image is written, so a cancel made in the callback arrives while
            // that sample is still under way. Locals captured by reference must outlive the
            // export.
            inOnExport(++*count);
            // The host's own export, as if no handler were set.
            return writeJpeg(inRequest);
        });
    }
    // Writes to <folder>/<name>.jpg as the request asks. The folder must exist already, since
    // QImage::save makes none. The picture's content does not matter, because the tests compare
    // file names alone.
    static QJsonValue writeJpeg(const QJsonObject& inRequest)
    {
        const QJsonObject settings = inRequest.value(QStringLiteral("export_settings")).toObject();
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::gray);
        image.save(settings.value(QStringLiteral("folder")).toString() + QLatin1Char('/') +
                       settings.value(QStringLiteral("name")).toString() + QStringLiteral(".jpg"),
                   "JPEG");
        return QJsonObject();
    }
    // The files of the data folder by suffix, relative to it.
    QStringList files(const QString& inSuffix) const
    {
        // Sorted because directory iteration has no fixed order, which would spoil the comparison
        // of JSON and JPEG names. A missing folder gives an empty list.
        QStringList found;
        QDirIterator it(mDataFolder, {QStringLiteral("*.") + inSuffix}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(QDir(mDataFolder).relativeFilePath(it.next()));
        found.sort();
        return found;
    }
    // Cuts at the last dot and keeps the folders: "Random/abc/abc.json" becomes "Random/abc/abc".
    // Two lists are therefore equal only if each pair lies in the same folder.
    static QStringList baseNames(const QStringList& inFiles)
    {
        QStringList names;
        for (const QString& file : inFiles)
            names.append(file.left(file.lastIndexOf(QLatin1Char('.'))));
        return names;
    }

    QString mDataFolder;
    int mSavedDelay = 0;
};

} // namespace

TEST(KVLumivaneDataExportSweepTest, ValuesCountsAndKeysOfTheSweep)
{
    // The sweep, the key mapping and the JSON writing need no host, so the exporter is made
    // without a link.
    KVLumivaneDataExport exporter(nullptr, nullptr);
    const Settings& table = exporter.settings();
    ASSERT_EQ(table.size(), 8);

    // The single-precision accumulator gives Exposure its values: 101 of them, short of 5.
    const QVector<double> exposure = KVLumivaneDataExport::sweepValues(table.value("Exposure"));
    ASSERT_EQ(exposure.size(), 101);
    EXPECT_EQ(exposure.first(), -5.0);
    // The steps of 0.1 are added in single precision and widened afterwards, so the second value
    // is -4.900000095367432 and not -4.9. After a hundred additions the rounding has grown to
    // about 0.000005, which leaves the last value just under 5. The comparison is exact: summing
    // in double precision would change the training values and fail here.
    EXPECT_EQ(exposure.at(1), -4.900000095367432);
    EXPECT_EQ(exposure.at(2), -4.800000190734863);
    EXPECT_EQ(exposure.last(), 4.999995231628418);

    struct Case {
        const char* name;
        int count;
        double first;
        QString key;
    };
    const Case cases[] = {
        {"Contrast", 201, -100, "Contrast2012"}, {"Highlights", 201, -100, "Highlights2012"},
        {"Whites", 201, -100, "Whites2012"},     {"Blacks", 201, -100, "Blacks2012"},
        {"Shadows", 201, -100, "Shadows2012"},   {"Clarity", 101, 0, "Clarity2012"},
        {"Dehaze", 201, -100, "Dehaze"},         {"Exposure", 101, -5, "Exposure2012"},
    };
    int total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVector<double> values = KVLumivaneDataExport::sweepValues(table.value(c.name));
        ASSERT_EQ(values.size(), c.count);
        EXPECT_EQ(values.first(), c.first);
        // The other settings move in whole steps of 1, so value i is the first plus i: Contrast
        // runs from -100 to 100 in 201 values, Clarity from 0 to 100 in 101. Exposure was checked
        // above.
        if (QByteArray(c.name) != "Exposure") {
            for (int i = 0; i < values.size(); ++i)
                EXPECT_EQ(values.at(i), c.first + i);
        }
        total += values.size();
        // The exporter's names differ from the host's keys: Contrast is sent as Contrast2012,
        // while Dehaze keeps its name.
        EXPECT_TRUE(KVLumivaneDataExport::developValues(table).contains(c.key));
    }
    EXPECT_EQ(total, kSequentialSamples);
    // With the eight keys found above, a size of eight leaves no room for an extra one.
    EXPECT_EQ(KVLumivaneDataExport::developValues(table).values().size(), 8);

    // The second Exposure sample as it is written: Exposure set, the seven others at 0.
    Settings sample = table;
    // sample is a copy, so the exporter's own table keeps its zeros.
    sample["Exposure"].value = exposure.at(1);
    QByteArray json;
    EXPECT_EQ(KVLumivaneDataExport::settingsToJson(sample, json), kHXStatusOK);
    const QJsonObject written = QJsonDocument::fromJson(json).object();
    // QJsonObject keeps its keys sorted, so this list is alphabetical and says nothing of the walk
    // order.
    EXPECT_EQ(written.keys(), QStringList({"Blacks", "Clarity", "Contrast", "Dehaze", "Exposure", "Highlights",
                                           "Shadows", "Whites"}));
    EXPECT_EQ(written.value("Exposure").toDouble(), -4.900000095367432);
    for (const QString& key : written.keys()) {
        if (key == "Exposure")
            continue;
        EXPECT_EQ(written.value(key).toDouble(), 0.0) << key.toStdString();
    }
    // Checked on the raw bytes because parsing would hide the layout: one key per line, indented
    // by four spaces.
    EXPECT_TRUE(json.contains("\n    \"Blacks\": 0"));
}

TEST(KVLumivaneDataExportSweepTest, RandomDrawsStayInTheirRangesAndRepeatForASeed)
{
    KVLumivaneDataExport exporter(nullptr, nullptr);
    KVLumivaneDataExport again(nullptr, nullptr);
    // Both exporters get the same seed and must then draw the same values throughout; the twin is
    // looked up by name, so the check does not rest on iteration order.
    exporter.setSeed(20240501);
    again.setSeed(20240501);
    QHash<QString, double> lowest, highest;
    for (int i = 0; i < 20000; ++i) {
        const Settings sample = exporter.randomizeSettings();
        const Settings twin = again.randomizeSettings();
        for (const KVLumivaneDataExport::KVSetting& s : sample) {
            ASSERT_EQ(s.value, twin.value(s.name).value) << s.name.toStdString();
            // Exposure alone may take fractions; the other settings must be whole numbers.
            if (s.name != "Exposure") {
                ASSERT_EQ(s.value, std::floor(s.value)) << s.name.toStdString();
            }
            // The first draw starts both extremes. Starting from the hash's default of 0 would let
            // Clarity's lower bound pass even if 0 were never drawn.
            lowest[s.name] = i == 0 ? s.value : std::min(lowest[s.name], s.value);
            highest[s.name] = i == 0 ? s.value : std::max(highest[s.name], s.value);
        }
    }
    // Exposure is drawn from -5 up to but not including 5. An even spread of 20000 draws over a
    // width of 10 puts about 20 within 0.01 of each end, and the fixed seed makes the result
    // repeatable.
    EXPECT_GE(lowest["Exposure"], -5.0);
    EXPECT_LT(highest["Exposure"], 5.0);
    EXPECT_LT(lowest["Exposure"], -4.99);
    EXPECT_GT(highest["Exposure"], 4.99);
    // Here both ends are included: with 201 whole values, an even spread gives each about 100
    // draws, so -100 and 100 must both turn up.
    for (const char* name : {"Contrast", "Highlights", "Whites", "Blacks", "Shadows", "Dehaze"}) {
        EXPECT_EQ(lowest[name], -100.0) << name;
        EXPECT_EQ(highest[name], 100.0) << name;
    }
    EXPECT_EQ(lowest["Clarity"], 0.0);
    EXPECT_EQ(highest["Clarity"], 100.0);
    // The table itself never changes.
    for (const KVLumivaneDataExport::KVSetting& s : exporter.settings())
        EXPECT_EQ(s.value, 0.0);
}

TEST_F(KVLumivaneDataExportTest, ASequentialExportWritesEverySampleAsAPairAndCountsItsStages)
{
    connectWithTarget();
    // What the progress said when each request came: the stage's name, step and total.
    struct Seen {
        QString name;
        qint64 step;
        qint64 steps;
    };
    // The callback appends on the host's thread while the export runs on this one. The checks
    // further down read without the lock, as the export has returned by then.
    std::mutex mutex;
    QVector<Seen> seen;
    HalvexProgressMgr* mgr = HalvexProgressMgr::sharedInstance();
    onEachExport([&](int) {
        // The state is read when the request comes, before its sample is counted, so a stage's
        // first request sees step 0.
        const HalvexProgressMgr::State state = mgr->progressState(mgr->currentProgressID());
        std::lock_guard<std::mutex> lock(mutex);
        seen.append({state.stageName, state.step, state.steps});
    });
    KVLumivaneDataExport exporter(mLink.get(), nullptr);
    HXLogCapture capture;
    ASSERT_EQ(exporter.exportLumivaneData(KVLumivaneDataExport::kOutputFolderSequential), kHXStatusOK);
    EXPECT_TRUE(capture.events().isEmpty());
    EXPECT_EQ(exporter.outputRoot().path(), mDataFolder);

    const QStringList json = files("json");
    const QStringList jpeg = files("jpg");
    // The file count also shows that the sample ids are distinct, since a repeated id would
    // overwrite an earlier file.
    ASSERT_EQ(json.size(), kSequentialSamples);
    EXPECT_EQ(baseNames(json), baseNames(jpeg));
    // Sequential/<first three characters of the id>/<id>.json
    const QString first = json.first();
    const QString id = QFileInfo(first).completeBaseName();
    EXPECT_EQ(first, QStringLiteral("Sequential/%1/%2.json").arg(id.left(3), id));

    // Each request carries the values of its JSON file under the host's keys.
    QHash<QString, QJsonObject> sent;
    // The host also records other commands, so the exports are picked out and keyed by sample
    // name, which is the id without folder or suffix. A name sent twice would make the count below
    // fall short.
    for (const QJsonObject& request : mHost->receivedCommands()) {
        if (request.value("cmd").toString() == "export_lumivane_data")
            sent.insert(request.value("export_settings").toObject().value("name").toString(),
                        request.value("develop_settings").toObject());
    }
    ASSERT_EQ(sent.size(), kSequentialSamples);
    const QJsonObject values = QJsonDocument::fromJson(KVTest::readFile(mDataFolder + "/" + first)).object();
    const QJsonObject develop = sent.value(id);
    EXPECT_EQ(develop.size(), 8);
    // The JSON file uses the exporter's names and the request the host's keys, but the numbers
    // must agree exactly or the image would not match its settings.
    EXPECT_EQ(develop.value("Exposure2012").toDouble(), values.value("Exposure").toDouble());
    EXPECT_EQ(develop.value("Dehaze").toDouble(), values.value("Dehaze").toDouble());

    // One stage per setting in the walk order; its total is the number of samples it writes,
    // and the step before each sample is the count written so far.
    const QStringList order = walkOrder(exporter);
    ASSERT_EQ(seen.size(), kSequentialSamples);
    // Runs on across the settings, so each stage starts where the one before ended.
    int at = 0;
    for (int index = 0; index < order.size(); ++index) {
        SCOPED_TRACE(order.at(index).toStdString());
        const int samples = KVLumivaneDataExport::sweepValues(exporter.settings().value(order.at(index))).size();
        EXPECT_EQ(seen.at(at).name, order.at(index));
        for (int n = 0; n < samples; ++n, ++at) {
            ASSERT_EQ(seen.at(at).steps, samples);
            ASSERT_EQ(seen.at(at).step, n);
            // A stage opens under the plain setting name and is renamed after each sample. In the
            // first setting, the third request sees n = 2 and, for 201 samples, a name ending in
            // "-1-8 (2-201)": setting 1 of 8, 2 of 201 written.
            if (n > 0) {
                ASSERT_EQ(seen.at(at).name,
                          QStringLiteral("%1-%2-8 (%3-%4)").arg(order.at(index)).arg(index + 1).arg(n).arg(samples));
            }
        }
    }
}

TEST_F(KVLumivaneDataExportTest, CancelInTheThirdSettingKeepsTheWrittenPairsAndStartsNoOther)
{
    connectWithTarget();
    KVLumivaneDataExport exporter(mLink.get(), nullptr);
    const QStringList order = walkOrder(exporter);
    // The counts are asked for rather than assumed, because the first two settings of the walk may
    // have 101 or 201 samples each.
    const auto samplesOf = [&](int inIndex) {
        return KVLumivaneDataExport::sweepValues(exporter.settings().value(order.at(inIndex))).size();
    };
    // If the first two settings had 201 samples each, this would be request 407, the fifth of the
    // third setting.
    const int cancelAt = samplesOf(0) + samplesOf(1) + 5;
    HalvexProgressMgr* mgr = HalvexProgressMgr::sharedInstance();
    // The host's own export of its target photo; Cancel comes while the fifth sample of the
    // third setting is being rendered.
    std::atomic<int> requests{0};
    mHost->setReplyHandler(QStringLiteral("export_lumivane_data"), [&](const QJsonObject& inRequest) {
        // The equality makes the cancel happen once, while the counter would go on rising. The
        // check on requests after the export therefore proves that no further sample was asked
        // for.
        if (++requests == cancelAt)
            mgr->cancel(mgr->currentProgressID());
        return writeJpeg(inRequest);
    });
    HXLogCapture capture;
    EXPECT_EQ(exporter.exportLumivaneData(KVLumivaneDataExport::kOutputFolderSequential), kHXStatusCancelled);
    EXPECT_TRUE(capture.events().isEmpty());
    EXPECT_EQ(requests.load(), cancelAt);
    const QStringList json = files("json");
    // The sample being rendered when Cancel came is finished and kept, so the count includes it.
    EXPECT_EQ(json.size(), cancelAt);
    EXPECT_EQ(baseNames(json), baseNames(files("jpg")));
    // Nothing of the later settings: each sample moves at most the first three.
    const std::set<QString> started(order.begin(), order.begin() + 3);
    for (const QString& file : json) {
        const QJsonObject values = QJsonDocument::fromJson(KVTest::readFile(mDataFolder + "/" + file)).object();
        for (const QString& key : values.keys()) {
            if (!started.count(key)) {
                ASSERT_EQ(values.value(key).toDouble(), 0.0) << key.toStdString();
            }
        }
    }
}

TEST_F(KVLumivaneDataExportTest, RandomSamplesGoToTheirFolderUntilCancel)
{
    connectWithTarget();
    HalvexProgressMgr* mgr = HalvexProgressMgr::sharedInstance();
    // Cancelling during the third request still leaves three pairs, as the sample under way is
    // completed before the export returns.
    onEachExport([&](int inCount) {
        if (inCount == 3)
            mgr->cancel(mgr->currentProgressID());
    });
    KVLumivaneDataExport exporter(mLink.get(), nullptr);
    EXPECT_EQ(exporter.exportLumivaneData(KVLumivaneDataExport::kOutputFolderRandom), kHXStatusCancelled);
    const QStringList json = files("json");
    ASSERT_EQ(json.size(), 3);
    EXPECT_EQ(baseNames(json), baseNames(files("jpg")));
    for (const QString& file : json)
        EXPECT_TRUE(file.startsWith("Random/")) << file.toStdString();
}

// A sample whose image does not come leaves nothing behind: the host answered without writing
// it, or never answered.
TEST_F(KVLumivaneDataExportTest, ASampleWithoutItsImageLeavesNoSettingsFile)
{
    connectLink();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int status;
    };
    // The rows share one host and link and run in this order, so what one arranges stays in force
    // unless the loop clears it.
    const Case cases[] = {
        {"no image from the host",
         [&] {
             // The host does answer, but no file appears, and the exporter reports the missing
             // image as kHXStatusNotFound.
             mHost->setReplyHandler(QStringLiteral("export_lumivane_data"), [](const QJsonObject&) {
                 return QJsonValue(QJsonObject{{"error_message", "cannot render"}});
             });
         },
         kHXStatusNotFound},
        {"no completion",
         [&] {
             // Shortened so that the stalled request gives up after 200 ms and the test need not
             // sit through the usual wait.
             mLink->setCompletionTimeoutMs(200);
             mHost->setFault("export_lumivane_data", fakelr::Fault::stalled());
         },
         kHXStatusTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        KVLumivaneDataExport exporter(mLink.get(), nullptr);
        HXLogCapture capture;
        EXPECT_EQ(exporter.exportLumivaneData(KVLumivaneDataExport::kOutputFolderSequential), c.status);
        EXPECT_GT(capture.countStatus(c.status), 0);
        // Neither half of the pair may remain, since a settings file without its image would be a
        // useless training sample.
        EXPECT_TRUE(files("json").isEmpty());
        EXPECT_TRUE(files("jpg").isEmpty());
        // Takes away the first row's handler, so that the second row meets the stalled host and
        // not the earlier reply.
        mHost->clearReply(QStringLiteral("export_lumivane_data"));
    }
}

TEST_F(KVLumivaneDataExportTest, WithoutADataFolderNothingStarts)
{
    connectWithTarget();
    // A file where the folder would be: no folder, no progress, nothing sent.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(mDataFolder).path()));
    // A plain file at this path keeps a folder of the same name from being made. Its parent is
    // created first because opening a file creates no directories.
    QFile blocker(mDataFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    HalvexProgressMgr* mgr = HalvexProgressMgr::sharedInstance();
    int begun = 0;
    QObject::connect(mgr, &HalvexProgressMgr::progressShown, mgr, [&] { ++begun; });
    // With no delay even a very brief progress would be shown and counted. Under the usual delay,
    // a count of 0 could simply mean that it ended too soon.
    mgr->setShowDelay(0);
    // Taken after connecting, so the traffic of the connection itself is not mistaken for an
    // export request.
    const int lines = lineCount();
    KVLumivaneDataExport exporter(mLink.get(), nullptr);
    HXLogCapture capture;
    EXPECT_EQ(exporter.exportLumivaneData(KVLumivaneDataExport::kOutputFolderSequential), kHXStatusIOError);
    EXPECT_GT(capture.countStatus(kHXStatusIOError), 0);
    EXPECT_EQ(begun, 0);
    // An id of 0 means that no progress is running, so nothing was begun and left open either.
    EXPECT_EQ(mgr->currentProgressID(), 0);
    EXPECT_EQ(lineCount(), lines);
    // The manager outlives this test and the lambda holds a reference to the local begun, so the
    // connection must end before the function returns.
    QObject::disconnect(mgr, nullptr, nullptr, nullptr);
}
