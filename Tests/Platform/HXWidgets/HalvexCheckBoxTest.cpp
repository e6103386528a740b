/*
 * Checks that a tristate-capable check box reports each real state change once, and that its
 * blocking setters change the state without a signal.
 */
#include "HXWidgets/HalvexCheckBox.h"

#include <QVector>

#include <gtest/gtest.h>

TEST(HalvexCheckBoxTest, ReportsEveryStateChangeAsACheckState)
{
    HalvexCheckBox box("Include Subfolders");
    box.setTristate(true);
    QVector<Qt::CheckState> seen;
    QObject::connect(&box, &HalvexCheckBox::checkStateChanged, [&](Qt::CheckState inState) { seen << inState; });

    box.setChecked(true);
    box.setCheckState(Qt::PartiallyChecked);
    // Only the first of the two equal calls may add an entry to the list.
    box.setCheckState(Qt::PartiallyChecked);   // no change, no report
    box.setChecked(false);
    box.click();                                // user: unchecked -> partially (tristate order)

    EXPECT_EQ(seen, (QVector<Qt::CheckState>{Qt::Checked, Qt::PartiallyChecked, Qt::Unchecked, Qt::PartiallyChecked}));
}

TEST(HalvexCheckBoxTest, BlockingSettersChangeTheStateSilently)
{
    HalvexCheckBox box;
    int reports = 0;
    QObject::connect(&box, &HalvexCheckBox::checkStateChanged, [&] { ++reports; });
    // Both signals share one counter, so a change between unchecked and checked adds 2.
    QObject::connect(&box, &QCheckBox::toggled, [&] { ++reports; });

    box.setCheckStateAndBlockSignals(Qt::Checked);
    EXPECT_EQ(box.checkState(), Qt::Checked);
    box.setCheckedAndBlockSignals(false);
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(reports, 0);

    // The blocked calls left the box unchecked and the counter at 0, so this click checks it and
    // yields one report from each signal.
    box.click();
    EXPECT_EQ(reports, 2) << "signals work again after a blocked set";
}
