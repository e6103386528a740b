// The save and delete style dialogs: their texts, what they refuse, and what they hand back.

#include "Common/App/Styles/HXCoreDeleteStyleDialog.h"
#include "Common/App/Styles/HXCoreSaveStyleDialog.h"

#include "HXQtCore/Presets/HXNDPresetWrapper.h"
#include "HXQtCore/Presets/IHXNDServicePresetIterator.h"
#include "HXWidgets/HalvexMessageBox.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QValidator>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A list of presets as the presets service hands them out.
class PresetList : public IHXNDServicePresetIterator {
public:
    // The list holds a reference to each preset, which keeps the plain pointers given out by
    // next() valid as long as the list exists.
    void add(const QString& inName, const std::string& inUuid, bool inFactory, bool inSeparatorAfter = false)
    {
        auto preset = HXRef<HXNDPresetWrapper>::make();
        preset->setName(inName);
        preset->setUUID(inUuid);
        preset->setFactory(inFactory);
        preset->setSeparatorAfter(inSeparatorAfter);
        mPresets.push_back(preset);
    }
    // Both lines look at the same index, since mNext moves on only in the return. With three
    // presets, calls one to three give a preset and true, the fourth gives null and false. Nothing
    // rewinds mNext, so a list serves one walk only.
    bool next(HXNDPresetWrapper*& outPreset) override
    {
        outPreset = mNext < mPresets.size() ? mPresets[mNext].get() : nullptr;
        return mNext++ < mPresets.size();
    }
    // The total, whatever next() has already handed out.
    int count() const override { return int(mPresets.size()); }

private:
    std::vector<HXRef<HXNDPresetWrapper>> mPresets;
    size_t mNext = 0;
};

class HXStyleDialogsTest : public ::testing::Test {
protected:
    // Stands in for the user: each box is recorded and answered with OK at once, so a test can
    // check how many came up and what they said.
    void SetUp() override
    {
        HalvexMessageBox::setResponder([this](const HalvexMessageBox::Request& inRequest) {
            mBoxes.append(inRequest);
            return HalvexMessageBox::Answer(QMessageBox::Ok);
        });
    }
    // The responder captures this fixture, so it must be gone before the fixture is.
    void TearDown() override { HalvexMessageBox::setResponder({}); }

    QVector<HalvexMessageBox::Request> mBoxes;
};

} // namespace

TEST_F(HXStyleDialogsTest, SaveDialogTextsAndRefusals)
{
    HXCoreSaveStyleDialog dialog;
    QPushButton* save = dialog.buttonBox()->button(QDialogButtonBox::Save);
    EXPECT_EQ(dialog.objectName(), "HXCoreSaveStyleDialog");
    EXPECT_EQ(dialog.windowTitle(), "Save Style");
    EXPECT_EQ(dialog.typeName(), "Style");
    EXPECT_EQ(dialog.nameField()->placeholderText(), "Style Name");
    EXPECT_EQ(dialog.nameField()->maxLength(), 100);
    EXPECT_NE(dialog.buttonBox()->button(QDialogButtonBox::Cancel), nullptr);
    EXPECT_FALSE(save->isEnabled());

    // The field takes what could be a file name, never a "*".
    const QValidator* validator = dialog.nameField()->validator();
    ASSERT_NE(validator, nullptr);
    for (const char* refused : {"a*b", "a/b", "a:b", "a?b"}) {
        QString text = QString::fromUtf8(refused);
        int position = 0;
        // Invalid rather than Intermediate matters: a QLineEdit does not let the user type text
        // that its validator calls Invalid.
        EXPECT_EQ(validator->validate(text, position), QValidator::Invalid) << refused;
    }

    // Blanks enable Save but are refused as a name; the dialog stays open.
    dialog.setTypeName("Preset");
    // The check returns true for a name that may be used. Here "Portrait" counts as taken in any
    // letter case.
    dialog.setNameCheck([](const QString& inName) { return inName.compare("Portrait", Qt::CaseInsensitive) != 0; });
    dialog.nameField()->setText("   ");
    EXPECT_TRUE(save->isEnabled());
    dialog.onAccepted();
    ASSERT_EQ(mBoxes.size(), 1);
    EXPECT_EQ(mBoxes[0].text, "This name is not valid. Please enter another name.");
    // A new QDialog reports Rejected as well, so this shows that onAccepted() did not accept the
    // dialog.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The refused text is left selected, so that typing replaces it.
    EXPECT_EQ(dialog.nameField()->selectedText(), "   ");

    dialog.nameField()->setText("portrait");
    dialog.onAccepted();
    ASSERT_EQ(mBoxes.size(), 2);
    // The message is built from the type name set above and the name as typed, not from the
    // spelling of the taken one.
    EXPECT_EQ(mBoxes[1].text, "Preset 'portrait' already exists. Please enter another name.");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    dialog.nameField()->setText("  Landscape ");
    dialog.onAccepted();
    // Still two boxes: a free name raises no question. The blanks around it are dropped, so "
    // Landscape " comes back as "Landscape".
    EXPECT_EQ(mBoxes.size(), 2);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.styleName(), "Landscape");
    dialog.nameField()->clear();
    EXPECT_FALSE(save->isEnabled());
}

TEST_F(HXStyleDialogsTest, DeleteDialogOffersUserPresets)
{
    PresetList presets;
    presets.add("Bright", "uuid-bright", false);
    presets.add("Default", "uuid-default", true);
    presets.add("Airy", "uuid-airy", false);
    HXCoreDeleteStyleDialog dialog(nullptr, &presets, "Preset");
    EXPECT_EQ(dialog.objectName(), "HXCoreDeleteStyleDialog");
    EXPECT_EQ(dialog.windowTitle(), "Delete Preset");
    EXPECT_EQ(dialog.label()->text(), "Are you sure you want to delete the selected Preset? This can not be undone.");
    QComboBox* combo = dialog.stylesComboBox();
    // Three presets went in, but "Default" is a factory preset: the rows are the placeholder and
    // the two user presets.
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), " - Select Preset to Delete - ");
    EXPECT_EQ(combo->itemText(1), "Bright");   // in the order they came
    EXPECT_EQ(combo->itemText(2), "Airy");
    // Flags of a single row are read through the item model, so the combo box has to keep a
    // QStandardItemModel.
    const Qt::ItemFlags placeholder = qobject_cast<QStandardItemModel*>(combo->model())->item(0)->flags();
    EXPECT_FALSE(placeholder & (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable));
    QPushButton* remove = dialog.buttonBox()->button(QDialogButtonBox::Ok);
    EXPECT_EQ(remove->text(), "Delete");
    EXPECT_FALSE(remove->isEnabled());

    combo->setCurrentIndex(2);
    EXPECT_TRUE(remove->isEnabled());
    // click() does nothing on a disabled button, so the accepted result also depends on the
    // selection having enabled it.
    remove->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedStyleID(), "uuid-airy");

    // A separator follows each user preset marked so; a factory preset is skipped, its mark with
    // it. The separator cannot be chosen.
    PresetList grouped;
    grouped.add("Bright", "uuid-bright", false, true);
    grouped.add("Default", "uuid-default", true, true);
    grouped.add("Airy", "uuid-airy", false);
    grouped.add("Cosy", "uuid-cosy", false);
    HXCoreDeleteStyleDialog withSeparators(nullptr, &grouped, "Preset");
    QComboBox* items = withSeparators.stylesComboBox();
    QStringList shown;
    // QComboBox marks a separator row by the accessible description "separator", which is how it
    // is told from a preset here.
    for (int i = 0; i < items->count(); ++i)
        shown.append(items->itemData(i, Qt::AccessibleDescriptionRole).toString() == "separator" ? "-" : items->itemText(i));
    EXPECT_EQ(shown, (QStringList{" - Select Preset to Delete - ", "Bright", "-", "Airy", "Cosy"}));
    EXPECT_FALSE(qobject_cast<QStandardItemModel*>(items->model())->item(2)->flags() & Qt::ItemIsSelectable);
    // The separator takes up a row of its own: 0 is the placeholder, 1 "Bright", 2 the separator
    // and 3 "Airy". An ID looked up by counting presets alone would be the wrong one.
    items->setCurrentIndex(3);
    withSeparators.buttonBox()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(withSeparators.selectedStyleID(), "uuid-airy");

    // Without presets there is nothing to choose: only Cancel closes it.
    HXCoreDeleteStyleDialog empty(nullptr, nullptr, "Preset");
    // A null iterator gives an empty combo box, without even the placeholder row.
    EXPECT_EQ(empty.stylesComboBox()->count(), 0);
    EXPECT_FALSE(empty.buttonBox()->button(QDialogButtonBox::Ok)->isEnabled());
    empty.buttonBox()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(empty.result(), QDialog::Rejected);
    EXPECT_TRUE(empty.selectedStyleID().isEmpty());
}
