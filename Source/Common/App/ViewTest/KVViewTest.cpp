/*
 * Builds a panel of test buttons and passes each click to the host's plug-in interface, the
 * controller, a training data export, a dialog or the crash reporter. The constructor lays out the
 * form and wires its buttons through one table. initialize then fetches the plug-in interface that
 * the selection and export handlers use. Where a handler here gets a status back, a failure goes
 * both to the general log and to the test log under the name of the action.
 */
#include "KVViewTest.h"

#include "KVViewTestLog.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Sandbox/KVRhiDlg.h"
#include "Common/App/Training/KVLumivaneDataExport.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXToolbox/HXCrashReport.h"
#include "HXWidgets/HalvexButton.h"
#include "HXWidgets/HalvexSubPane.h"

#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>

// The form's widgets by name. The pointers own nothing: the widgets belong to their Qt parents and
// go with the view. Each widget's object name equals its field name, so findChild can look it up
// by that name.
struct KVViewTest::Form {
    QVBoxLayout* verticalLayout = nullptr;
    HalvexSubPane* mPane = nullptr;
    HalvexButton* mBtnExportLumivaneDataSequential = nullptr;
    HalvexButton* mBtnExportLumivaneDataRandom = nullptr;
    QWidget* widget_3 = nullptr;
    HalvexButton* mBtnSelectFirst = nullptr;
    HalvexButton* mBtnSelectAll = nullptr;
    HalvexButton* mBtnSelectNone = nullptr;
    HalvexButton* mBtnSelectNext = nullptr;
    HalvexButton* mBtnSelectPrevious = nullptr;
    QWidget* widget = nullptr;
    HalvexButton* mBtnDumpSettings = nullptr;
    HalvexButton* mBtnGetLook = nullptr;
    HalvexButton* mBtnSetLook = nullptr;
    HalvexButton* mBtnRhiTest = nullptr;
    HalvexSubPane* mPane_2 = nullptr;
    QWidget* widget_4 = nullptr;
    HalvexButton* mBtnStackRender = nullptr;
    HalvexSubPane* mPane_21 = nullptr;
    QWidget* widget_41 = nullptr;
    HalvexButton* mBtnTestCrash = nullptr;

    // Makes a titled section with an empty column for its contents and returns that column through
    // outBody. The caller still has to add the pane to the view's layout.
    static HalvexSubPane* section(QWidget* inParent, const char* inName, const QString& inTitle, QVBoxLayout** outBody)
    {
        auto* pane = new HalvexSubPane(inParent);
        pane->setObjectName(QLatin1String(inName));
        pane->setHeaderTitle(inTitle);
        pane->setBodyIndentationLevel(0);
        // Made without a parent and handed over by setControls below; setupUi gets it back through
        // controls(). Its layout must stay a QVBoxLayout, because setupUi casts it to that type
        // when it adds the stretch.
        auto* controls = new QWidget;
        *outBody = new QVBoxLayout(controls);
        // The section pads its controls already: the full width goes to the buttons.
        (*outBody)->setContentsMargins(0, 0, 0, 0);
        pane->setControls(controls);
        return pane;
    }
    // A row of buttons: at least 50 pixels high.
    static QWidget* row(QWidget* inParent, const char* inName, QHBoxLayout** outLayout)
    {
        auto* row = new QWidget(inParent);
        row->setObjectName(QLatin1String(inName));
        row->setMinimumSize(QSize(0, 50));
        *outLayout = new QHBoxLayout(row);
        return row;
    }
    // Only creates the button; the caller puts it into a layout, which decides its place.
    static HalvexButton* button(QWidget* inParent, const char* inName, const QString& inText)
    {
        auto* button = new HalvexButton(inParent);
        button->setObjectName(QLatin1String(inName));
        button->setText(inText);
        return button;
    }

    // Call once, before anything reads the fields. Widgets appear in the order in which they are
    // added, so moving a block moves it on screen, and the stretch index at the end depends on
    // that order too.
    void setupUi(QWidget* inView)
    {
        // A name the view already has is kept.
        if (inView->objectName().isEmpty())
            inView->setObjectName(QStringLiteral("KVViewTest"));
        inView->resize(400, 522);
        inView->setWindowTitle(KVViewTest::tr("Form"));
        // Narrower button padding than the kit's, so that every row reads in the window's
        // 400-pixel width.
        inView->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 6px; }"));
        verticalLayout = new QVBoxLayout(inView);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        // Both are reused: each section() call points body at a new column and each row() call
        // points line at a new row. Everything for a section or row must therefore be added before
        // the next such call.
        QVBoxLayout* body = nullptr;
        QHBoxLayout* line = nullptr;
        mPane = section(inView, "mPane", KVViewTest::tr("Lightroom"), &body);
        QWidget* controls = mPane->controls();
        // The form has always read "Eport" here.
        mBtnExportLumivaneDataSequential =
            button(controls, "mBtnExportLumivaneDataSequential", KVViewTest::tr("Eport Lumivane Data Sequential"));
        body->addWidget(mBtnExportLumivaneDataSequential);
        mBtnExportLumivaneDataRandom =
            button(controls, "mBtnExportLumivaneDataRandom", KVViewTest::tr("Export Lumivane Data Random"));
        body->addWidget(mBtnExportLumivaneDataRandom);
        widget_3 = row(controls, "widget_3", &line);
        mBtnSelectFirst = button(widget_3, "mBtnSelectFirst", KVViewTest::tr("First"));
        mBtnSelectAll = button(widget_3, "mBtnSelectAll", KVViewTest::tr("All"));
        mBtnSelectNone = button(widget_3, "mBtnSelectNone", KVViewTest::tr("None"));
        mBtnSelectNext = button(widget_3, "mBtnSelectNext", KVViewTest::tr("Next"));
        mBtnSelectPrevious = button(widget_3, "mBtnSelectPrevious", KVViewTest::tr("Previous"));
        for (HalvexButton* b : {mBtnSelectFirst, mBtnSelectAll, mBtnSelectNone, mBtnSelectNext, mBtnSelectPrevious})
            line->addWidget(b);
        body->addWidget(widget_3);
        widget = row(controls, "widget", &line);
        // Only this row gives up the style's margins; the other rows keep them.
        line->setContentsMargins(0, 0, 0, 0);
        mBtnDumpSettings = button(widget, "mBtnDumpSettings", KVViewTest::tr("Dump Settings"));
        mBtnGetLook = button(widget, "mBtnGetLook", KVViewTest::tr("Get Look"));
        mBtnSetLook = button(widget, "mBtnSetLook", KVViewTest::tr("Set Look"));
        mBtnRhiTest = button(widget, "mBtnRhiTest", KVViewTest::tr("Rhi Test"));
        for (HalvexButton* b : {mBtnDumpSettings, mBtnGetLook, mBtnSetLook, mBtnRhiTest})
            line->addWidget(b);
        body->addWidget(widget);
        verticalLayout->addWidget(mPane);

        mPane_2 = section(inView, "mPane_2", KVViewTest::tr("Render"), &body);
        widget_4 = row(mPane_2->controls(), "widget_4", &line);
        mBtnStackRender = button(widget_4, "mBtnStackRender", KVViewTest::tr("Stack Render"));
        line->addWidget(mBtnStackRender);
        body->addWidget(widget_4);
        verticalLayout->addWidget(mPane_2);

        mPane_21 = section(inView, "mPane_21", KVViewTest::tr("Debug"), &body);
        widget_41 = row(mPane_21->controls(), "widget_41", &line);
        mBtnTestCrash = button(widget_41, "mBtnTestCrash", KVViewTest::tr("Crash"));
        line->addWidget(mBtnTestCrash);
        body->addWidget(widget_41);
        // Each section's buttons stay at its top when the last section takes the spare height.
        for (HalvexSubPane* pane : {mPane, mPane_2, mPane_21})
            static_cast<QVBoxLayout*>(pane->controls()->layout())->addStretch(1);
        verticalLayout->addWidget(mPane_21);

        // Takes index 3 in the layout and keeps stretch factor 0.
        verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        // The index counts layout items from 0: mPane is 0, mPane_2 is 1 and mPane_21 is 2, so the
        // Debug section grows. A section inserted before it would shift the index, and the stretch
        // would go to the wrong item.
        verticalLayout->setStretch(2, 1);
    }
};

// The view starts without a parent. mPluginAPI is not fetched here but in initialize.
KVViewTest::KVViewTest() : KVView(nullptr), mForm(new Form)
{
    mForm->setupUi(this);
    // Copies the button pointers, which are null until setupUi has run, so it must come after it.
    // A new button needs its field, its creation in setupUi and an entry here. The handlers take
    // no arguments; Qt drops the checked flag that clicked carries.
    const std::pair<HalvexButton*, void (KVViewTest::*)()> wiring[] = {
        {mForm->mBtnExportLumivaneDataSequential, &KVViewTest::onExportLumivaneDataSequential},
        {mForm->mBtnExportLumivaneDataRandom, &KVViewTest::onExportLumivaneDataRandom},
        {mForm->mBtnSelectFirst, &KVViewTest::onSelectFirst},
        {mForm->mBtnSelectAll, &KVViewTest::onSelectAll},
        {mForm->mBtnSelectNone, &KVViewTest::onSelectNone},
        {mForm->mBtnSelectNext, &KVViewTest::onSelectNext},
        {mForm->mBtnSelectPrevious, &KVViewTest::onSelectPrevious},
        {mForm->mBtnDumpSettings, &KVViewTest::onDumpSettings},
        {mForm->mBtnGetLook, &KVViewTest::onTestGetLook},
        {mForm->mBtnSetLook, &KVViewTest::onTestSetLook},
        {mForm->mBtnRhiTest, &KVViewTest::onRhiTest},
        {mForm->mBtnStackRender, &KVViewTest::onStackRender},
        {mForm->mBtnTestCrash, &KVViewTest::onTestCrash},
    };
    for (const auto& [button, slot] : wiring)
        connect(button, &QPushButton::clicked, this, slot);
    // Queued, so the slot runs later from the event loop of the view's thread, even when the
    // signal is emitted on another thread, and may therefore touch widgets.
    connect(this, &KVViewTest::renderFinished, this, &KVViewTest::onRenderFinished, Qt::QueuedConnection);
}

// Defined after Form, so that the members are destroyed where its type is complete.
KVViewTest::~KVViewTest() = default;

// Takes the interface as the controller has it at this moment; a later change there is not picked
// up until the next call. It has no failure path.
int KVViewTest::initialize()
{
    mPluginAPI = gKVCtrlr.mPluginAPI;
    return kHXStatusOK;
}

// inMethod is the word handed to the plug-in interface, while inAction only names the action in
// the test log. Without an interface nothing is sent, and the click is logged as
// kHXStatusServiceNotRunning.
void KVViewTest::selectPhoto(const QString& inMethod, const QString& inAction)
{
    // The host's selection shows what happened; a failure says in the log why nothing did.
    const int status = mPluginAPI ? mPluginAPI->selectPhoto(inMethod) : int(kHXStatusServiceNotRunning);
    if (HXStatusIsFailure(status)) {
        HX_LOG_STATUS(status);
        KVViewTestLog::failure(inAction, status);
    }
}

// This handler and the next four differ only in their two strings: the method word and the name
// for the log.
void KVViewTest::onSelectFirst()
{
    selectPhoto(QStringLiteral("first"), QStringLiteral("Select First"));
}

void KVViewTest::onSelectAll()
{
    selectPhoto(QStringLiteral("all"), QStringLiteral("Select All"));
}

void KVViewTest::onSelectNone()
{
    selectPhoto(QStringLiteral("none"), QStringLiteral("Select None"));
}

void KVViewTest::onSelectNext()
{
    selectPhoto(QStringLiteral("next"), QStringLiteral("Select Next"));
}

void KVViewTest::onSelectPrevious()
{
    selectPhoto(QStringLiteral("previous"), QStringLiteral("Select Previous"));
}

// The exporter can live on the stack because exportLumivaneData returns only when the export has
// ended, so its worker task never outlives it. The progress dialog goes over the view's top-level
// window. inMode is an OutputFolder value; anything but kOutputFolderRandom runs the sweep.
void KVViewTest::exportTrainingData(int inMode, const QString& inAction)
{
    KVLumivaneDataExport exporter(mPluginAPI, window());
    const int status = exporter.exportLumivaneData(KVLumivaneDataExport::OutputFolder(inMode));
    if (HXStatusIsFailure(status)) {
        HX_LOG_STATUS(status);
        KVViewTestLog::failure(inAction, status);
    }
}

void KVViewTest::onExportLumivaneDataSequential()
{
    exportTrainingData(KVLumivaneDataExport::kOutputFolderSequential, QStringLiteral("Export Lumivane Data Sequential"));
}

void KVViewTest::onExportLumivaneDataRandom()
{
    exportTrainingData(KVLumivaneDataExport::kOutputFolderRandom, QStringLiteral("Export Lumivane Data Random"));
}

void KVViewTest::onDumpSettings()
{
    gKVCtrlr.dumpTargetPhotoSettings();
}

// Passes the same mLookText as onTestSetLook. It is a member of the view, so what this call leaves
// in it is still there for a later click on Set Look.
void KVViewTest::onTestGetLook()
{
    gKVCtrlr.testGetLook(mLookText);
}

void KVViewTest::onTestSetLook()
{
    gKVCtrlr.testSetLook(mLookText);
}

// Each click makes a new dialog; exec returns when it is closed, and the dialog is destroyed with
// this scope.
void KVViewTest::onRhiTest()
{
    KVRhiDlg dialog(gKVCtrlr.mMainWindow);
    dialog.exec();
}

void KVViewTest::onTestCrash()
{
    // When the crash happens the process ends inside this call, so the lines below run only if it
    // did not.
    const int status = HXCrashReportTestCrash();
    if (HXStatusIsFailure(status)) {
        HX_LOG_STATUS(status);
        // A reporter that is not running gets its own wording; for any other failure the text
        // comes from KVViewTestLog::reason.
        KVViewTestLog::failure(QStringLiteral("Crash"),
                               status == kHXStatusServiceNotRunning ? QStringLiteral("the crash reporter is not running")
                                                                    : KVViewTestLog::reason(status),
                               status);
    }
}
