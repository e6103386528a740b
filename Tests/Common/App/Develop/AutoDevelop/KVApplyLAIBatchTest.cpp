// Sync Selected against the stand-in host: the question, the groups of ten and their permits,
// Cancel, the masks of each request, the ML results a destination lacks, and a host that stops
// answering.

#include "Common/App/Develop/AutoDevelop/KVApplyLAIBatch.h"
#include "Common/App/Develop/AutoDevelop/KVApplyLAIBatchGroup.h"
#include "Common/App/Develop/KVDevelopHostFixture.h"
#include "Common/App/MainWindow/KVMainWindow.h"
#include "Common/App/Support/KVDatabase.h"
#include "Common/App/Support/KVDevelopDefaults.h"
#include "Common/App/Support/KVUtils.h"

#include "HXCore/HXLog.h"
#include "HXWidgets/HalvexMessageBox.h"
#include "HXWidgets/HalvexProgressMgr.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <atomic>

using namespace KVDevelopTest;

namespace {

class KVApplyLAIBatchTest : public DevelopHostFixture {
protected:
    void SetUp() override
    {
        DevelopHostFixture::SetUp();
        HalvexMessageBox::setResponder([this](const HalvexMessageBox::Request& inRequest) {
            mBoxes.append(inRequest);
            return mAnswer;
        });
        mProgress = HalvexProgressMgr::sharedInstance();
        mSavedDelay = mProgress->showDelay();
        mProgress->setShowDelay(0);
        // What the dialog showed, read from it on the GUI thread while the sync runs (the
        // progress itself may have ended by the time its last update is handled).
        mShown = QObject::connect(mProgress, &HalvexProgressMgr::progressUpdated, [this](int inID) {
            if (QDialog* dialog = mProgress->dialogForProgress(inID)) {
                auto* label = dialog->findChild<QLabel*>(QStringLiteral("stageName"));
                if (label && !label->text().isEmpty())
                    mStageNames.append(label->text());
            }
        });
    }
    void TearDown() override
    {
        QObject::disconnect(mShown);
        mProgress->setShowDelay(mSavedDelay);
        HalvexMessageBox::setResponder({});
        DevelopHostFixture::TearDown();
    }

    // A catalog of inCount small photos "p00.png"...; the first is the source, the target of the
    // host, and all are selected.
    void startWithPhotos(int inCount)
    {
        for (int i = 0; i < inCount; ++i) {
            QImage photo(64, 48, QImage::Format_RGB32);
            photo.fill(QColor(40 + i, 90, 140));
            ASSERT_TRUE(addImage(photo, QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0'))));
        }
        connectWithPresets();
        mIds = mHost->photoIds();
        ASSERT_EQ(mIds.size(), inCount);
        ASSERT_TRUE(mHost->setTargetPhoto(mIds.first(), false));
        ASSERT_TRUE(mHost->setSelectedPhotos(mIds));
        mSource = recordFor("p00.png");
    }
    int sync(QWidget* inParent = nullptr)
    {
        mStart = lineCount();
        KVApplyLAIBatch batch(mLink.get(), mDatabase.get(), inParent);
        const int status = batch.runBatchLAISelectedPhotosWithProgress(KVApplyLAIParams{mSource});
        mPeakGroups = batch.peakGroupCount();
        return status;
    }
    QList<QJsonObject> sentSince(const QString& inCmd) const
    {
        QList<QJsonObject> found;
        const QList<QJsonObject> all = mHost->receivedCommands();
        for (int i = 0; i < all.size(); ++i) {
            if (all[i].value("cmd").toString() == inCmd)
                found.append(all[i]);
        }
        return found;
    }
    // Holds the host's first answer to inCmd until three groups exist, then runs inThen.
    void holdUntilThreeGroups(const QString& inCmd, KVApplyLAIBatch*& ioBatch, std::function<void()> inThen = {})
    {
        auto first = std::make_shared<std::atomic<bool>>(true);
        mHost->setReplyHandler(inCmd, [this, first, &ioBatch, inThen](const QJsonObject&) {
            if (first->exchange(false)) {
                QDeadlineTimer deadline(5000);
                while (!deadline.hasExpired() && !(ioBatch && ioBatch->peakGroupCount() >= 3))
                    QThread::msleep(5);
                if (inThen)
                    inThen();
            }
            return QJsonValue(QJsonObject());
        });
    }

    HXRef<KVDevelopPhoto> mSource;
    QStringList mIds;
    QVector<HalvexMessageBox::Request> mBoxes;
    HalvexMessageBox::Answer mAnswer = HalvexMessageBox::Answer(QMessageBox::Ok);
    HalvexProgressMgr* mProgress = nullptr;
    int mSavedDelay = 0;
    QMetaObject::Connection mShown;
    QStringList mStageNames;
    int mStart = 0;
    int mPeakGroups = 0;
};

} // namespace

// The question counts the photos besides the source; Cancel and too small a selection sync
// nothing. While the sync runs, activating the main window leaves the host's module alone; the
// mark is gone once it has ended.
TEST_F(KVApplyLAIBatchTest, QuestionAndTheActivationMark)
{
    startWithPhotos(3);
    mAnswer = HalvexMessageBox::Answer(QMessageBox::Cancel);
    EXPECT_EQ(sync(), kHXStatusOK);
    ASSERT_EQ(mBoxes.size(), 1);
    EXPECT_EQ(mBoxes[0].kind, HalvexMessageBox::Kind::Question);
    EXPECT_EQ(mBoxes[0].title, "Sync Selected");
    EXPECT_EQ(mBoxes[0].text, "Are you sure you want to sync these settings to 2 photos");
    EXPECT_EQ(mBoxes[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(commandNames(mStart), QStringList{"get_photo_count"});

    ASSERT_TRUE(mHost->setSelectedPhotos({mIds.first()}));
    EXPECT_EQ(sync(), kHXStatusOK);
    ASSERT_EQ(mBoxes.size(), 2);
    EXPECT_EQ(mBoxes[1].kind, HalvexMessageBox::Kind::Warning);
    EXPECT_EQ(mBoxes[1].title, "Not Enough Photos");
    EXPECT_EQ(mBoxes[1].text, "Need more than 1 photo selected");
    EXPECT_EQ(mBoxes[1].buttons, QMessageBox::Ok);

    mHost->setFault("get_photo_count", fakelr::Fault::raw("[]x\n").once());
    EXPECT_EQ(sync(), kHXStatusOK);
    EXPECT_EQ(mBoxes.size(), 2);   // no box when the host cannot say

    ASSERT_TRUE(mHost->setSelectedPhotos(mIds));
    mAnswer = HalvexMessageBox::Answer(QMessageBox::Ok);
    KVMainWindow window;
    bool markedWhileSyncing = false;
    const QMetaObject::Connection shown = QObject::connect(mProgress, &HalvexProgressMgr::progressShown, [&](int) {
        markedWhileSyncing = window.mActivationFlag;
    });
    EXPECT_EQ(sync(&window), kHXStatusOK);
    QObject::disconnect(shown);
    EXPECT_TRUE(markedWhileSyncing);
    EXPECT_FALSE(window.mActivationFlag);
    EXPECT_EQ(sentSince("batch_photo_settings_database").size(), 2);
}

// 25 destinations: groups of 10, 10 and 5, at most three at a time; every photo gets its record
// and the source's masks, the destination's own mask where the source has none is removed, and
// one mask update covers them all. A second sync finds every record and asks for no default
// white balance.
TEST_F(KVApplyLAIBatchTest, GroupsPermitsAndMasks)
{
    startWithPhotos(26);
    mSource->masks[0] = {"SRC-0", 0.5};
    mSource->masks[2] = {"SRC-2", 1.0};
    // One destination already has a record with a mask of its own in slot 3.
    HXRef<KVDevelopPhoto> own = recordFor("p05.png");
    own->masks[3].mask_id = "DST-3";
    own->defaults_set = true;
    ASSERT_EQ(mDatabase->writeDevelopPhoto(own.get()), kHXStatusOK);

    KVApplyLAIBatch* running = nullptr;
    mStart = lineCount();
    KVApplyLAIBatch batch(mLink.get(), mDatabase.get(), nullptr);
    running = &batch;
    holdUntilThreeGroups("apply_default_wb", running);
    ASSERT_EQ(batch.runBatchLAISelectedPhotosWithProgress(KVApplyLAIParams{mSource}), kHXStatusOK);
    EXPECT_EQ(batch.peakGroupCount(), 3);

    QList<int> groupSizes;
    for (const QJsonObject& info : sentSince("get_photos_info"))
        groupSizes.append(info.value("which_photos_desc").toObject().value("photo_ids").toArray().size());
    std::sort(groupSizes.begin(), groupSizes.end());
    EXPECT_EQ(groupSizes, (QList<int>{5, 10, 10}));

    const QList<QJsonObject> requests = sentSince("batch_photo_settings_database");
    ASSERT_EQ(requests.size(), 25);
    QStringList destinations;
    for (const QJsonObject& request : requests) {
        destinations.append(request.value("dst_photo_uuid").toString());
        EXPECT_EQ(request.value("src_photo_uuid").toString(), mSource->photo_id);
        EXPECT_EQ(request.value("src_mask_array").toArray().size(), 2);
    }
    std::sort(destinations.begin(), destinations.end());
    QStringList expected = mIds.mid(1);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(destinations, expected);
    for (const QJsonObject& request : requests) {
        if (request.value("dst_photo_uuid").toString() == own->photo_id) {
            EXPECT_EQ(request.value("masks_to_remove").toArray(), QJsonArray{"DST-3"});
        }
    }

    const QList<QJsonObject> updates = sentSince("update_ai_settings");
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0].value("photo_ids").toArray().size(), 25);
    EXPECT_EQ(batch.updateList().size(), 25);
    // The dialog names the stage, then counts the photos done out of all 25; it shows the
    // latest count each time it is refreshed, so the counts it showed never go back.
    ASSERT_FALSE(mStageNames.isEmpty());
    int shownBefore = 0;
    for (const QString& name : mStageNames) {
        const QRegularExpressionMatch match = QRegularExpression("^Sync Selected( (\\d+)-25)?$").match(name);
        ASSERT_TRUE(match.hasMatch()) << name.toStdString();
        const int shown = match.captured(2).toInt();
        EXPECT_GE(shown, shownBefore);
        EXPECT_LE(shown, 25);
        shownBefore = shown;
    }

    // The destinations' records hold the masks the host made, with the source's amounts.
    const HXRef<KVDevelopPhoto> copied = stored(own->photo_id);
    ASSERT_TRUE(copied);
    const QJsonArray hostMasks = mHost->photoState(own->photo_id).value("masks").toArray();
    ASSERT_EQ(hostMasks.size(), 2);
    EXPECT_FALSE(copied->masks[0].mask_id.isEmpty());
    EXPECT_NE(copied->masks[0].mask_id, "SRC-0");
    EXPECT_EQ(copied->masks[0].amount, 0.5);
    EXPECT_FALSE(copied->masks[2].mask_id.isEmpty());
    EXPECT_EQ(copied->masks[3], KVDevelopMaskSlot());
    for (const QString& id : mIds.mid(1))
        EXPECT_TRUE(stored(id)) << id.toStdString();

    mHost->clearReply("apply_default_wb");
    const int before = int(sentSince("apply_default_wb").size());
    ASSERT_EQ(sync(), kHXStatusOK);
    EXPECT_EQ(int(sentSince("apply_default_wb").size()), before);
    EXPECT_EQ(sentSince("batch_photo_settings_database").size(), 50);
}

// Cancel while the first three groups run: the fourth never starts, the three finish their
// photos, and the photos that received masks still get their update.
TEST_F(KVApplyLAIBatchTest, CancelStopsTheStartOfFurtherGroups)
{
    startWithPhotos(36);
    mSource->masks[1] = {"SRC-1", 1.0};
    KVApplyLAIBatch* running = nullptr;
    KVApplyLAIBatch batch(mLink.get(), mDatabase.get(), nullptr);
    running = &batch;
    holdUntilThreeGroups("apply_default_wb", running, [this] { mProgress->cancel(mProgress->currentProgressID()); });
    EXPECT_EQ(batch.runBatchLAISelectedPhotosWithProgress(KVApplyLAIParams{mSource}), kHXStatusCancelled);
    EXPECT_EQ(batch.peakGroupCount(), 3);
    EXPECT_EQ(sentSince("get_photos_info").size(), 3);
    EXPECT_EQ(sentSince("batch_photo_settings_database").size(), 30);
    const QList<QJsonObject> updates = sentSince("update_ai_settings");
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0].value("photo_ids").toArray().size(), 30);
}

// A host that stops answering: each wait ends with the link's time-out, and the sync ends with
// a failure instead of hanging.
TEST_F(KVApplyLAIBatchTest, StalledHostEndsTheSyncWithAStatus)
{
    startWithPhotos(6);
    mLink->setReplyTimeoutMs(300);
    mHost->setFault("apply_default_wb", fakelr::Fault::stalled());
    HXLogCapture log;
    const int status = sync();
    EXPECT_TRUE(HXStatusIsFailure(status)) << status;
    EXPECT_TRUE(sentSince("batch_photo_settings_database").isEmpty());
    EXPECT_GE(log.countStatus(status), 1);
}

// The source has auto tone on: a destination whose result is of another model version is
// computed again before its values go out; one with a current result is not.
TEST_F(KVApplyLAIBatchTest, OnlyStaleDestinationsAreComputed)
{
    if (!addPhoto("fruits.jpg", "p00.jpg") || !addPhoto("fruits.jpg", "p01.jpg") || !addPhoto("baboon.jpg", "p02.jpg"))
        GTEST_SKIP() << "test photographs unavailable";
    connectWithPresets();
    mIds = mHost->photoIds();
    ASSERT_TRUE(mHost->setTargetPhoto(mIds.first(), false));
    ASSERT_TRUE(mHost->setSelectedPhotos(mIds));
    mSource = recordFor("p00.jpg");
    mSource->lai_computed = true;
    mSource->auto_develop_model_version = 1;
    mSource->lai_tone_enabled = true;
    mSource->lai_tone_amount = 0.8f;
    HXRef<KVDevelopPhoto> stale = recordFor("p01.jpg");
    stale->lai_computed = true;
    stale->auto_develop_model_version = 0;
    stale->exposure = 3.0;
    HXRef<KVDevelopPhoto> current = recordFor("p02.jpg");
    current->lai_computed = true;
    current->auto_develop_model_version = 1;
    current->exposure = 0.25;
    for (const HXRef<KVDevelopPhoto>& record : {stale, current})
        ASSERT_EQ(mDatabase->writeDevelopPhoto(record.get()), kHXStatusOK);

    ASSERT_EQ(sync(), kHXStatusOK);
    EXPECT_TRUE(sentSince("apply_default_wb").isEmpty());   // both have results already
    const QList<QJsonObject> exports = sentSince("export_photos");
    ASSERT_EQ(exports.size(), 1);
    EXPECT_EQ(exports[0].value("which_photos_desc").toObject().value("photo_ids").toArray(), QJsonArray{stale->photo_id});
    EXPECT_EQ(stored(stale->photo_id)->auto_develop_model_version, 1);
    EXPECT_NE(stored(stale->photo_id)->exposure, 3.0);
    EXPECT_EQ(stored(current->photo_id)->exposure, 0.25);
    for (const QJsonObject& request : sentSince("batch_photo_settings_database")) {
        const HXRef<KVDevelopPhoto> destination = stored(request.value("dst_photo_uuid").toString());
        EXPECT_TRUE(destination->lai_tone_enabled);
        EXPECT_EQ(destination->lai_tone_amount, 0.8f);
        KVStyleSettings tone;
        destination->applyTone(tone);
        EXPECT_EQ(request.value("settings").toObject().value("Exposure2012").toDouble(), tone.value("Exposure"));
    }
}

// The source has auto crop on: a destination without a computed crop gets one, for its own
// aspect ratio, before its request goes out, and the request carries it; a destination with a
// crop keeps it and is not computed again.
TEST_F(KVApplyLAIBatchTest, DestinationsWithoutACropAreCropped)
{
    startWithPhotos(3);
    mSource->auto_crop_level_enabled = true;
    mSource->auto_crop_level_computed = true;
    // New records take the last chosen ratio: 2:3, a crop well inside these landscape frames.
    gCropAspectRatio = 1;
    HXRef<KVDevelopPhoto> cropped = recordFor("p02.png");
    cropped->defaults_set = true;
    cropped->auto_crop_level_computed = true;
    cropped->auto_crop_ri = HXRectF{0.25f, 0.0f, 0.5f, 1.0f};
    ASSERT_EQ(mDatabase->writeDevelopPhoto(cropped.get()), kHXStatusOK);
    const QString fresh = mHost->photoIdForPath("p01.png");

    const int status = sync();
    gCropAspectRatio = 0;
    ASSERT_EQ(status, kHXStatusOK);
    // Pixels for the crop of the photo that had none, only.
    const QList<QJsonObject> looks = sentSince("get_looks");
    ASSERT_EQ(looks.size(), 1);
    EXPECT_EQ(looks[0].value("which_photos_desc").toObject().value("photo_ids").toArray(), QJsonArray{fresh});

    const HXRef<KVDevelopPhoto> computed = stored(fresh);
    ASSERT_TRUE(computed);
    EXPECT_TRUE(computed->auto_crop_level_computed);
    EXPECT_TRUE(computed->auto_crop_level_enabled);
    EXPECT_EQ(computed->auto_crop_aspect_ratio, 1);
    EXPECT_EQ(stored(cropped->photo_id)->auto_crop_ri, cropped->auto_crop_ri);
    const QList<QJsonObject> requests = sentSince("batch_photo_settings_database");
    ASSERT_EQ(requests.size(), 2);
    for (const QJsonObject& request : requests) {
        const HXRef<KVDevelopPhoto> destination = stored(request.value("dst_photo_uuid").toString());
        SCOPED_TRACE(destination->photo_id.toStdString());
        double left, top, right, bottom, angle;
        destination->hostCropRect(left, top, right, bottom, angle);
        EXPECT_TRUE(request.value("apply_crop").toBool());
        EXPECT_EQ(request.value("crop_rect").toObject(), KVUtils::rectToJson(left, top, right, bottom));
        EXPECT_EQ(request.value("crop_angle").toDouble(), angle);
        EXPECT_LT((right - left) * (bottom - top), 0.95) << "a 2:3 crop, not the whole frame";
    }
}

// The masks of one request, row by row of the mask table (slots 0, 1, 2, 6, 4, 5, 3, 7): a
// source mask goes in with the destination's own of that slot; a destination mask where the
// source has none is removed. Once a source mask went in, the destination's AI masks need
// updating, whatever later rows remove.
TEST_F(KVApplyLAIBatchTest, MasksOfOneRequest)
{
    connectWithPresets();
    struct Row {
        const char* name;
        QList<int> source;
        QList<int> destination;
        QList<int> sent;        // slots in the order they go in
        QStringList removed;
        bool update;
    };
    const Row rows[] = {
        {"nothing anywhere", {}, {}, {}, {}, false},
        {"the destination's own only: removed", {}, {3}, {}, {"D3"}, false},
        {"source 0 and 2, destination 5 after them", {0, 2}, {5}, {0, 2}, {"D5"}, true},
        {"destination 0 before source 7", {7}, {0}, {7}, {"D0"}, true},
        {"both in slot 6: the destination's mask is reused", {6}, {6}, {6}, {}, true},
        {"table order", {3, 6, 4}, {}, {6, 4, 3}, {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KVDevelopPhoto source, destination;
        for (int slot : row.source)
            source.masks[size_t(slot)] = {QStringLiteral("S%1").arg(slot), 0.1 * slot};
        for (int slot : row.destination)
            destination.masks[size_t(slot)].mask_id = QStringLiteral("D%1").arg(slot);
        KVBatchPhotoSettings request;
        EXPECT_EQ(KVApplyLAIBatchGroup::addMasks(source, destination, request), row.update);
        EXPECT_EQ(request.masks_to_remove, row.removed);
        ASSERT_EQ(request.src_mask_array.size(), row.sent.size());
        ASSERT_EQ(request.dst_mask_array.size(), row.sent.size());
        for (int i = 0; i < row.sent.size(); ++i) {
            const int slot = row.sent[i];
            const KVMaskEntry& from = request.src_mask_array[i];
            const KVMaskEntry& to = request.dst_mask_array[i];
            EXPECT_EQ(from.mask_type, slot);
            EXPECT_EQ(from.mask_uuid, QStringLiteral("S%1").arg(slot));
            EXPECT_EQ(from.mask_amount, 0.1 * slot);
            EXPECT_EQ(from.preset_uuid, fakelr::FakeLightroom::presetUuid(kMaskPresets[int(std::find_if(
                                                  kMaskPresets.begin(), kMaskPresets.end(),
                                                  [slot](const KVLightRoomPresetDef& d) { return d.index == slot; }) -
                                                  kMaskPresets.begin())].key));
            EXPECT_EQ(to.mask_uuid, row.destination.contains(slot) ? QStringLiteral("D%1").arg(slot) : QString());
            EXPECT_EQ(to.mask_type, slot);
            EXPECT_EQ(to.mask_name, from.mask_name);
        }
    }
}
