// The auto-develop controller against the stand-in host: the target photo followed through the
// link's messages, the exact lines each pane action sends, the record stored after what the host
// took and restored after what it did not, and the masks added, changed and removed.

#include "Common/App/Develop/AutoDevelop/KVAutoDevelopCtrlr.h"
#include "Common/App/Develop/KVDevelopHostFixture.h"
#include "Common/App/Develop/KVDevelopPreset.h"
#include "Common/App/Support/KVDatabase.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXLog.h"
#include "HXWidgets/HalvexProgressMgr.h"
#include "HXQtCore/Presets/HXNDPresetWrapper.h"
#include "HXQtCore/Presets/HXNDService.h"
#include "HXQtCore/Presets/HXNDServiceParams.h"

#include <QJsonArray>
#include <QSemaphore>

#include <functional>

using namespace KVDevelopTest;

namespace {

// Counts a signal's emissions and keeps their first arguments as text.
struct SignalLog {
    template <typename Signal>
    SignalLog(KVAutoDevelopCtrlr* inSender, Signal inSignal)
    {
        mConnection = QObject::connect(inSender, inSignal, [this](auto... inArgs) { record(inArgs...); });
    }
    ~SignalLog() { QObject::disconnect(mConnection); }
    void record() { values.append(QString()); }
    void record(const QString& inValue) { values.append(inValue); }
    int count() const { return int(values.size()); }
    void clear() { values.clear(); }

    QStringList values;
    QMetaObject::Connection mConnection;
};

class KVAutoDevelopCtrlrTest : public DevelopHostFixture {
protected:
    void TearDown() override
    {
        mCtrlr.reset();
        DevelopHostFixture::TearDown();
    }

    // A catalog of a plain photo "photo.png" and a real photograph "fruits.jpg" (when the test
    // images are there), the link, and the controller following the host's target photo.
    void start()
    {
        QImage plain(300, 200, QImage::Format_RGB32);
        plain.fill(QColor(110, 120, 130));
        ASSERT_TRUE(addImage(plain, "photo.png"));
        mHaveFruits = addPhoto("fruits.jpg");
        connectWithPresets();
        mCtrlr = std::make_unique<KVAutoDevelopCtrlr>();
        mCtrlr->setPluginAPI(mLink.get(), mDatabase.get());
        QObject::connect(mLink.get(), &KVPluginAPI::targetPhotoChanged, mCtrlr.get(), &KVAutoDevelopCtrlr::setTargetPhoto);
        QObject::connect(mLink.get(), &KVPluginAPI::targetPhotoSettingsChanged, mCtrlr.get(),
                         &KVAutoDevelopCtrlr::updateTargetPhotoSettings);
    }
    // The host's target moves to the photo and says so; the controller follows.
    KVDevelopPhoto* target(const QString& inFileName)
    {
        const QString id = mHost->photoIdForPath(inFileName);
        SignalLog changed(mCtrlr.get(), &KVAutoDevelopCtrlr::targetPhotoDidChange);
        EXPECT_TRUE(mHost->setTargetPhoto(id, true));
        EXPECT_TRUE(KVLinkTest::waitUntil([&] { return changed.count() == 1; }));
        return mCtrlr->currentPhoto();
    }
    // The current record with ML results of the model in use (no ML run needed).
    KVDevelopPhoto* targetWithResults(const QString& inFileName = "photo.png")
    {
        KVDevelopPhoto* record = target(inFileName);
        record->lai_computed = true;
        record->auto_develop_model_version = gAutoDevelopModelVersion;
        record->exposure = 0.4;
        record->contrast = 0.2;
        record->shadows = -0.1;
        record->vibrance = 0.3;
        record->default_temperature = 5200;
        record->default_tint = 4;
        record->auto_crop_level_computed = true;
        record->auto_level_angle = 1.5f;
        record->auto_crop_ri = HXRectF{0.1f, 0.1f, 0.8f, 0.8f};
        return record;
    }
    // The lines the host received from inFrom on, once the write-only ones have arrived.
    QList<QByteArray> linesSince(int inFrom, int inCount) const
    {
        KVLinkTest::waitUntil([&] { return lineCount() - inFrom >= inCount; }, 3000);
        return linesFrom(inFrom);
    }
    // The command names from inFrom on, once inCount of them have arrived.
    QStringList namesSince(int inFrom, int inCount) const
    {
        KVLinkTest::waitUntil([&] { return commandNames(inFrom).size() >= inCount; }, 3000);
        return commandNames(inFrom);
    }
    static QByteArray framed(const QJsonObject& inCommand) { return KVPluginAPI::frameCommand(inCommand).trimmed(); }
    static QByteArray push(const KVStyleSettings& inSettings)
    {
        QJsonObject values;
        for (auto it = inSettings.values().cbegin(); it != inSettings.values().cend(); ++it)
            values.insert(it.key(), it.value());
        return framed({{"cmd", "set_target_photo_settings_develop"}, {"develop_settings", values}});
    }
    static QByteArray crop(double inLeft, double inTop, double inRight, double inBottom, double inAngle)
    {
        return framed({{"cmd", "set_crop"},
                       {"crop_angle", inAngle},
                       {"crop_rect", QJsonObject{{"left", inLeft}, {"top", inTop}, {"right", inRight}, {"bottom", inBottom}}}});
    }
    QJsonObject hostSettings(const QString& inId) const
    {
        return mHost->photoState(inId).value("develop_settings").toObject();
    }

    std::unique_ptr<KVAutoDevelopCtrlr> mCtrlr;
    bool mHaveFruits = false;
};

} // namespace

// The first auto tone of a photo runs the ML computation under its dialog and stores the record;
// later switches use the stored result, and the record comes back from the database, with its
// switch still on, when the photo is the target again.
TEST_F(KVAutoDevelopCtrlrTest, TargetPhotoIsComputedOnceAndStored)
{
    start();
    if (!mHaveFruits)
        GTEST_SKIP() << "test photographs unavailable";
    KVDevelopPhoto* record = target("fruits.jpg");
    ASSERT_NE(record, nullptr);
    const QString id = record->photo_id;
    EXPECT_EQ(record->photo_path, mHost->photoInfo(id).value("path").toString());
    EXPECT_FALSE(record->tier1);
    EXPECT_EQ(record->dimensions, QSize(512, 480));
    EXPECT_FALSE(stored(id));   // a target report stores nothing

    int from = lineCount();
    ASSERT_EQ(mCtrlr->setAutoTone(true), kHXStatusOK);
    EXPECT_EQ(namesSince(from, 4), (QStringList{"apply_default_wb", "get_photos_info", "export_photos",
                                                 "set_target_photo_settings_develop"}));
    EXPECT_TRUE(record->hasCurrentResults());
    EXPECT_TRUE(record->lai_tone_enabled);
    KVStyleSettings tone;
    record->applyTone(tone);
    EXPECT_TRUE(KVLinkTest::waitUntil([&] { return hostSettings(id).value("Exposure").toDouble(-99) == tone.value("Exposure"); }));
    ASSERT_TRUE(stored(id));
    EXPECT_EQ(stored(id)->toJson(), record->toJson());

    from = lineCount();
    ASSERT_EQ(mCtrlr->setAutoTone(false), kHXStatusOK);
    ASSERT_EQ(mCtrlr->setAutoTone(true), kHXStatusOK);
    EXPECT_EQ(namesSince(from, 2), (QStringList{"set_target_photo_settings_develop", "set_target_photo_settings_develop"}));

    // The host reports the values Kavora sent: the stored record comes back with tone on; its
    // dimensions stay the record's own.
    HXRef<KVDevelopPhoto> changed = stored(id);
    changed->dimensions = QSize(7, 7);
    ASSERT_EQ(mDatabase->writeDevelopPhoto(changed.get()), kHXStatusOK);
    target("photo.png");
    KVDevelopPhoto* again = target("fruits.jpg");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->lai_tone_enabled);
    EXPECT_EQ(again->dimensions, QSize(7, 7));
}

// Each action of the pane, on a record with current results: the exact lines the host gets.
TEST_F(KVAutoDevelopCtrlrTest, EachActionSendsItsLines)
{
    start();
    struct Row {
        const char* name;
        std::function<void(KVDevelopPhoto&)> prepare;
        std::function<int(KVAutoDevelopCtrlr&)> act;
        std::function<QList<QByteArray>(const KVDevelopPhoto&)> expected;
    };
    auto toneOf = [](const KVDevelopPhoto& inRecord) {
        KVStyleSettings settings;
        inRecord.applyTone(settings);
        return settings;
    };
    const Row rows[] = {
        {"auto tone on: the preferences' biases", [](KVDevelopPhoto&) {},
         [](KVAutoDevelopCtrlr& c) {
             gAutoDevelopContrastBias = 0.1f;
             gAutoDevelopTemperatureBias = -0.05f;
             gAutoDevelopVibranceBias = 0.2f;
             const int status = c.setAutoTone(true);
             gAutoDevelopContrastBias = gAutoDevelopTemperatureBias = gAutoDevelopVibranceBias = 0.0f;
             return status;
         },
         [&](const KVDevelopPhoto& r) {
             EXPECT_EQ(r.contrast_bias, double(0.1f));
             EXPECT_EQ(r.temperature_bias, double(-0.05f));
             EXPECT_EQ(r.vibrance_bias, double(0.2f));
             return QList<QByteArray>{push(toneOf(r))};
         }},
        {"auto tone off: eight zeros, the biases 0",
         [](KVDevelopPhoto& r) {
             r.lai_tone_enabled = true;
             r.contrast_bias = 0.1;
             r.temperature_bias = -0.05;
             r.vibrance_bias = 0.2;
         },
         [](KVAutoDevelopCtrlr& c) { return c.setAutoTone(false); },
         [this](const KVDevelopPhoto& r) {
             KVStyleSettings zeros;
             r.applyToneOff(zeros);
             EXPECT_EQ(zeros.values().size(), 8);
             const HXRef<KVDevelopPhoto> saved = stored(r.photo_id);
             EXPECT_TRUE(saved);
             for (const KVDevelopPhoto* record : {&r, static_cast<const KVDevelopPhoto*>(saved ? saved.get() : &r)}) {
                 EXPECT_EQ(record->contrast_bias, 0.0);
                 EXPECT_EQ(record->temperature_bias, 0.0);
                 EXPECT_EQ(record->vibrance_bias, 0.0);
             }
             return QList<QByteArray>{push(zeros)};
         }},
        {"white balance off: as shot", [](KVDevelopPhoto& r) { r.lai_white_balance_enabled = true; },
         [](KVAutoDevelopCtrlr& c) { return c.setAutoWhiteBalance(false); },
         [](const KVDevelopPhoto&) {
             KVStyleSettings asShot;
             asShot.setTemperature(5200);
             asShot.setTint(4);
             return QList<QByteArray>{push(asShot)};
         }},
        {"tone amount while on", [](KVDevelopPhoto& r) { r.lai_tone_enabled = true; },
         [](KVAutoDevelopCtrlr& c) { return c.previewAutoToneAmount(0.5f); },
         [&](const KVDevelopPhoto& r) {
             EXPECT_EQ(r.lai_tone_amount, 0.5f);
             return QList<QByteArray>{push(toneOf(r))};
         }},
        {"tone amount while off: kept, nothing sent", [](KVDevelopPhoto&) {},
         [](KVAutoDevelopCtrlr& c) { return c.setAutoToneAmount(0.5f); },
         [](const KVDevelopPhoto& r) {
             EXPECT_EQ(r.lai_tone_amount, 0.5f);
             return QList<QByteArray>{};
         }},
        {"crop on: the computed crop", [](KVDevelopPhoto&) {}, [](KVAutoDevelopCtrlr& c) { return c.setAutoCropLevel(true); },
         [](const KVDevelopPhoto& r) {
             double left, top, right, bottom, angle;
             r.hostCropRect(left, top, right, bottom, angle);
             return QList<QByteArray>{crop(left, top, right, bottom, angle)};
         }},
        {"crop off: the full frame, the crop kept", [](KVDevelopPhoto& r) { r.auto_crop_level_enabled = true; },
         [](KVAutoDevelopCtrlr& c) { return c.setAutoCropLevel(false); },
         [](const KVDevelopPhoto& r) {
             EXPECT_TRUE(r.auto_crop_level_computed);
             return QList<QByteArray>{crop(0, 0, 1, 1, 0)};
         }},
        {"the same ratio again: nothing sent", [](KVDevelopPhoto& r) { r.auto_crop_level_enabled = true; },
         [](KVAutoDevelopCtrlr& c) { return c.setCropAspectRatio(0); }, [](const KVDevelopPhoto&) { return QList<QByteArray>{}; }},
        {"mask amount: select, then the amount", [](KVDevelopPhoto& r) { r.masks[3].mask_id = "M3"; },
         [](KVAutoDevelopCtrlr& c) { return c.setMaskAmount(3, 0.35); },
         [](const KVDevelopPhoto& r) {
             EXPECT_EQ(r.masks[3].amount, 0.35);
             return QList<QByteArray>{framed({{"cmd", "select_mask_develop"}, {"mask_id", "M3"}}),
                                      framed({{"cmd", "set_target_photo_settings_develop"},
                                              {"develop_settings", QJsonObject{{"local_Amount", 35.0}}}})};
         }},
        {"mask off: deleted, its amount kept", [](KVDevelopPhoto& r) { r.masks[5] = {"M5", 0.6}; },
         [](KVAutoDevelopCtrlr& c) { return c.setMaskEnabled(5, false); },
         [](const KVDevelopPhoto& r) {
             EXPECT_EQ(r.masks[5], (KVDevelopMaskSlot{"", 0.6}));
             return QList<QByteArray>{framed({{"cmd", "delete_mask_develop"}, {"mask_id", "M5"}})};
         }},
        {"mask on that is on: nothing", [](KVDevelopPhoto& r) { r.masks[1].mask_id = "M1"; },
         [](KVAutoDevelopCtrlr& c) { return c.setMaskEnabled(1, true); }, [](const KVDevelopPhoto&) { return QList<QByteArray>{}; }},
        {"black and white: its preset, applied as a preset without style", [](KVDevelopPhoto& r) { r.style_id = "style-7"; },
         [](KVAutoDevelopCtrlr& c) {
             c.toggleBlackAndWhite();
             return int(kHXStatusOK);
         },
         [](const KVDevelopPhoto& r) {
             EXPECT_TRUE(r.black_and_white_enabled);
             EXPECT_TRUE(r.style_id.isEmpty());
             KVStyleChange change;
             change.preset_uuids = {fakelr::FakeLightroom::presetUuid("BlackAndWhiteOn")};
             QJsonObject line = change.toJson();
             line.insert("cmd", "apply_style");
             return QList<QByteArray>{framed(line)};
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KVDevelopPhoto* record = targetWithResults();
        row.prepare(*record);
        const int from = lineCount();
        ASSERT_EQ(row.act(*mCtrlr), kHXStatusOK);
        const QList<QByteArray> expected = row.expected(*mCtrlr->currentPhoto());
        EXPECT_EQ(linesSince(from, int(expected.size())), expected);
        ASSERT_TRUE(stored(record->photo_id) || expected.isEmpty());
    }
}

// A send the host does not take: the record is what it was, in memory and in the database.
TEST_F(KVAutoDevelopCtrlrTest, FailedSendRestoresTheRecord)
{
    start();
    KVDevelopPhoto* record = targetWithResults();
    ASSERT_EQ(mDatabase->writeDevelopPhoto(record), kHXStatusOK);
    const QJsonDocument before = record->toJson();
    SignalLog changed(mCtrlr.get(), &KVAutoDevelopCtrlr::laiChanged);

    mHost->setFault("set_crop", fakelr::Fault::raw("{\"a\":\n").once());
    EXPECT_NE(mCtrlr->setAutoCropLevel(true), kHXStatusOK);
    EXPECT_EQ(record->toJson(), before);
    EXPECT_EQ(stored(record->photo_id)->toJson(), before);

    // The link goes away: the pushes fail and the switch and the amount are put back.
    mLink->stopConnection();
    HXLogCapture log;
    EXPECT_NE(mCtrlr->setAutoTone(true), kHXStatusOK);
    mCtrlr->currentPhoto()->lai_tone_enabled = true;
    EXPECT_NE(mCtrlr->setAutoToneAmount(0.3f), kHXStatusOK);
    EXPECT_EQ(record->lai_tone_amount, 1.0f);
    EXPECT_EQ(stored(record->photo_id)->lai_tone_amount, 1.0f);
    mCtrlr->currentPhoto()->lai_tone_enabled = false;
    EXPECT_EQ(record->toJson(), before);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_GE(log.countStatus(kHXStatusServiceNotRunning), 2);
}

// Masks through the real host: created by a style application, their amount pushed to the
// selected mask, and deleted; the host's state follows each step.
TEST_F(KVAutoDevelopCtrlrTest, MasksAreAddedChangedAndRemoved)
{
    start();
    KVDevelopPhoto* record = target("photo.png");
    const QString id = record->photo_id;
    auto hostMasks = [&] { return mHost->photoState(id).value("masks").toArray(); };

    ASSERT_EQ(mCtrlr->setMaskEnabled(0, true), kHXStatusOK);
    ASSERT_EQ(hostMasks().size(), 1);
    const QString mask = hostMasks()[0].toObject().value("mask_uuid").toString();
    EXPECT_EQ(record->masks[0].mask_id, mask);
    EXPECT_EQ(hostMasks()[0].toObject().value("mask_name").toString(), "KV-DarkenSky");

    ASSERT_EQ(mCtrlr->setMaskAmount(0, 0.4), kHXStatusOK);
    ASSERT_TRUE(KVLinkTest::waitUntil([&] { return hostMasks()[0].toObject().value("mask_amount").toDouble() == 40.0; }));
    EXPECT_EQ(stored(id)->masks[0], (KVDevelopMaskSlot{mask, 0.4}));

    ASSERT_EQ(mCtrlr->setMaskEnabled(0, false), kHXStatusOK);
    ASSERT_TRUE(KVLinkTest::waitUntil([&] { return hostMasks().isEmpty(); }));
    EXPECT_EQ(stored(id)->masks[0], (KVDevelopMaskSlot{"", 0.4}));

    // Amounts and deletes need a mask, and a slot that exists: refused, nothing sent.
    const int from = lineCount();
    HXLogCapture log;
    EXPECT_EQ(mCtrlr->setMaskAmount(0, 0.5), kHXStatusBadInput);
    EXPECT_EQ(mCtrlr->previewMaskAmount(2, 0.5), kHXStatusBadInput);
    EXPECT_EQ(mCtrlr->deleteMask(0), kHXStatusBadInput);
    EXPECT_EQ(mCtrlr->setMaskEnabled(8, true), kHXStatusBadInput);
    EXPECT_EQ(mCtrlr->setMaskAmount(-1, 0.5), kHXStatusBadInput);
    EXPECT_EQ(lineCount(), from);
    EXPECT_GE(log.countStatus(kHXStatusBadInput), 5);
}

// What the host reports of the target photo's settings: merged only for the current photo and
// only when it carries settings; a mask's "local_Amount" goes to every slot of that mask.
TEST_F(KVAutoDevelopCtrlrTest, SettingsReportsOfTheCurrentPhotoOnly)
{
    start();
    KVDevelopPhoto* record = targetWithResults();
    record->masks[2] = {"M", 1.0};
    record->masks[6] = {"M", 1.0};
    record->masks[0] = {"GONE", 1.0};
    SignalLog reported(mCtrlr.get(), &KVAutoDevelopCtrlr::targetPhotoSettingsDidChange);
    auto report = [&](const QString& inPhotoId, const QJsonObject& inSettings) {
        KVTargetPhotoSettingsChangedMsg msg;
        msg.fromJson(QJsonObject{{"photo_id", inPhotoId},
                                 {"mask_id", "M"},
                                 {"mask_ids", QJsonArray{"M"}},
                                 {"settings", inSettings},
                                 {"black_and_white_enabled", true}});
        mCtrlr->updateTargetPhotoSettings(msg);
    };
    report("another-photo", {{"local_Amount", 35}});
    report(record->photo_id, {});
    EXPECT_EQ(reported.count(), 0);
    EXPECT_EQ(record->masks[2].amount, 1.0);
    EXPECT_FALSE(record->black_and_white_enabled);

    report(record->photo_id, {{"local_Amount", 35}});
    EXPECT_EQ(reported.count(), 1);
    EXPECT_EQ(record->masks[2].amount, 0.35);
    EXPECT_EQ(record->masks[6].amount, 0.35);
    EXPECT_EQ(record->masks[0], KVDevelopMaskSlot());
    EXPECT_TRUE(record->black_and_white_enabled);
}

// A target that is no photo file drops the record; the pane still hears of the change.
TEST_F(KVAutoDevelopCtrlrTest, TargetWithoutAPhotoFileClearsTheRecord)
{
    start();
    ASSERT_NE(target("photo.png"), nullptr);
    SignalLog changed(mCtrlr.get(), &KVAutoDevelopCtrlr::targetPhotoDidChange);
    const QString notes = catalogFolder() + "/notes.txt";
    QFile(notes).open(QIODevice::WriteOnly);
    const struct {
        const char* id;
        QString path;
    } rows[] = {{"missing", catalogFolder() + "/gone.jpg"}, {"not-a-photo", notes}, {"", QString()}};
    for (const auto& row : rows) {
        ASSERT_NE(target("photo.png"), nullptr);
        KVTargetPhotoChangedMsg msg;
        msg.photo_id = row.id;
        msg.photo_path = row.path;
        changed.clear();
        EXPECT_EQ(mCtrlr->setTargetPhoto(msg), kHXStatusOK);
        EXPECT_EQ(mCtrlr->currentPhoto(), nullptr) << row.id;
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.values[0], QString::fromUtf8(row.id));
    }
    // Without a record the operations do nothing, the menu shows nothing checked.
    const int from = lineCount();
    EXPECT_EQ(mCtrlr->setAutoTone(true), kHXStatusOK);
    EXPECT_EQ(mCtrlr->resetPhoto(), kHXStatusOK);
    EXPECT_EQ(mCtrlr->syncSettingsToSelected(), kHXStatusOK);
    EXPECT_EQ(mCtrlr->setMaskEnabled(0, true), kHXStatusBadInput);
    const KVAutoDevelopCtrlr::MenuState menu = mCtrlr->menuState();
    EXPECT_FALSE(menu.photo || menu.autoTone || menu.whiteBalanceAvailable || menu.autoWhiteBalance || menu.blackAndWhite);
    EXPECT_EQ(lineCount(), from);
}

// Before the link is handed over nothing is sent or stored.
TEST_F(KVAutoDevelopCtrlrTest, OperationsBeforeTheLinkAreRefused)
{
    start();
    KVDevelopPhoto* record = target("photo.png");
    ASSERT_NE(record, nullptr);
    mCtrlr->setPluginAPI(nullptr, mDatabase.get());
    const int from = lineCount();
    HXLogCapture log;
    const std::function<int()> operations[] = {
        [&] { return mCtrlr->setAutoTone(true); },        [&] { return mCtrlr->setAutoWhiteBalance(false); },
        [&] { return mCtrlr->setAutoToneAmount(0.5f); },  [&] { return mCtrlr->setAutoCropLevel(true); },
        [&] { return mCtrlr->setCropAspectRatio(1); },    [&] { return mCtrlr->setMaskEnabled(0, true); },
        [&] { return mCtrlr->resetPhoto(); },             [&] { return mCtrlr->syncSettingsToSelected(); },
        [&] { return mCtrlr->applyPreset(KVDevelopPreset()); },
        [&] { return mCtrlr->runLAICurrentPhotoWithProgress(); },
    };
    for (const auto& operation : operations)
        EXPECT_EQ(operation(), kHXStatusBadInput);
    EXPECT_EQ(lineCount(), from);
    EXPECT_FALSE(stored(record->photo_id));
}

// The ratio menu: a new ratio invalidates the crop, which is computed again when crop is on;
// the ratio becomes the one new records start with. An index outside the table is refused.
TEST_F(KVAutoDevelopCtrlrTest, CropRatioIsRecomputedAndRemembered)
{
    start();
    if (!mHaveFruits)
        GTEST_SKIP() << "test photographs unavailable";
    KVDevelopPhoto* record = targetWithResults("fruits.jpg");
    record->auto_crop_level_enabled = true;
    const HXRectF before = record->auto_crop_ri;
    const int from = lineCount();
    ASSERT_EQ(mCtrlr->setCropAspectRatio(2), kHXStatusOK);
    EXPECT_EQ(record->auto_crop_aspect_ratio, 2);
    EXPECT_TRUE(record->auto_crop_level_computed);
    EXPECT_NE(record->auto_crop_ri, before);
    EXPECT_EQ(commandNames(from).last(), "set_crop");
    EXPECT_EQ(gCropAspectRatio.load(), 2);
    EXPECT_EQ(KVSettings::sharedInstance()->value(kKVSettingCropAspectRatio).toInt(), 2);
    EXPECT_EQ(stored(record->photo_id)->auto_crop_aspect_ratio, 2);
    EXPECT_EQ(mCtrlr->setCropAspectRatio(5), kHXStatusBadInput);
    EXPECT_EQ(record->auto_crop_aspect_ratio, 2);
    gCropAspectRatio = 0;
    KVSettings::sharedInstance()->setValue(kKVSettingCropAspectRatio, 0);
}

// A target report that arrives while the ML run works on the photo: the computed record is
// stored, and nothing meant for it goes to the new target.
TEST_F(KVAutoDevelopCtrlrTest, TargetChangeDuringTheComputationSendsNothing)
{
    start();
    if (!mHaveFruits)
        GTEST_SKIP() << "test photographs unavailable";
    KVDevelopPhoto* first = target("fruits.jpg");
    const HXRef<KVDevelopPhoto> held = HXRef<KVDevelopPhoto>::retain(first);
    const QString other = mHost->photoIdForPath("photo.png");
    mHost->setReplyHandler("apply_default_wb", [&](const QJsonObject&) {
        mHost->setTargetPhoto(other, true);
        return QJsonValue(QJsonObject());
    });
    // The computation's next command waits until Kavora has taken the new target, so the
    // report always comes in while the computation runs, however slow the machine.
    QSemaphore reported;
    const QMetaObject::Connection seen = QObject::connect(mCtrlr.get(), &KVAutoDevelopCtrlr::targetPhotoDidChange,
                                                          [&](const QString& inID) {
        if (inID == other)
            reported.release();
    });
    mHost->setReplyHandler("get_photos_info", [&](const QJsonObject&) {
        EXPECT_TRUE(reported.tryAcquire(1, 30000));
        return QJsonValue(QJsonObject{{"infos", QJsonArray()}});
    });
    // The dialog's event loop runs at once, as it does for any computation that takes a while.
    HalvexProgressMgr* progress = HalvexProgressMgr::sharedInstance();
    const int savedDelay = progress->showDelay();
    progress->setShowDelay(0);
    const int from = lineCount();
    EXPECT_EQ(mCtrlr->setAutoTone(true), kHXStatusCancelled);
    QObject::disconnect(seen);
    mHost->clearReply("get_photos_info");
    progress->setShowDelay(savedDelay);
    EXPECT_FALSE(commandNames(from).contains("set_target_photo_settings_develop"));
    ASSERT_NE(mCtrlr->currentPhoto(), nullptr);
    EXPECT_EQ(mCtrlr->currentPhoto()->photo_id, other);
    EXPECT_FALSE(held->lai_tone_enabled);
    ASSERT_TRUE(stored(held->photo_id));
    EXPECT_TRUE(stored(held->photo_id)->lai_computed);
}

// Reset to the default style: the record takes the style's switches, its masks go, and the
// host resets itself; a missing default style changes nothing.
TEST_F(KVAutoDevelopCtrlrTest, ResetTakesTheDefaultStyle)
{
    start();
    KVDevelopPhoto* record = targetWithResults();
    record->lai_tone_enabled = true;
    record->contrast_bias = 0.2;
    record->masks[4] = {"M4", 0.3};
    record->style_id = "style-1";
    record->auto_crop_aspect_ratio = 3;
    const QJsonDocument before = record->toJson();

    HXLogCapture log;
    EXPECT_EQ(mCtrlr->resetPhoto(), kHXStatusNotFound);   // no presets service yet
    EXPECT_EQ(record->toJson(), before);

    const HXQtPath root(KVTest::makeTempDir("presets"));
    auto params = HXRef<HXNDServiceParams>::adopt(
        new HXNDServiceParams(false, root.child("ND"), root.child("U"), root.child("F"), nullptr, QString()));
    ASSERT_EQ(HXNDService::instance()->initialize(params.get()), kHXStatusOK);
    auto style = HXRef<HXNDPresetWrapper>::make();
    style->setName("Default");
    style->setFactory(true);
    style->setUUID(kDefaultStyleID.toStdString());
    style->setDataBytes(KVDevelopPreset().toJson(true).toJson());
    ASSERT_EQ(HXNDService::instance()->savePreset(style.get(), true, QString()), kHXStatusOK);

    const int from = lineCount();
    EXPECT_EQ(mCtrlr->resetPhoto(), kHXStatusOK);
    HXNDService::instance()->shutdown();
    EXPECT_EQ(linesSince(from, 1), (QList<QByteArray>{framed({{"cmd", "reset_all_develop_adjustments"}})}));
    EXPECT_FALSE(record->lai_tone_enabled);
    EXPECT_EQ(record->contrast_bias, 0.0);
    EXPECT_EQ(record->style_id, kDefaultStyleID);
    EXPECT_EQ(record->masks[4], KVDevelopMaskSlot());
    EXPECT_EQ(record->auto_crop_aspect_ratio, 0);
    EXPECT_FALSE(record->auto_crop_level_computed);   // made for another ratio
    EXPECT_TRUE(record->lai_computed);                // the ML results stay
    EXPECT_EQ(stored(record->photo_id)->toJson(), record->toJson());
}
