// The main window at its narrowest, drawn as the program draws it (the kit's style, fonts and
// style sheet): no control of any tab reaches past the area that shows it, so none is cut off.

#include "Common/App/KVCtrlr.h"
#include "Common/App/MainWindow/KVMainWindow.h"
#include "Common/App/Support/KVConstants.h"
#include "Common/App/Support/KVSettings.h"

#include "HXQtCore/HXMenuText.h"
#include "HXWidgets/HalvexStyleTheme.h"
#include "HXWidgets/HalvexTabbedWidget.h"

#include "Support/KVLinkTestSupport.h"
#include "Support/KVMainWindowTestSupport.h"

#include <QAbstractScrollArea>
#include <QApplication>

#include <gtest/gtest.h>

namespace {

// The widget that clips inWidget: the viewport of the nearest scroll area around it, else inTop.
QWidget* clipOf(QWidget* inWidget, QWidget* inTop)
{
    for (QWidget* parent = inWidget->parentWidget(); parent && parent != inTop; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget()); area && area->viewport() == parent)
            return parent;
    }
    return inTop;
}

} // namespace

TEST(KVMainWindowFitTest, AtItsNarrowestNoControlOfAnyTabIsCutOff)
{
    HalvexStyleTheme::instance()->apply(qobject_cast<QApplication*>(QCoreApplication::instance()));
    KVSettings::sharedInstance()->setValue(kKVSettingShowDebug, 1);
    KVLinkTest::completeHostConfig();
    HXMenuText::initializeStrings(&gKVHostConfig);
    KVTest::MainWindowHolder app;
    ASSERT_EQ(app.servicesStatus(), 0);
    {
        ASSERT_EQ(app.makeWindow(), 0);
        KVMainWindow& window = app.window();
        window.resize(window.minimumWidth(), 720);
        window.show();
        HalvexTabbedWidget* tabs = window.tabbedWidget();
        for (const QString& key : tabs->tabKeys()) {
            SCOPED_TRACE(key.toStdString());
            ASSERT_TRUE(tabs->selectTab(key));
            QApplication::processEvents();
            QWidget* tab = tabs->tabWidget(key);
            EXPECT_LE(tab->mapTo(&window, QPoint(tab->width(), 0)).x(), window.width());
            for (QWidget* control : tab->findChildren<QWidget*>()) {
                if (!control->isVisibleTo(tab) || control->width() == 0 || qobject_cast<QAbstractScrollArea*>(control))
                    continue;
                QWidget* clip = clipOf(control, tab);
                const int right = control->mapTo(clip, QPoint(control->width(), 0)).x();
                EXPECT_LE(right, clip->width()) << control->metaObject()->className() << " "
                                                << control->objectName().toStdString() << " ends at " << right
                                                << " of " << clip->width();
            }
        }
    }
}
