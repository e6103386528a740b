/*
 * Builds the main window from its tab pages, bottom bar and menus, and keeps Lightroom's module in
 * step with the chosen tab. The constructor creates the widgets and pages, and initialize then
 * wires the pages, builds the menus and starts listening for tab changes, so it has to run before
 * the window is of use. A tab change or a window activation ends in the same function, which asks
 * the plug-in link held by the global controller for a module. closeEvent and restoreWindowState
 * are a pair working through the shared settings: what the first writes, the second checks against
 * the present screens before applying it.
 */
#include "KVMainWindow.h"

#include "KVMenuView.h"

#include "Common/App/Cull/KVViewCull.h"
#include "Common/App/Develop/KVViewDevelop.h"
#include "Common/App/KVCtrlr.h"
#include "Common/App/KVView.h"
#include "Common/App/KVViewJobs.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVConstants.h"
#include "Common/App/Support/KVSettings.h"
#include "Common/App/ViewTest/KVViewTest.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/HXQtSysInfo.h"
#include "HXWidgets/HalvexBackgroundProgressWidget.h"
#include "HXWidgets/HalvexButton.h"
#include "HXWidgets/HalvexLabel.h"
#include "HXWidgets/HalvexMenuBar.h"
#include "HXWidgets/HalvexTabbedWidget.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// KVPluginAPI::setModule's values.
const int kLightroomDevelopModule = 0;
const int kLightroomLibraryModule = 1;

// "MainWindowStateV4": only the maximised bit is ever stored.
const uint kStoredStateNormal = 0;
const uint kStoredStateMaximized = 2;

// A stored position equal to this counts as nothing stored and leads to the first-start geometry.
const QPoint kNoStoredPosition(-1, -1);
// Where a window whose stored place lies on no screen any more reopens, from the top left of
// the desktop.
const QPoint kFallbackPosition(16, 48);
const QSize kFirstStartSize(1280, 720);
// Equal to the width in kMinimumSize. A smaller value here would have no effect, because the
// minimum would widen the window again.
const int kFirstStartMaxWidth = 400;
const QSize kMinimumSize(400, 400);
// Pixels, for the job progress display in the bottom bar.
const int kProgressTextMinWidth = 40;
const int kProgressBarWidth = 64;

// Blocks a widget's updates while it lives.
class UpdatesBlocker {
public:
    explicit UpdatesBlocker(QWidget* inWidget) : mWidget(inWidget), mWasEnabled(inWidget->updatesEnabled())
    {
        mWidget->setUpdatesEnabled(false);
    }
    // Puts back the earlier setting rather than plain true, so a blocker inside another one does
    // not switch updates on too early. The widget must outlive the blocker.
    ~UpdatesBlocker() { mWidget->setUpdatesEnabled(mWasEnabled); }
    UpdatesBlocker(const UpdatesBlocker&) = delete;
    UpdatesBlocker& operator=(const UpdatesBlocker&) = delete;

private:
    QWidget* const mWidget;
    const bool mWasEnabled;
};

} // namespace

// Plain pointers to the widgets of the window. Each widget gets a parent in setupUi, so Qt's
// parent chain destroys them and deleting the Form frees only the pointers.
struct KVMainWindow::Form {
    QWidget* centralwidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    HalvexTabbedWidget* mTabbedWidget = nullptr;
    HalvexLabel* mLinkStatus = nullptr;
    QWidget* mBottomWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    HalvexButton* mBtnPreferencs = nullptr;
    HalvexButton* mButtonQuit = nullptr;
    QMenuBar* menubar = nullptr;

    void setupUi(QMainWindow* inWindow)
    {
        if (inWindow->objectName().isEmpty())
            inWindow->setObjectName(QStringLiteral("KVMainWindow"));
        // A provisional size; restoreWindowState sets the real geometry.
        inWindow->resize(434, 640);
        inWindow->setWindowTitle(KVMainWindow::tr("Kavora"));

        centralwidget = new QWidget(inWindow);
        centralwidget->setObjectName(QStringLiteral("centralwidget"));
        verticalLayout = new QVBoxLayout(centralwidget);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

        mTabbedWidget = new HalvexTabbedWidget(centralwidget);
        mTabbedWidget->setObjectName(QStringLiteral("mTabbedWidget"));
        mTabbedWidget->setTabAlignment(kHalvexTabAlignCenter);
        // The stretch of 1 gives spare height to the tabs, while the status line and the bottom
        // bar keep their natural height.
        verticalLayout->addWidget(mTabbedWidget, 1);

        mLinkStatus = new HalvexLabel(centralwidget);
        mLinkStatus->setObjectName(QStringLiteral("mLinkStatus"));
        mLinkStatus->setLabelStyle(kHalvexLabelStyleWarning);
        mLinkStatus->setWordWrap(true);
        mLinkStatus->setAlignment(Qt::AlignCenter);
        mLinkStatus->hide();
        verticalLayout->addWidget(mLinkStatus);

        mBottomWidget = new QWidget(centralwidget);
        mBottomWidget->setObjectName(QStringLiteral("mBottomWidget"));
        horizontalLayout = new QHBoxLayout(mBottomWidget);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        mBtnPreferencs = new HalvexButton(mBottomWidget);
        mBtnPreferencs->setObjectName(QStringLiteral("mBtnPreferencs"));
        mBtnPreferencs->setText(KVMainWindow::tr("Preferences"));
        // Without focus, a click on the button leaves the keyboard focus where it was in the view.
        mBtnPreferencs->setFocusPolicy(Qt::NoFocus);
        horizontalLayout->addWidget(mBtnPreferencs);
        // Takes up the spare width, which keeps Preferences at the left and whatever follows at
        // the right.
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        mButtonQuit = new HalvexButton(mBottomWidget);
        mButtonQuit->setObjectName(QStringLiteral("mButtonQuit"));
        mButtonQuit->setText(KVMainWindow::tr("Quit"));
        mButtonQuit->setFocusPolicy(Qt::NoFocus);
        horizontalLayout->addWidget(mButtonQuit);
        verticalLayout->addWidget(mBottomWidget);

        inWindow->setCentralWidget(centralwidget);
        menubar = new QMenuBar(inWindow);
        menubar->setObjectName(QStringLiteral("menubar"));
        menubar->setGeometry(QRect(0, 0, 434, 33));
        inWindow->setMenuBar(menubar);
    }
};

KVMainWindow::KVMainWindow() : HalvexMainWindow(nullptr), mForm(new Form)
{
    mForm->setupUi(this);

    const bool showDebug = KVSettings::sharedInstance()->showDebug();
    mForm->mTabbedWidget->addTab(kKVTabJobs, tr("Jobs"), new KVViewJobs, false, QKeySequence(), true);
    mForm->mTabbedWidget->addTab(kKVTabCull, tr("Cull"), new KVViewCull, false, QKeySequence(), true);
    mForm->mTabbedWidget->addTab(kKVTabDevelop, tr("Develop"), new KVViewDevelop, false, QKeySequence(), true);
    // Read once, during construction: changing the setting later neither adds nor removes the Test
    // tab in this window.
    if (showDebug)
        mForm->mTabbedWidget->addTab(kKVTabTest, tr("Test"), new KVViewTest, false, QKeySequence(), true);
    // tabSelected is not connected until the end of initialize, so this choice sends no module
    // request to Lightroom.
    mForm->mTabbedWidget->selectTab(kKVTabDevelop);
    setViewsEnabled(true);

    connect(mForm->mButtonQuit, &QPushButton::clicked, qApp, &QCoreApplication::quit);
    connect(mForm->mBtnPreferencs, &QPushButton::clicked, &gKVCtrlr, &KVCtrlr::onPreferences);

    mProgressWidget = new HalvexBackgroundProgressWidget(nullptr);
    // Beside Preferences and Quit at the window's 400-pixel minimum the widget's own minimum
    // does not fit: the job text gives way (it elides) instead of running under the bar.
    mProgressWidget->textLabel()->setMinimumWidth(kProgressTextMinWidth);
    mProgressWidget->progressBar()->setFixedWidth(kProgressBarWidth);
    // The row holds Preferences (0), the spacer (1) and Quit (2), so the widget goes in at 2 and
    // Quit moves to 3. Inserting it also gives it a parent, which it was created without, so it is
    // destroyed with the window.
    mForm->horizontalLayout->insertWidget(mForm->horizontalLayout->indexOf(mForm->mButtonQuit), mProgressWidget, 0);

    setMinimumSize(kMinimumSize);
}

// The child widgets are destroyed later, by the base class. By then mForm is gone, so nothing that
// runs during their destruction may call the accessors that read it.
KVMainWindow::~KVMainWindow()
{
    delete mForm;
}

HalvexTabbedWidget* KVMainWindow::tabbedWidget() const
{
    return mForm->mTabbedWidget;
}

HalvexButton* KVMainWindow::preferencesButton() const
{
    return mForm->mBtnPreferencs;
}

HalvexButton* KVMainWindow::quitButton() const
{
    return mForm->mButtonQuit;
}

void KVMainWindow::setViewsEnabled(bool inEnabled)
{
    // qobject_cast gives null for a null page as well as for a page that is not a KVView, so such
    // keys are passed over.
    for (const QString& key : kKVTabKeys) {
        if (auto* view = qobject_cast<KVView*>(mForm->mTabbedWidget->tabWidget(key)))
            view->setEnabled(inEnabled);
    }
}

void KVMainWindow::setLinkStatus(const QString& inText)
{
    mForm->mLinkStatus->setText(inText);
    mForm->mLinkStatus->setVisible(!inText.isEmpty());
}

// The label itself holds the text; no second copy has to be kept in step.
QString KVMainWindow::linkStatus() const
{
    return mForm->mLinkStatus->text();
}

HalvexLabel* KVMainWindow::linkStatusLabel() const
{
    return mForm->mLinkStatus;
}

// Stops at the first view that fails. The menus are then not built, halvexMenuBar and menuView
// still return null, and the views not yet reached stay enabled as the constructor left them.
int KVMainWindow::initialize()
{
    mForm->mTabbedWidget->setPreferences(KVSettings::sharedInstance());

    for (const QString& key : kKVTabKeys) {
        auto* view = qobject_cast<KVView*>(mForm->mTabbedWidget->tabWidget(key));
        if (!view)
            continue;
        const int status = view->initialize();
        if (status != kHXStatusOK) {
            // A cancelled start-up ends here like a failure, but it is not logged as one.
            if (status != kHXStatusCancelled)
                HX_LOG_STATUS(status);
            return status;
        }
        // Nothing in a view works before the link has connected; the controller enables them.
        view->setEnabled(false);
    }

    mMenuBar = new HalvexMenuBar(this);
    setMenuBar(mMenuBar);   // deletes the form's placeholder bar
    mForm->menubar = nullptr;

    mMenuView = new KVMenuView(&gKVCtrlr);
    mMenuView->setParent(this);
    // The bitwise OR does not short-circuit, so all five menus are built even if one fails. The
    // result is zero only when each status is zero, and a single failure comes through unchanged.
    const int status = mMenuView->buildFileMenu() | mMenuView->buildEditMenu() | mMenuView->buildDevelopMenu() |
                       mMenuView->buildCullMenu() | mMenuView->buildHelpMenu();
    if (status != kHXStatusOK) {
        if (status != kHXStatusCancelled)
            HX_LOG_STATUS(status);
        return status;
    }
    for (QMenu* menu : mMenuView->menus())
        registerAboutToTriggerShortcut(menu);
    for (QMenu* menu : mMenuView->menus())
        mMenuBar->addMenu(menu);

    // Connected last, so tab changes made during the steps above do not reach Lightroom.
    connect(mForm->mTabbedWidget, &HalvexTabbedWidget::tabSelected, this, &KVMainWindow::onTabSelected);
    return kHXStatusOK;
}

// Tabs other than Develop and Cull leave module at -1 and ask for nothing. A link that is absent
// or not connected is an ordinary state and passes silently; a failed request is logged and the
// tab stays selected.
void KVMainWindow::switchModuleForTab(const QString& inKey)
{
    int module = -1;
    if (inKey == kKVTabDevelop)
        module = kLightroomDevelopModule;
    else if (inKey == kKVTabCull)
        module = kLightroomLibraryModule;
    KVPluginAPI* link = gKVCtrlr.mPluginAPI;
    if (module < 0 || !link || !link->isConnected())
        return;
    const int status = link->setModule(module);
    if (HXStatusIsFailure(status))
        HX_LOG_STATUS(status);
}

void KVMainWindow::onTabSelected(const QString& inKey)
{
    switchModuleForTab(inKey);
}

bool KVMainWindow::event(QEvent* inEvent)
{
    if (inEvent->type() == QEvent::WindowActivate) {
        // The flag holds back only the module request; activated() is emitted either way.
        if (!mActivationFlag)
            switchModuleForTab(mForm->mTabbedWidget->selectedTabKey());
        emit activated();
    }
    return HalvexMainWindow::event(inEvent);
}

void KVMainWindow::closeEvent(QCloseEvent* inEvent)
{
    KVSettings* settings = KVSettings::sharedInstance();
    const bool maximized = windowState().testFlag(Qt::WindowMaximized);
    // A maximised window keeps the last normal place stored, to return to when restored.
    if (!maximized) {
        // geometry() leaves out the window frame, as setGeometry does on restoring. Storing the
        // frame's position instead would shift the window a little at each start.
        settings->setMainWindowPositionV4(geometry().topLeft());
        settings->setMainWindowSizeV4(geometry().size());
    }
    settings->setValue(kKVSettingMainWindowStateV4, maximized ? kStoredStateMaximized : kStoredStateNormal);
    settings->storeShowDebug();
    QWidget::closeEvent(inEvent);
}

void KVMainWindow::firstStartGeometry(const QRect& inAvailable, QPoint& outPosition, QSize& outSize, uint& outState)
{
    outState = kStoredStateMaximized;
    outSize = kFirstStartSize;
    // The size is tested as a point that must lie strictly inside the area. With 1920 x 1040 at
    // the origin, 1280 x 720 is kept; with 1280 x 680 it is not, and the whole area is taken.
    if (!inAvailable.contains(QPoint(outSize.width(), outSize.height()), true))
        outSize = inAvailable.size();
    // The maximised state survives only when the area is at most 400 wide. Otherwise the window is
    // narrowed and opens normal, 400 x 720 in the first example above.
    if (outSize.width() > kFirstStartMaxWidth) {
        outSize.setWidth(kFirstStartMaxWidth);
        outState = kStoredStateNormal;
    }
    // Subtracting the centres gives the top left corner: for 400 x 720 on 1920 x 1040 that is
    // (959, 519) - (199, 359) = (760, 160).
    outPosition = inAvailable.center() - QRect(QPoint(0, 0), outSize).center();
}

// The normal geometry is set before the maximised state, so that leaving the maximised state has a
// sensible place to return to.
void KVMainWindow::restoreWindowState()
{
    UpdatesBlocker blocker(this);
    KVSettings* settings = KVSettings::sharedInstance();
    QPoint position = settings->mainWindowPositionV4();
    QSize size = settings->mainWindowSizeV4();
    // Text that is not a number reads as 0. Any value but 2, even 3, opens the window normal.
    uint state = settings->value(kKVSettingMainWindowStateV4).toUInt();

    QScreen* primary = QGuiApplication::primaryScreen();
    const QRect available = primary ? primary->availableGeometry() : QRect(QPoint(0, 0), kFirstStartSize);
    // Nothing stored yet, or a position stored without a usable size (a hand-edited file):
    // start as on the first run.
    if (position == kNoStoredPosition || !size.isValid() || size.isEmpty()) {
        firstStartGeometry(available, position, size, state);
        // Stored at once because closeEvent skips the place of a maximised window. A first run
        // that ends maximised would otherwise leave no normal place behind.
        settings->setMainWindowPositionV4(position);
        settings->setMainWindowSizeV4(size);
    } else if (primary && !primary->virtualSiblingAt(position)) {
        // The screen it was on is gone. The fallback is taken from the primary screen when the
        // desktop's origin lies on no screen either, so the window always lands on one.
        position = kFallbackPosition;
        if (!primary->virtualSiblingAt(position))
            position = available.topLeft() + kFallbackPosition;
    }

    // Whatever was stored (a hand-edited file, a screen that has shrunk since), the window fits
    // the available area of the screen it opens on.
    const QRect target = fitToScreen(QRect(position, size));
    size = target.size();
    if (HXQtSysInfo::isWinPlatform()) {
        // The temporary maximum keeps the window from coming out larger than the target. It has to
        // be lifted straight after, or the user could not enlarge the window.
        setMaximumSize(size);
        setGeometry(target);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setGeometry(target);
    }
    // Only the maximised bit is honoured: a minimised start would hide the only window.
    setWindowState(state == kStoredStateMaximized ? Qt::WindowMaximized : Qt::WindowNoState);
}
