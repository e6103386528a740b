// The wheel over the kit's value controls inside a scrolling pane stack: without focus it
// scrolls the stack and changes nothing; after a click or Tab has given the control focus it
// steps the control and the stack stays.

#include "HXWidgets/HalvexCheckboxHSliderEditWidget.h"
#include "HXWidgets/HalvexComboBox.h"
#include "HXWidgets/HalvexHSliderEditWidget.h"
#include "HXWidgets/HalvexScrollArea.h"

#include "Support/KVWheelTestSupport.h"

#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

TEST(HalvexWheelFocusTest, TheWheelStepsAControlOnlyWhileItHasFocus)
{
    HalvexScrollArea area;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* slider = new HalvexHSliderEditWidget;
    slider->setValue(50);
    auto* checkSlider = new HalvexCheckboxHSliderEditWidget;
    checkSlider->setRange(0, 200);
    checkSlider->setValue(100);
    auto* combo = new HalvexComboBox;
    combo->addItems({"One", "Two", "Three", "Four"});
    combo->setCurrentIndex(1);
    for (QWidget* control : {static_cast<QWidget*>(slider), static_cast<QWidget*>(checkSlider),
                             static_cast<QWidget*>(combo)}) {
        layout->addWidget(control);
        layout->addSpacing(800);   // a tall stack, as the Develop tab's at 720 pixels
    }
    area.setWidget(content);
    area.resize(400, 600);
    area.show();
    QApplication::setActiveWindow(&area);
    QScrollBar* scroll = area.verticalScrollBar();

    struct Row {
        const char* name;
        QWidget* wheelTarget;   // what lies under the pointer
        std::function<int()> value;
    };
    const Row rows[] = {
        {"slider", slider->slider(), [slider] { return slider->value(); }},
        {"slider with a check box", checkSlider->slider(), [checkSlider] { return checkSlider->value(); }},
        {"combo box", combo, [combo] { return combo->currentIndex(); }},
    };
    int changes = 0;
    QObject::connect(slider, &HalvexHSliderEditWidget::valueChanged, [&changes] { ++changes; });
    QObject::connect(checkSlider, &HalvexHSliderEditWidget::valueChanged, [&changes] { ++changes; });
    QObject::connect(combo, &QComboBox::currentIndexChanged, [&changes] { ++changes; });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        area.ensureWidgetVisible(row.wheelTarget);
        area.setFocus();
        const int value = row.value();
        const int position = scroll->value();
        // Without focus: the stack scrolls down, the control keeps its value and reports nothing.
        KVTest::turnWheel(row.wheelTarget, -3);
        EXPECT_EQ(row.value(), value);
        EXPECT_EQ(changes, 0);
        EXPECT_GT(scroll->value(), position);
        EXPECT_FALSE(row.wheelTarget->hasFocus()) << "the wheel gives no focus";
        // A click or Tab gives it focus; then the wheel steps it and the stack stays.
        EXPECT_EQ(row.wheelTarget->focusPolicy(), Qt::StrongFocus);
        area.ensureWidgetVisible(row.wheelTarget);
        row.wheelTarget->setFocus(Qt::TabFocusReason);
        const int before = scroll->value();
        KVTest::turnWheel(row.wheelTarget, -1);
        EXPECT_NE(row.value(), value);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(scroll->value(), before);
        changes = 0;
    }
}
