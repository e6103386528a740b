#pragma once

#include "Common/App/KVView.h"

#include "HXQtCore/Graphics/HXCorePixelJob.h"

#include <QString>

#include <memory>

class KVPluginAPI;

// The developer's Test tab, shown only with the ShowDebug setting: buttons that drive the
// host's selection, export training data, dump the target photo's settings, read and apply its
// look, open the graphics sandbox, render a photo as a stack document through auto develop,
// and try the crash reporter. Each button runs one self-contained test whose evidence goes to
// the log, to debugging images, to files or to the host; failures are logged, never shown: the
// status trail and one line that names the action and the reason (KVViewTestLog).
// GUI thread.
class KVViewTest : public KVView {
    Q_OBJECT
public:
    KVViewTest();
    ~KVViewTest() override;

    // Keeps the application controller's link for the test commands.
    int initialize() override;

    KVPluginAPI* pluginAPI() const { return mPluginAPI; }
    // Filled by Get Look, sent by Set Look.
    const QString& lookText() const { return mLookText; }

signals:
    // A render test hands its finished job to the view, from any thread, with one reference
    // that the view takes over; the view writes the job's pixels as the debugging image
    // "KVViewTestDump".
    void renderFinished(HXCorePixelJob* inJob);

public slots:
    void onSelectFirst();
    void onSelectAll();
    void onSelectNone();
    void onSelectNext();
    void onSelectPrevious();
    void onExportLumivaneDataSequential();
    void onExportLumivaneDataRandom();
    // Opens the photo that the StackRenderTestPhoto setting names as a stack document and runs
    // the auto-develop model on its image (KVViewTestStackRender.cpp).
    void onStackRender();
    // Queued from renderFinished: on the GUI thread.
    void onRenderFinished(HXCorePixelJob* inPixelJob);
    void onDumpSettings();
    void onTestGetLook();
    void onTestSetLook();
    void onRhiTest();
    void onTestCrash();

private:
    struct Form;
    // inAction names the button in the log line of a failure (KVViewTestLog).
    void selectPhoto(const QString& inMethod, const QString& inAction);
    // One training export (KVLumivaneDataExport::OutputFolder) over this tab's window.
    void exportTrainingData(int inMode, const QString& inAction);
    // The failing step's reason in words in *outReason.
    int stackRender(const QString& inPhotoPath, QString* outReason);

    std::unique_ptr<Form> mForm;
    KVPluginAPI* mPluginAPI = nullptr;   // borrowed from the application controller
    QString mLookText;
};
