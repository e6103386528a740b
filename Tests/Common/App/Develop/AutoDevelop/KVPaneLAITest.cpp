// The Auto Develop pane: its form, what every control shows of the target photo's record, the
// factory default style it keeps, and the road from a control through the controller to the
// stand-in host.

#include "Common/App/Develop/AutoDevelop/KVAutoDevelopCtrlr.h"
#include "Common/App/Develop/AutoDevelop/KVPaneLAI.h"
#include "Common/App/Develop/KVDevelopHostFixture.h"
#include "Common/App/KVCtrlr.h"
#include "Common/App/Styles/HXCoreSaveStyleDialog.h"
#include "Common/App/Styles/HXStylesMgr.h"
#include "Common/App/Support/KVDatabase.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXLog.h"
#include "HXQtCore/Presets/HXNDPresetWrapper.h"
#include "HXQtCore/Presets/HXNDService.h"
#include "HXQtCore/Presets/HXNDServiceParams.h"
#include "HXWidgets/HalvexButton.h"
#include "HXWidgets/HalvexCheckBox.h"
#include "HXWidgets/HalvexCheckboxHSliderEditWidget.h"
#include "HXWidgets/HalvexDialog.h"
#include "HXWidgets/HalvexLabeledComboWidget.h"
#include "HXWidgets/HalvexLabeledPopupMenuButton.h"
#include "HXWidgets/HalvexMenu.h"
#include "HXWidgets/HalvexMessageBox.h"
#include "HXWidgets/HalvexPopupMenuButton.h"
#include "HXWidgets/HalvexSubPane.h"

#include <QAction>
#include <QLineEdit>
#include <QLayout>
#include <QMenu>

using namespace KVDevelopTest;

namespace {

class KVPaneLAITest : public DevelopHostFixture {
protected:
    void SetUp() override
    {
        DevelopHostFixture::SetUp();
        const HXQtPath root(KVTest::makeTempDir("presets"));
        auto params = HXRef<HXNDServiceParams>::adopt(
            new HXNDServiceParams(false, root.child("ND"), root.child("U"), root.child("F"), nullptr, QString()));
        ASSERT_EQ(HXNDService::instance()->initialize(params.get()), kHXStatusOK);
        mCtrlr = std::make_unique<KVAutoDevelopCtrlr>();
        mCtrlr->setPluginAPI(nullptr, mDatabase.get());
        gKVCtrlr.mAutoDevelopCtrlr = mCtrlr.get();
        HalvexMessageBox::setResponder([](const HalvexMessageBox::Request&) { return HalvexMessageBox::Answer(QMessageBox::Ok); });
    }
    void TearDown() override
    {
        HalvexDialog::setResponder({});
        HalvexMessageBox::setResponder({});
        mPane.reset();
        gKVCtrlr.mAutoDevelopCtrlr = nullptr;
        mCtrlr.reset();
        HXNDService::instance()->shutdown();
        DevelopHostFixture::TearDown();
    }

    void makePane()
    {
        mPane = std::make_unique<KVPaneLAI>();
        ASSERT_EQ(mPane->initialize(), kHXStatusOK);
    }
    // A record for a file of the catalog folder (no host needed: the file only has to exist).
    KVDevelopPhoto* targetFile(const QString& inName)
    {
        const QString path = catalogFolder() + "/" + inName;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        KVTargetPhotoChangedMsg msg;
        msg.photo_id = "id-" + inName;
        msg.photo_path = path;
        EXPECT_EQ(mCtrlr->setTargetPhoto(msg), kHXStatusOK);
        return mCtrlr->currentPhoto();
    }
    // The host's photo as the target, with the link handed to the controller.
    KVDevelopPhoto* targetHostPhoto()
    {
        QImage plain(120, 80, QImage::Format_RGB32);
        plain.fill(QColor(100, 110, 120));
        EXPECT_TRUE(addImage(plain, "photo.png"));
        connectWithPresets();
        mCtrlr->setPluginAPI(mLink.get(), mDatabase.get());
        const QString id = mHost->photoIdForPath("photo.png");
        EXPECT_TRUE(mHost->setTargetPhoto(id, false));
        KVTargetPhotoChangedMsg msg;
        msg.fromJson(mHost->incomingMessage("target_photo_changed"));
        EXPECT_EQ(mCtrlr->setTargetPhoto(msg), kHXStatusOK);
        KVDevelopPhoto* record = mCtrlr->currentPhoto();
        record->lai_computed = true;
        record->auto_develop_model_version = 1;
        return record;
    }
    HXRef<HXNDPresetWrapper> style(const QString& inId) const
    {
        HXNDPresetWrapper* preset = nullptr;
        HXNDService::instance()->getPresetCopy(inId.toStdString(), &preset);
        return HXRef<HXNDPresetWrapper>::adopt(preset);
    }

    std::unique_ptr<KVAutoDevelopCtrlr> mCtrlr;
    std::unique_ptr<KVPaneLAI> mPane;
};

} // namespace

// The form as built: the sections and their titles, the controls with their texts and ranges,
// the aspect-ratio menu, and the pane's own header.
TEST_F(KVPaneLAITest, FormAndTexts)
{
    makePane();
    QStringList titles;
    for (HalvexSubPane* section : mPane->sections())
        titles.append(section->headerTitle());
    EXPECT_EQ(titles, (QStringList{"Styles", "Crop & Level", "Auto Tone & Color", "Local Adjustments", "Portrait Retouching"}));
    EXPECT_EQ(mPane->objectName(), "KVPaneLAI");
    EXPECT_EQ(mPane->windowTitle(), "Lumivane AI");
    EXPECT_TRUE(mPane->isOverflowMenuVisible());
    EXPECT_FALSE(mPane->isOnOffVisible());
    EXPECT_EQ(mPane->resetButton()->text(), "Reset");
    EXPECT_EQ(mPane->resetButton()->toolTip(), "Resets the Develop Settings in Lightroom");
    EXPECT_EQ(mPane->syncToSelectedButton()->text(), "Sync to Selected");
    ASSERT_NE(mPane->syncToSelectedButton()->parentWidget()->layout(), nullptr);
    EXPECT_EQ(mPane->syncToSelectedButton()->parentWidget()->layout()->contentsMargins(), QMargins());
    EXPECT_EQ(mPane->autoCropLevelCheckBox()->text(), "Auto Crop && Level");
    EXPECT_EQ(mPane->aspectRatioButton()->labelText(), "Aspect Ratio");
    EXPECT_EQ(mPane->blackAndWhiteButton()->text(), "B && W");
    EXPECT_TRUE(mPane->blackAndWhiteButton()->isCheckable());
    EXPECT_EQ(mPane->sections()[2]->headerWidget(), mPane->blackAndWhiteButton());
    EXPECT_EQ(mPane->autoToneSlider()->labelText(), "Auto Tone");
    EXPECT_EQ(mPane->autoWhiteBalanceSlider()->labelText(), "Auto White Balance");
    EXPECT_EQ(mPane->modelsCombo()->labelText(), "Models");
    const QStringList masks = {"Darken Sky",      "Pop Subject",         "Darken Background", "Smooth Skin",
                               "Darken Eyebrows", "Brighten Eye Whites", "Enhance Iris",      "Brighten Teeth"};
    for (int i = 0; i < KVPaneLAI::kMaskCount; ++i) {
        HalvexCheckboxHSliderEditWidget* slider = mPane->maskSlider(i);
        EXPECT_EQ(slider->labelText(), masks[i]);
        EXPECT_EQ(slider->property("MaskID").toInt(), i);
        EXPECT_EQ(slider->maximum(), 200);
        EXPECT_EQ(slider->value(), 100);
        EXPECT_TRUE(mPane->sections()[i < 3 ? 3 : 4]->isAncestorOf(slider));
    }
    QStringList ratios;
    for (QAction* action : mPane->aspectRatioButton()->menu()->actions())
        ratios.append(action->isSeparator() ? "-" : action->text() + "=" + action->data().toString());
    EXPECT_EQ(ratios, (QStringList{"Free Form=0", "-", "2:3=1", "4:5=2", "3:4=3", "5:7=4"}));

    QMenu overflow;
    mPane->populateOverflowMenu(&overflow);
    EXPECT_EQ(overflow.actions().last()->text(), "Reset");
    // The one built-in model leaves nothing to choose.
    EXPECT_EQ(mPane->modelsCombo()->count(), 1);
    EXPECT_TRUE(mPane->modelsCombo()->isHidden());
}

// What each control shows of the record: tone amounts truncated, mask amounts rounded, white
// balance only for raw photos; an unknown model leaves the list alone and an unknown ratio shows
// no text. Without a record the working sections are off, the styles and Reset are not.
TEST_F(KVPaneLAITest, ControlsShowTheRecord)
{
    makePane();
    struct Row {
        const char* name;
        const char* file;
        int model;
        int ratio;
        int tone;
        bool whiteBalanceEnabled;
        bool whiteBalanceChecked;
        int whiteBalance;
        const char* ratioText;
    };
    const Row rows[] = {
        {"raw photo", "a.dng", 1, 3, 55, true, true, 80, "3:4"},
        {"photo that is not raw", "b.jpg", 1, 0, 55, false, false, 0, "Free Form"},
        {"unknown model and ratio", "c.jpg", 99, 7, 55, false, false, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mPane->aspectRatioButton()->setText("before");
        KVDevelopPhoto* record = targetFile(row.file);
        ASSERT_NE(record, nullptr);
        record->lai_tone_enabled = true;
        record->lai_tone_amount = 0.555f;
        record->lai_white_balance_enabled = true;
        record->lai_white_balance_amount = 0.8f;
        record->masks[2] = {"M2", 0.555};
        record->masks[0] = {"", 0.3};
        record->black_and_white_enabled = true;
        record->auto_crop_level_enabled = true;
        record->auto_crop_aspect_ratio = row.ratio;
        record->auto_develop_model_version = row.model;
        mPane->updateControls();
        EXPECT_TRUE(mPane->autoToneSlider()->isChecked());
        EXPECT_EQ(mPane->autoToneSlider()->value(), row.tone);
        EXPECT_EQ(mPane->autoWhiteBalanceSlider()->isEnabled(), row.whiteBalanceEnabled);
        EXPECT_EQ(mPane->autoWhiteBalanceSlider()->isChecked(), row.whiteBalanceChecked);
        EXPECT_EQ(mPane->autoWhiteBalanceSlider()->value(), row.whiteBalance);
        EXPECT_TRUE(mPane->maskSlider(2)->isChecked());
        EXPECT_EQ(mPane->maskSlider(2)->value(), 56);
        EXPECT_FALSE(mPane->maskSlider(0)->isChecked());
        EXPECT_EQ(mPane->maskSlider(0)->value(), 30);
        EXPECT_TRUE(mPane->blackAndWhiteButton()->isChecked());
        EXPECT_EQ(mPane->autoCropLevelCheckBox()->checkState(), Qt::Checked);
        EXPECT_EQ(mPane->aspectRatioButton()->text(), QString::fromUtf8(row.ratioText));
        EXPECT_EQ(mPane->modelsCombo()->currentIndex(), 0);
        EXPECT_TRUE(mPane->syncToSelectedButton()->isEnabled());
        for (HalvexSubPane* section : mPane->sections())
            EXPECT_TRUE(section->isEnabled());
    }

    mCtrlr->clearTargetPhoto();
    EXPECT_EQ(mCtrlr->currentPhoto(), nullptr);
    const QList<HalvexSubPane*> sections = mPane->sections();
    EXPECT_TRUE(sections[0]->isEnabled());
    for (int i = 1; i < sections.size(); ++i)
        EXPECT_FALSE(sections[i]->isEnabled()) << i;
    EXPECT_FALSE(mPane->syncToSelectedButton()->isEnabled());
    EXPECT_TRUE(mPane->resetButton()->isEnabled());
    EXPECT_EQ(mPane->stylesButton()->text(), "Default");
}

// The factory default style is made when missing and put back to the built-in defaults when its
// content was changed; its name stays as stored.
TEST_F(KVPaneLAITest, DefaultStyleHoldsTheBuiltInDefaults)
{
    makePane();
    HXRef<HXNDPresetWrapper> stored = style(kDefaultStyleID);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isFactory());
    EXPECT_EQ(stored->name(), "Default");
    KVDevelopPreset read;
    read.fromJson(QJsonDocument::fromJson(stored->dataBytes()));
    EXPECT_EQ(read, KVDevelopPreset());
    EXPECT_EQ(read.style_id, kDefaultStyleID);

    KVDevelopPreset changed;
    changed.auto_tone_enabled = true;
    stored->setDataBytes(changed.toJson(true).toJson());
    stored->setName("Mine");
    ASSERT_EQ(HXNDService::instance()->savePreset(stored.get(), true, QString()), kHXStatusOK);
    mPane.reset();
    makePane();
    read.fromJson(QJsonDocument::fromJson(style(kDefaultStyleID)->dataBytes()));
    EXPECT_EQ(read, KVDevelopPreset());
    EXPECT_EQ(style(kDefaultStyleID)->name(), "Mine");
    EXPECT_EQ(mPane->stylesButton()->text(), "Mine");
}

// Every value the two amount sliders can show comes back as shown after the photo was left and
// chosen again (the record read back from the database), and the record keeps the amount as
// the slider value / 100.
TEST_F(KVPaneLAITest, EveryAmountReadsBackAsShown)
{
    makePane();
    KVDevelopPhoto* record = targetHostPhoto();
    record->tier1 = true;   // white balance amounts show for raw photos only
    KVTargetPhotoChangedMsg back;
    back.photo_id = record->photo_id;
    back.photo_path = record->photo_path;
    const QString id = record->photo_id;
    const struct {
        const char* name;
        HalvexCheckboxHSliderEditWidget* slider;
        float KVDevelopPhoto::*amount;
    } sliders[] = {
        {"Auto Tone", mPane->autoToneSlider(), &KVDevelopPhoto::lai_tone_amount},
        {"Auto White Balance", mPane->autoWhiteBalanceSlider(), &KVDevelopPhoto::lai_white_balance_amount},
    };
    for (const auto& s : sliders) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(s.slider->maximum(), 200);
        for (int value = 0; value <= s.slider->maximum(); ++value) {
            s.slider->setValue(value);
            ASSERT_NE(targetFile("other.jpg"), nullptr);
            ASSERT_EQ(mCtrlr->setTargetPhoto(back), kHXStatusOK);
            EXPECT_EQ(s.slider->value(), value);
            EXPECT_EQ(stored(id).get()->*s.amount, float(value) / 100.0f);
        }
    }
}

// With several models installed the list shows them with the record's model chosen.
TEST_F(KVPaneLAITest, SeveralModelsAreOffered)
{
    ASSERT_EQ(HXCoreMLInferenceService::sharedInstance()->registerManifest(
                  HXCoreMLManifest(CFSTR("TestAutoDevelop.2"), kHXCoreMLProblemAutoDevelop, 2, CFSTR("Second"))),
              kHXStatusOK);
    makePane();
    ASSERT_EQ(mPane->modelsCombo()->count(), 2);
    EXPECT_FALSE(mPane->modelsCombo()->isHidden());
    EXPECT_EQ(mPane->modelsCombo()->currentData().toInt(), 1);
    KVDevelopPhoto* record = targetFile("a.jpg");
    record->auto_develop_model_version = 2;
    mPane->updateControls();
    EXPECT_EQ(mPane->modelsCombo()->currentText(), "Second");
}

// Double-clicks set 100 % and apply it; a switch the host does not take springs back.
TEST_F(KVPaneLAITest, ControlsReachTheHost)
{
    makePane();
    KVDevelopPhoto* record = targetHostPhoto();
    const QString id = record->photo_id;
    record->lai_tone_enabled = true;
    record->lai_tone_amount = 0.5f;
    record->masks[4].amount = 0.25;
    ASSERT_EQ(mCtrlr->setMaskEnabled(4, true), kHXStatusOK);
    mPane->updateControls();
    EXPECT_EQ(mPane->autoToneSlider()->value(), 50);
    EXPECT_EQ(mPane->maskSlider(4)->value(), 25);

    emit mPane->autoToneSlider()->labelDoubleClicked();
    EXPECT_EQ(mPane->autoToneSlider()->value(), 100);
    EXPECT_EQ(stored(id)->lai_tone_amount, 1.0f);
    emit mPane->maskSlider(4)->labelDoubleClicked();
    EXPECT_EQ(mPane->maskSlider(4)->value(), 100);
    EXPECT_EQ(stored(id)->masks[4].amount, 1.0);
    ASSERT_TRUE(KVLinkTest::waitUntil([&] {
        const QJsonArray masks = mHost->photoState(id).value("masks").toArray();
        return !masks.isEmpty() && masks[0].toObject().value("mask_amount").toDouble() == 100.0;
    }));

    // A slider of a mask that is off has nothing to change: nothing is sent, it shows the
    // photo's amount again.
    const int before = lineCount();
    mPane->maskSlider(5)->setValue(40);
    EXPECT_EQ(mPane->maskSlider(5)->value(), 100);
    EXPECT_EQ(lineCount(), before);

    // Crop on, its ratio from the menu; the button names the ratio.
    record->auto_crop_level_computed = true;
    mPane->autoCropLevelCheckBox()->click();
    EXPECT_TRUE(record->auto_crop_level_enabled);
    EXPECT_TRUE(stored(id)->auto_crop_level_enabled);
    emit mPane->aspectRatioButton()->triggered(mPane->aspectRatioButton()->menu()->actions().at(3));
    EXPECT_EQ(mPane->aspectRatioButton()->text(), "4:5");
    EXPECT_EQ(record->auto_crop_aspect_ratio, 2);
    EXPECT_TRUE(record->auto_crop_level_computed);   // computed again for the new ratio
    EXPECT_EQ(stored(id)->auto_crop_aspect_ratio, 2);
    gCropAspectRatio = 0;
    KVSettings::sharedInstance()->setValue(kKVSettingCropAspectRatio, 0);

    // The host goes away: the switch shows what the photo kept.
    mLink->stopConnection();
    mPane->autoToneSlider()->checkBox()->click();
    EXPECT_TRUE(record->lai_tone_enabled);
    EXPECT_TRUE(mPane->autoToneSlider()->isChecked());
    mPane->maskSlider(4)->checkBox()->click();
    EXPECT_TRUE(mPane->maskSlider(4)->isChecked());
}

// Styles from the pane: a style chosen in the menu is applied and named on the button; a new
// style saved from the menu takes the photo's settings and becomes the photo's style.
TEST_F(KVPaneLAITest, StylesAreSavedAndApplied)
{
    makePane();
    KVDevelopPhoto* record = targetHostPhoto();
    record->black_and_white_enabled = false;
    HalvexDialog::setResponder([](QDialog& ioDialog) {
        auto& dialog = dynamic_cast<HXCoreSaveStyleDialog&>(ioDialog);
        dialog.nameField()->setText("Mono");
        dialog.onAccepted();
    });
    // A photo in black and white, saved as "Mono".
    record->black_and_white_enabled = true;
    auto trigger = [&](const QString& inData) {
        emit mPane->stylesMenu()->aboutToShow();
        for (QAction* action : mPane->stylesMenu()->actions()) {
            if (action->data().toString() == inData) {
                emit mPane->stylesMenu()->triggered(action);
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(trigger(HXStylesMgr::kSaveStyleMenuCommand));
    const QString mono = record->style_id;
    ASSERT_FALSE(mono.isEmpty());
    EXPECT_NE(mono, kDefaultStyleID);
    EXPECT_EQ(mPane->stylesButton()->text(), "Mono");
    KVDevelopPreset saved;
    saved.fromJson(QJsonDocument::fromJson(style(mono)->dataBytes()));
    EXPECT_TRUE(saved.black_and_white_enabled);

    // Back to the default style: black and white goes off in the host; then Mono again.
    ASSERT_TRUE(trigger(kDefaultStyleID));
    EXPECT_EQ(record->style_id, kDefaultStyleID);
    EXPECT_FALSE(record->black_and_white_enabled);
    EXPECT_FALSE(mHost->photoState(record->photo_id).value("black_and_white_enabled").toBool());
    EXPECT_EQ(mPane->stylesButton()->text(), "Default");
    ASSERT_TRUE(trigger(mono));
    EXPECT_TRUE(record->black_and_white_enabled);
    EXPECT_TRUE(mHost->photoState(record->photo_id).value("black_and_white_enabled").toBool());
    EXPECT_EQ(mPane->stylesButton()->text(), "Mono");

    // A change of the photo marks the style as modified.
    record->lai_tone_amount = 0.5f;
    mPane->updateControls();
    EXPECT_EQ(mPane->stylesButton()->text(), "Mono*");

    // A photo whose style was deleted meanwhile is on the default style.
    ASSERT_EQ(HXNDService::instance()->deletePreset(mono.toStdString(), true, QString()), kHXStatusOK);
    mPane->updateControls();
    EXPECT_EQ(mPane->currentStyleID(), kDefaultStyleID);
    EXPECT_EQ(mPane->stylesButton()->text(), "Default*");
}
