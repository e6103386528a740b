/*
 * Clicks a three-state button through its cycle and sets its state from outside. A click moves the
 * state on, updates the tool tip and emits checkStateChanged, while an owner writes mCheckState
 * and calls updateIcon(), which emits nothing.
 */
#include "HXWidgets/HalvexFlaggedButton.h"

#include <QVector>

#include <gtest/gtest.h>

TEST(HalvexFlaggedButtonTest, EachClickAdvancesTheStateAndReportsIt)
{
    HalvexFlaggedButton button;
    EXPECT_EQ(button.mCheckState, HalvexFlaggedButton::kUnflagged);
    QVector<int> seen;
    QObject::connect(&button, &HalvexFlaggedButton::checkStateChanged, [&](int inState) { seen << inState; });

    // The button starts unflagged, so the first click gives 1 and the third comes back to 0.
    const struct { int state; const char* toolTip; } cycle[] = {{1, "Rejected"}, {2, "Flagged"}, {0, "Unflagged"}};
    for (const auto& step : cycle) {
        SCOPED_TRACE(step.toolTip);
        button.click();
        EXPECT_EQ(button.mCheckState, step.state);
        EXPECT_EQ(button.toolTip(), step.toolTip);
    }
    EXPECT_EQ(seen, (QVector<int>{1, 2, 0}));
}

TEST(HalvexFlaggedButtonTest, OwnerSetsTheStateSilentlyAndAStrayValueShowsUnflagged)
{
    HalvexFlaggedButton button;
    int reports = 0;
    QObject::connect(&button, &HalvexFlaggedButton::checkStateChanged, [&] { ++reports; });
    button.mCheckState = HalvexFlaggedButton::kFlagged;
    button.updateIcon();
    EXPECT_EQ(button.toolTip(), "Flagged");
    EXPECT_EQ(reports, 0);

    button.mCheckState = 7;
    button.updateIcon();
    EXPECT_EQ(button.toolTip(), "Unflagged");
    // A click from -4 lands on the unflagged state, not on -3.
    button.mCheckState = -4;
    button.click();
    EXPECT_EQ(button.mCheckState, HalvexFlaggedButton::kUnflagged) << "a stray state restarts the cycle";
}
