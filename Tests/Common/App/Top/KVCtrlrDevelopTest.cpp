// The Develop tab end to end: the real start-up beside the stand-in host in process, the host in
// its develop module, and the Auto Develop pane driven as a user would; the assertions read the
// host's state file.

#include "Common/App/Develop/AutoDevelop/KVAutoDevelopCtrlr.h"
#include "Common/App/Develop/AutoDevelop/KVPaneLAI.h"
#include "Common/App/Develop/KVViewDevelop.h"
#include "Common/App/KVCtrlr.h"
#include "Common/App/MainWindow/KVMainWindow.h"
#include "Common/App/MainWindow/KVMenuView.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Styles/HXCoreSaveStyleDialog.h"
#include "Common/App/Styles/HXStylesMgr.h"
#include "Common/App/Support/KVConstants.h"

#include "HXWidgets/HalvexCheckBox.h"
#include "HXWidgets/HalvexCheckboxHSliderEditWidget.h"
#include "HXWidgets/HalvexButton.h"
#include "HXWidgets/HalvexDialog.h"
#include "HXWidgets/HalvexMenu.h"
#include "HXWidgets/HalvexTabbedWidget.h"

#include "FakeLightroom.h"
#include "Support/KVLinkTestSupport.h"
#include "Support/KVBesideHostTestSupport.h"
#include "Support/KVTestSupport.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 15000;

class KVCtrlrDevelopTest : public KVTest::BesideHostFixture {
protected:
    // Six photos p1 to p6 of gradients with a bright band, so that tone and level have
    // something to find.
    void addPhotos()
    {
        for (int i = 1; i <= 6; ++i) {
            QImage photo(240, 160, QImage::Format_RGB32);
            QPainter painter(&photo);
            QLinearGradient gradient(0, 0, 240, 160);
            gradient.setColorAt(0, QColor(20 * i, 40, 60));
            gradient.setColorAt(1, QColor(90, 60 + 10 * i, 30));
            painter.fillRect(photo.rect(), gradient);
            painter.fillRect(QRect(0, 60 + i, 240, 8), QColor(230, 230, 220));
            painter.end();
            ASSERT_TRUE(photo.save(QStringLiteral("%1/p%2.png").arg(mOptions.catalogDir).arg(i)));
        }
    }
    void startInDevelop() { startBesideHost(QStringLiteral("develop"), kWaitMs); }
    KVPaneLAI* pane() const
    {
        auto* view = qobject_cast<KVViewDevelop*>(mainWindow()->tabbedWidget()->tabWidget(kKVTabDevelop));
        return view ? view->autoDevelopPane() : nullptr;
    }
    QString id(int inPhoto) const { return mHost->photoIdForPath(QStringLiteral("p%1.png").arg(inPhoto)); }
    // The host makes the photo its target in the develop module; Kavora follows.
    void target(int inPhoto)
    {
        ASSERT_TRUE(mHost->setTargetPhoto(id(inPhoto), true));
        ASSERT_TRUE(KVLinkTest::waitUntil([&] {
            const KVDevelopPhoto* record = gKVCtrlr.mAutoDevelopCtrlr->currentPhoto();
            return record && record->photo_id == id(inPhoto);
        }, kWaitMs));
    }
    // The photo's record in the host's state file, as written to disk.
    QJsonObject savedState(int inPhoto) const
    {
        QFile file(mHost->stateFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return QJsonObject();
        const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
        return state.value("catalog").toObject().value("photos").toObject().value(id(inPhoto)).toObject();
    }
    bool chooseFromStylesMenu(const QString& inData)
    {
        HalvexMenu* menu = pane()->stylesMenu();
        emit menu->aboutToShow();
        for (QAction* action : menu->actions()) {
            if (action->data().toString() == inData) {
                emit menu->triggered(action);
                return true;
            }
        }
        return false;
    }
    int commandCount(const QString& inCmd) const
    {
        int count = 0;
        for (const QJsonObject& command : mHost->receivedCommands())
            count += command.value("cmd").toString() == inCmd ? 1 : 0;
        return count;
    }

};

} // namespace

TEST_F(KVCtrlrDevelopTest, TheDevelopTabDrivesTheHost)
{
    addPhotos();
    startInDevelop();
    target(1);
    EXPECT_TRUE(mainWindow()->tabbedWidget()->isTabSelected(kKVTabDevelop));
    KVPaneLAI* developPane = pane();
    ASSERT_NE(developPane, nullptr);
    EXPECT_TRUE(developPane->syncToSelectedButton()->isEnabled());

    // Auto tone: computed, sent and written to the host's state file.
    developPane->autoToneSlider()->checkBox()->click();
    KVDevelopPhoto* record = gKVCtrlr.mAutoDevelopCtrlr->currentPhoto();
    ASSERT_TRUE(record->lai_tone_enabled);
    KVStyleSettings tone;
    record->applyTone(tone);
    ASSERT_TRUE(KVLinkTest::waitUntil([&] {
        return savedState(1).value("develop_settings").toObject().value("Exposure").toDouble(-99) == tone.value("Exposure");
    }));
    EXPECT_TRUE(developPane->autoToneSlider()->isChecked());

    // Crop and level, and a mask.
    developPane->autoCropLevelCheckBox()->click();
    ASSERT_TRUE(record->auto_crop_level_enabled);
    double left, top, right, bottom, angle;
    record->hostCropRect(left, top, right, bottom, angle);
    EXPECT_EQ(savedState(1).value("crop_rect").toObject().value("right").toDouble(), right);
    developPane->maskSlider(1)->checkBox()->click();
    ASSERT_FALSE(record->masks[1].mask_id.isEmpty());
    EXPECT_EQ(savedState(1).value("masks").toArray().size(), 1);

    // The Develop menu shows the record's switches.
    QMenu* developMenu = mainWindow()->menuView()->menus().value(kKVMenuDevelop);
    emit developMenu->aboutToShow();
    EXPECT_TRUE(mainWindow()->menuView()->action(kKVActionAutoTone)->isChecked());
    EXPECT_FALSE(mainWindow()->menuView()->action(kKVActionBlackAndWhite)->isChecked());

    // These settings as a style, applied to the next photo.
    HalvexDialog::setResponder([](QDialog& ioDialog) {
        auto& dialog = dynamic_cast<HXCoreSaveStyleDialog&>(ioDialog);
        dialog.nameField()->setText("Road");
        dialog.onAccepted();
    });
    ASSERT_TRUE(chooseFromStylesMenu(HXStylesMgr::kSaveStyleMenuCommand));
    const QString road = record->style_id;
    ASSERT_NE(road, kDefaultStyleID);
    target(2);
    ASSERT_TRUE(chooseFromStylesMenu(road));
    KVDevelopPhoto* second = gKVCtrlr.mAutoDevelopCtrlr->currentPhoto();
    EXPECT_EQ(second->style_id, road);
    EXPECT_TRUE(second->lai_tone_enabled);
    EXPECT_TRUE(second->auto_crop_level_enabled);
    EXPECT_FALSE(second->masks[1].mask_id.isEmpty());
    EXPECT_EQ(savedState(2).value("masks").toArray().size(), 1);
    EXPECT_TRUE(savedState(2).value("develop_settings").toObject().contains("Exposure"));

    // Sync to Selected over five photos from the first.
    target(1);
    ASSERT_TRUE(mHost->setSelectedPhotos({id(1), id(2), id(3), id(4), id(5), id(6)}));
    const int syncsBefore = commandCount("batch_photo_settings_database");
    developPane->syncToSelectedButton()->click();
    EXPECT_EQ(commandCount("batch_photo_settings_database") - syncsBefore, 5);
    EXPECT_EQ(mStartup.mBoxes.last().text, "Are you sure you want to sync these settings to 5 photos");
    for (int photo = 3; photo <= 6; ++photo) {
        SCOPED_TRACE(photo);
        const QJsonObject state = savedState(photo);
        EXPECT_EQ(state.value("masks").toArray().size(), 1);
        EXPECT_TRUE(state.value("develop_settings").toObject().contains("Exposure"));
        EXPECT_EQ(state.value("ai_settings_updates").toInt(), 1);
    }
    EXPECT_FALSE(mainWindow()->mActivationFlag);

    // Switching the host to its library module leaves the Develop tab, which drops the photo.
    mHost->setModuleName(QStringLiteral("library"));
    ASSERT_TRUE(mHost->announceTargetPhoto());
    ASSERT_TRUE(KVLinkTest::waitUntil([] { return gKVCtrlr.mAutoDevelopCtrlr->currentPhoto() == nullptr; }, kWaitMs));
    EXPECT_TRUE(mainWindow()->tabbedWidget()->isTabSelected(kKVTabCull));
}
