/*
 * Checks that the tab widget's size hint follows the largest page by default and only the current
 * one on request, including after a page is added.
 */
#include "HXWidgets/HalvexTabWidget.h"

#include <QSpacerItem>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A page that asks for a given size, as a form does.
QWidget* page(int inWidth, int inHeight)
{
    auto* w = new QWidget;
    auto* layout = new QVBoxLayout(w);
    // The layout adds its margins to the fixed spacer, and the tab bar adds height, so the tests
    // compare with bounds rather than exact sizes.
    layout->addItem(new QSpacerItem(inWidth, inHeight, QSizePolicy::Fixed, QSizePolicy::Fixed));
    return w;
}

} // namespace

TEST(HalvexTabWidgetTest, SizesToTheCurrentPageWhenAsked)
{
    HalvexTabWidget tabs;
    QWidget* small = page(100, 80);
    QWidget* large = page(400, 500);
    tabs.addTab(small, "General");
    tabs.addTab(large, "Cull");
    const QSize both = tabs.sizeHint();
    EXPECT_GE(both.height(), 500) << "by default the largest page counts";

    tabs.setAdjustSizeToCurrentIndex(true);
    EXPECT_LT(tabs.sizeHint().height(), 300);
    tabs.setCurrentIndex(1);
    EXPECT_GE(tabs.sizeHint().height(), 500);
    QWidget* later = page(900, 900);
    tabs.addTab(later, "Develop");
    EXPECT_LT(tabs.sizeHint().width(), 900) << "a page added later is left out too";
}
