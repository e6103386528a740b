/*
 * Checks the row of flag button, rating and colour label that KVSetMetaDataControl builds, and the
 * mapping between pick status and flag state behind it. createWidget() takes rating, pick status
 * and label, and hands back a container while the control keeps pointers to the three child
 * widgets. The tests read those pointers, so the container has to stay alive while they do.
 */
#include "Common/App/Preferences/KVSetMetaDataControl.h"

#include "HXWidgets/HalvexComboBox.h"
#include "HXWidgets/HalvexFlaggedButton.h"
#include "HXWidgets/HalvexRatingWidget.h"

#include <QHBoxLayout>
#include <QVector>

#include <gtest/gtest.h>

#include <memory>

TEST(KVSetMetaDataControlTest, PickStatusAndFlagStateMapBothWays)
{
    const struct { int pickStatus; int flagState; } table[] = {
        {-1, HalvexFlaggedButton::kRejected}, {0, HalvexFlaggedButton::kUnflagged}, {1, HalvexFlaggedButton::kFlagged}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.pickStatus);
        EXPECT_EQ(KVSetMetaDataControl::flagStateForPickStatus(row.pickStatus), row.flagState);
        EXPECT_EQ(KVSetMetaDataControl::pickStatusForFlagState(row.flagState), row.pickStatus);
    }
    // The mapping is not reversible outside -1 to 1: 7 becomes kFlagged, and kFlagged maps back to
    // 1.
    EXPECT_EQ(KVSetMetaDataControl::flagStateForPickStatus(7), HalvexFlaggedButton::kFlagged) << "any other status";
    EXPECT_EQ(KVSetMetaDataControl::flagStateForPickStatus(-3), HalvexFlaggedButton::kFlagged);
}

TEST(KVSetMetaDataControlTest, RowReadsFlagRatingLabelAndClicksCycleThePickStatus)
{
    KVSetMetaDataControl control;
    // The caller owns the container, and the widgets in its layout are its children. They are
    // deleted with it, after which the control's pointers dangle.
    std::unique_ptr<QWidget> container(control.createWidget(3, -1, QStringLiteral("green")));
    auto* layout = qobject_cast<QHBoxLayout*>(container->layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(layout->indexOf(control.mFlaggedButton), 0);
    EXPECT_EQ(layout->indexOf(control.mRatingWidget), 1);
    EXPECT_EQ(layout->indexOf(control.mComboBox), 2);

    EXPECT_EQ(control.mRatingWidget->rating(), 3);
    // The button has three states, which Qt's two-state checked flag can't hold, so the state is
    // read from mCheckState instead.
    EXPECT_FALSE(control.mFlaggedButton->isCheckable());
    EXPECT_EQ(control.mFlaggedButton->mCheckState, HalvexFlaggedButton::kRejected);
    EXPECT_EQ(control.mFlaggedButton->toolTip(), QStringLiteral("Rejected"));
    EXPECT_FALSE(control.mFlaggedButton->icon().isNull()) << "the icon comes from the program's resources";
    EXPECT_EQ(control.mComboBox->currentData().toString(), QStringLiteral("green"));

    // From rejected: flagged, unflagged, rejected again.
    QVector<int> pickStatuses;
    // The row starts at pick status -1, so the three clicks give 1, 0 and -1 and end where they
    // began.
    for (int click = 0; click < 3; ++click) {
        control.mFlaggedButton->click();
        pickStatuses << KVSetMetaDataControl::pickStatusForFlagState(control.mFlaggedButton->mCheckState);
    }
    EXPECT_EQ(pickStatuses, (QVector<int>{1, 0, -1}));
}

TEST(KVSetMetaDataControlTest, LabelsAreTheSixItemsAndOnlyAnExactMatchIsSelected)
{
    const char* const texts[] = {"None", "Red", "Yellow", "Green", "Blue", "Purple"};
    const char* const data[] = {"none", "red", "yellow", "green", "blue", "purple"};
    // Labels are matched against the lower-case item data, not the shown text, so "Yellow" misses
    // and falls back to index 0 just as "orange" and the empty label do.
    const struct { const char* label; int index; } cases[] = {
        {"yellow", 2}, {"purple", 5}, {"none", 0}, {"", 0}, {"Yellow", 0}, {"orange", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        KVSetMetaDataControl control;
        // A new control for each label, so an index of 0 can't be a selection left over from an
        // earlier case.
        std::unique_ptr<QWidget> container(control.createWidget(0, 0, QLatin1String(c.label)));
        ASSERT_EQ(control.mComboBox->count(), 6);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(control.mComboBox->itemText(i), QLatin1String(texts[i]));
            EXPECT_EQ(control.mComboBox->itemData(i, Qt::UserRole).toString(), QLatin1String(data[i]));
        }
        EXPECT_EQ(control.mComboBox->currentIndex(), c.index);
    }
}
