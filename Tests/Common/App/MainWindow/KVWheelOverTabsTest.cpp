// The mouse wheel over every value control of the main window's tabs and of the preferences
// pages: a control without focus keeps its value and reports nothing, whichever tab or page it
// is on, so scrolling a tab never edits a photo.

#include "Common/App/KVCtrlr.h"
#include "Common/App/MainWindow/KVMainWindow.h"
#include "Common/App/Preferences/KVPreferencesDlg.h"
#include "Common/App/Support/KVSettings.h"

#include "HXQtCore/HXMenuText.h"
#include "HXWidgets/HalvexTabWidget.h"
#include "HXWidgets/HalvexTabbedWidget.h"

#include "Support/KVLinkTestSupport.h"
#include "Support/KVMainWindowTestSupport.h"
#include "Support/KVWheelTestSupport.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// The value a wheel notch would change, as text.
QString valueOf(QWidget* inControl)
{
    if (auto* slider = qobject_cast<QAbstractSlider*>(inControl))
        return QString::number(slider->value());
    if (auto* combo = qobject_cast<QComboBox*>(inControl))
        return QString::number(combo->currentIndex());
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(inControl))
        return spin->text();
    return QString();
}

// Every slider (scroll bars aside), combo box and spin box below inRoot.
QList<QWidget*> valueControls(QWidget* inRoot)
{
    QList<QWidget*> controls;
    for (QWidget* widget : inRoot->findChildren<QWidget*>()) {
        if ((qobject_cast<QAbstractSlider*>(widget) && !qobject_cast<QScrollBar*>(widget))
            || qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget))
            controls.append(widget);
    }
    return controls;
}

// Turns the wheel over each control of inRoot, with the control and its sections enabled as a
// target photo would have them; returns how many controls were tried.
int wheelOverEachControl(QWidget* inRoot)
{
    int tried = 0;
    for (QWidget* control : valueControls(inRoot)) {
        SCOPED_TRACE(control->objectName().isEmpty() ? control->metaObject()->className()
                                                      : control->objectName().toStdString());
        for (QWidget* w = control; w && w != inRoot->window(); w = w->parentWidget())
            w->setEnabled(true);
        // The slider's own range, for a value to move to in either direction.
        if (auto* slider = qobject_cast<QAbstractSlider*>(control))
            slider->setValue((slider->minimum() + slider->maximum()) / 2);
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            while (combo->count() < 3)
                combo->addItem(QStringLiteral("Added %1").arg(combo->count()));
            combo->setCurrentIndex(1);
        }
        const QString before = valueOf(control);
        int reports = 0;
        QMetaObject::Connection counted;
        if (auto* slider = qobject_cast<QAbstractSlider*>(control))
            counted = QObject::connect(slider, &QAbstractSlider::valueChanged, [&reports] { ++reports; });
        else if (auto* combo = qobject_cast<QComboBox*>(control))
            counted = QObject::connect(combo, &QComboBox::currentIndexChanged, [&reports] { ++reports; });
        KVTest::turnWheel(control, -2);
        KVTest::turnWheel(control, 1);
        QObject::disconnect(counted);
        EXPECT_EQ(valueOf(control), before);
        EXPECT_EQ(reports, 0);
        EXPECT_FALSE(control->hasFocus());
        ++tried;
    }
    return tried;
}

} // namespace

TEST(KVWheelOverTabsTest, NoValueControlOfATabOrOfThePreferencesTakesTheWheelWithoutFocus)
{
    auto host = KVLinkTest::makeHost();   // completes the host configuration the menus need
    HXMenuText::initializeStrings(&gKVHostConfig);
    KVSettings::sharedInstance()->mSettings->clear();
    KVTest::MainWindowHolder app;
    ASSERT_EQ(app.servicesStatus(), 0);
    {
        ASSERT_EQ(app.makeWindow(), 0);
        KVMainWindow& window = app.window();
        window.resize(400, 720);
        window.show();
        QApplication::setActiveWindow(&window);
        for (const QString& key : window.tabbedWidget()->tabKeys()) {
            SCOPED_TRACE(key.toStdString());
            window.tabbedWidget()->selectTab(key);
            wheelOverEachControl(window.tabbedWidget()->tabWidget(key));
        }
        EXPECT_GE(valueControls(window.tabbedWidget()->tabWidget(QStringLiteral("develop"))).size(), 11)
            << "the Develop tab's ten sliders and its Models list";

        KVPreferencesDlg preferences(&window);
        preferences.show();
        QApplication::setActiveWindow(&preferences);
        for (int i = 0; i < preferences.tabWidget()->count(); ++i) {
            SCOPED_TRACE(preferences.tabWidget()->tabText(i).toStdString());
            preferences.tabWidget()->setCurrentIndex(i);
            wheelOverEachControl(preferences.tabWidget()->widget(i));
        }
        EXPECT_GE(valueControls(&preferences).size(), 6) << "the Develop page's four sliders and the Cull page's";
    }
}
