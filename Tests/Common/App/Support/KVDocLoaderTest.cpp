// The document loader's passes, messages and cancel, with builders that answer from a script,
// and once with the platform's builder on real files.

#include "Common/App/Support/KVDocLoader.h"

#include "Common/App/Support/KVHostConfig.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProcess.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexMessageBox.h"
#include "HXWidgets/HalvexProgressMgr.h"

#include "Support/KVProgressTestSupport.h"
#include "Support/KVTestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMutex>
#include <QThread>

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// What one file's builder answers.
struct Script {
    int load = kHXStatusOK;
    // False stands for a colour mode the loader refuses, which ends in the "Unsupported Color
    // Mode" box.
    bool valid = true;
    // True makes the loader ask whether to open the merged composite, provided the colours are
    // valid.
    bool partial = false;
    int ctrlr = kHXStatusOK;           // createDocCtrlr without the merged composite
    int compositeCtrlr = kHXStatusOK;  // and with it
    bool cancelWhileLoading = false;   // the user presses Cancel while this file loads
};

// What the builders saw, shared by all of one loadDocs.
struct Record {
    // The builders hold it for each append. The tests read the lists without it, which is fine
    // because they do so after loadDocs has returned.
    QMutex mutex;
    QStringList loads;                 // file names, in order
    QStringList creates;               // file names, "+composite" for the merged composite
    // One entry per loadDoc2 call, at the same index as the file's name in loads.
    QList<HalvexProgressMgr::State> progressAtLoad;
    // Each load ands its own check into this, so one builder with a wrong setting leaves it false
    // for the whole run.
    bool settingsAsExpected = true;
};

// Plays one file's builder without reading the file. loadDoc2 looks up the script by file name and
// keeps it, and the other overrides answer from that copy, so they mean something only after
// loadDoc2 has run on the same object.
class ScriptedBuilder : public HXCoreStackDocBuilder {
public:
    // The scripts are copied into each builder, while the record is shared, so what several
    // builders saw ends up in one place.
    ScriptedBuilder(const std::map<QString, Script>& inScripts, std::shared_ptr<Record> inRecord)
        : HXCoreStackDocBuilder(nullptr), mScripts(inScripts), mRecord(std::move(inRecord))
    {
    }
    int loadDoc2(HXPhotoLocation* inLocation) override
    {
        mName = inLocation->fileName();
        // The key is the bare file name without its folder. A name that has no script makes at()
        // throw.
        mScript = mScripts.at(mName);
        HalvexProgressMgr* mgr = HalvexProgressMgr::sharedInstance();
        {
            QMutexLocker lock(&mRecord->mutex);
            mRecord->loads.append(mName);
            // Noted before the scripted result is known, so a load that fails or is cancelled
            // leaves an entry too.
            mRecord->progressAtLoad.append(mgr->progressState(mgr->currentProgressID()));
            // These are the settings the loader must have made before it calls loadDoc2. The
            // merged composite has to be off here, since it is asked for only after a file has
            // turned out to be partly loaded.
            mRecord->settingsAsExpected &= mThreadCount == HXProcessGetNumProcessors() && !mHalfSize &&
                                           mApplyOrientation && mUseCameraWhiteBalance && !mLoadMergedComposite;
        }
        // Kept beyond this call because createDocCtrlr builds the controller from it later.
        mLocation = HXRef<HXPhotoLocation>::retain(inLocation);
        if (mScript.cancelWhileLoading) {
            // Cancel in the dialog must reach this builder's own progress.
            mgr->cancel(mgr->currentProgressID());
            // The wait is bounded. If the cancel does not reach this builder's progress within
            // five seconds, the load returns OK instead of hanging, and the test then sees a file
            // that opened.
            QDeadlineTimer deadline(5000);
            while (!HXProgressGetCancel(progress()) && !deadline.hasExpired())
                QThread::msleep(1);
            return HXProgressGetCancel(progress()) ? kHXStatusCancelled : kHXStatusOK;
        }
        return mScript.load;
    }
    bool isValidDepthAndColor() const override { return mScript.valid; }
    bool isPartiallyLoaded() const override { return mScript.partial; }
    // mLoadMergedComposite picks both the name recorded and the status returned. With it set,
    // layers.tif is recorded as "layers.tif+composite" and answers compositeCtrlr; without it, it
    // is recorded as "layers.tif" and answers ctrlr.
    int createDocCtrlr(QDStackDocCtrlr** outCtrlr) override
    {
        *outCtrlr = nullptr;
        {
            QMutexLocker lock(&mRecord->mutex);
            mRecord->creates.append(mLoadMergedComposite ? mName + "+composite" : mName);
        }
        const int status = mLoadMergedComposite ? mScript.compositeCtrlr : mScript.ctrlr;
        // On any other status the out parameter stays null, as set at the top.
        if (status == kHXStatusOK)
            *outCtrlr = new QDStackDocCtrlr(nullptr, mLocation.get());
        return status;
    }

private:
    const std::map<QString, Script> mScripts;
    std::shared_ptr<Record> mRecord;
    Script mScript;
    QString mName;
    HXRef<HXPhotoLocation> mLocation;
};

// Gives each test a completed host configuration, a temporary folder and a responder that answers
// message boxes in the user's place. load() then takes a list of scripted files through one
// complete loadDocs.
class KVDocLoaderTest : public KVTest::ProgressMgrTest {
protected:
    void SetUp() override
    {
        KVTest::ProgressMgrTest::SetUp();
        // The expected box titles and texts come from this global configuration's display name,
        // which is empty until a product is set.
        gKVHostConfig.completeForProduct(kHXProductKavora);
        mDir = KVTest::makeTempDir(QStringLiteral("docs"));
        // Every request is kept in mBoxes in the order shown. mAnswer is read when a box comes up,
        // so a test can change it between two loads.
        HalvexMessageBox::setResponder([this](const HalvexMessageBox::Request& inRequest) {
            mBoxes.append(inRequest);
            return mAnswer;
        });
    }
    void TearDown() override
    {
        // The responder captured this fixture, so it has to be removed before the fixture goes
        // away.
        HalvexMessageBox::setResponder({});
        KVTest::ProgressMgrTest::TearDown();
    }
    // Creates an empty file, because addPhoto refuses a path that names no file. The content does
    // not matter to the scripted builders.
    QString file(const QString& inName)
    {
        const QString path = mDir + QLatin1Char('/') + inName;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    // Loads the scripted files in the script's order; the names of the files that opened.
    QStringList load(const std::vector<std::pair<QString, Script>>& inFiles, std::shared_ptr<Record> inRecord)
    {
        // The map sorts by name and serves only for lookup. The load order comes from the addPhoto
        // calls, which follow the vector.
        std::map<QString, Script> scripts;
        KVDocLoader loader;
        for (const auto& [name, script] : inFiles) {
            scripts[name] = script;
            EXPECT_EQ(loader.addPhoto(HXQtPath(file(name))), kHXStatusOK);
        }
        // Both captures are by value, so every builder gets its own copy of the scripts and a
        // share of the record.
        loader.setBuilderFactory([scripts, inRecord] { return new ScriptedBuilder(scripts, inRecord); });
        QList<KVDocLoadInfo> docs;
        KVTest::Watchdog watchdog("loadDocs");
        // The overall status is OK even when files fail or the user cancels. Such files show only
        // by their absence from docs.
        EXPECT_EQ(loader.loadDocs(nullptr, docs), kHXStatusOK);
        // Loading uses up the entries whatever became of each file.
        EXPECT_TRUE(loader.entries().isEmpty());
        QStringList opened;
        for (const KVDocLoadInfo& doc : docs) {
            EXPECT_TRUE(doc.docCtrlr());
            EXPECT_TRUE(doc.builder());
            opened.append(doc.location()->fileName());
        }
        return opened;
    }
    QString displayName() const { return gKVHostConfig.productDisplayName(); }

    QString mDir;
    QList<HalvexMessageBox::Request> mBoxes;
    // With this default the composite question is accepted unless a test sets another answer.
    HalvexMessageBox::Answer mAnswer = HalvexMessageBox::Ok;
};

} // namespace

TEST_F(KVDocLoaderTest, EachFileThatDoesNotOpenGetsItsOwnMessage)
{
    Script loadError;
    loadError.load = kHXStatusUnreadable;
    Script ctrlrError;
    ctrlrError.ctrlr = kHXStatusIOError;
    Script badColour;
    badColour.valid = false;
    badColour.partial = true;   // the colour decides: no composite is offered
    auto record = std::make_shared<Record>();
    const QStringList opened =
        load({{"good.jpg", Script()}, {"broken.jpg", loadError}, {"nocontrol.tif", ctrlrError}, {"grey.tif", badColour}},
             record);
    EXPECT_EQ(opened, QStringList({"good.jpg"}));
    EXPECT_EQ(record->loads, QStringList({"good.jpg", "broken.jpg", "nocontrol.tif", "grey.tif"}));
    // broken.jpg is missing because its load failed, and grey.tif because its colours were
    // refused. A controller is asked for only once both checks have passed.
    EXPECT_EQ(record->creates, QStringList({"good.jpg", "nocontrol.tif"}));
    EXPECT_TRUE(record->settingsAsExpected);

    // One box for each of the three bad files, in file order. The good file causes none.
    ASSERT_EQ(mBoxes.size(), 3);
    const HalvexMessageBox::Request& load = mBoxes.at(0);
    EXPECT_EQ(load.kind, HalvexMessageBox::Kind::Warning);
    EXPECT_EQ(load.title, displayName());
    // The number in the text is the status the script returned from loadDoc2, here
    // kHXStatusUnreadable.
    EXPECT_EQ(load.text, QStringLiteral("An error (1066) occurred opening the requested photo: %1/broken.jpg").arg(mDir));
    EXPECT_EQ(load.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(load.defaultButton, QMessageBox::NoButton);
    EXPECT_EQ(mBoxes.at(1).text,
              QStringLiteral("An error (1083) occurred opening the requested photo: %1/nocontrol.tif").arg(mDir));
    // The colour message names neither a status nor the file, unlike the two before it.
    const HalvexMessageBox::Request& colour = mBoxes.at(2);
    EXPECT_EQ(colour.kind, HalvexMessageBox::Kind::Warning);
    EXPECT_EQ(colour.title, QStringLiteral("Unsupported Color Mode"));
    EXPECT_EQ(colour.text, QStringLiteral("Your photo is in an unsupported color mode.  %1 supports 8 and 16-bit RGB photos.")
                               .arg(displayName()));
    EXPECT_EQ(colour.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    // Several files: the stage counts them and shows each name.
    ASSERT_EQ(record->progressAtLoad.size(), 4);
    EXPECT_EQ(record->progressAtLoad.at(0).steps, 4);
    EXPECT_EQ(record->progressAtLoad.at(0).title, QStringLiteral("Loading Images"));
    EXPECT_EQ(record->progressAtLoad.at(1).stageName, QStringLiteral("broken.jpg"));
    // Steps count from one, so the second of four files is at step 2 while it loads.
    EXPECT_EQ(record->progressAtLoad.at(1).step, 2);
}

TEST_F(KVDocLoaderTest, APartlyLoadedFileOpensAsItsMergedCompositeOnlyWhenTheUserSaysOk)
{
    Script partial;
    partial.partial = true;
    struct Case {
        const char* what;
        HalvexMessageBox::StandardButton answer;
        QStringList opened;
        QStringList creates;
    };
    // whole.jpg is created once in both cases, so the second pass does not touch files that have
    // already opened.
    const Case cases[] = {
        {"Cancel drops it", QMessageBox::Cancel, {"whole.jpg"}, {"whole.jpg"}},
        {"OK: a second pass for it alone", QMessageBox::Ok, {"whole.jpg", "layers.tif"}, {"whole.jpg", "layers.tif+composite"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // load() appends to mBoxes, so without this the second case would find the first one's
        // question still there.
        mBoxes.clear();
        mAnswer = c.answer;
        auto record = std::make_shared<Record>();
        EXPECT_EQ(load({{"whole.jpg", Script()}, {"layers.tif", partial}}, record), c.opened);
        // After Cancel, layers.tif has no entry at all: the question comes before any controller
        // is made, not after a plain one was tried.
        EXPECT_EQ(record->creates, c.creates);
        ASSERT_EQ(mBoxes.size(), 1);
        const HalvexMessageBox::Request& question = mBoxes.at(0);
        EXPECT_EQ(question.title, displayName());
        EXPECT_EQ(question.text,
                  QStringLiteral("The requested photo: %1/layers.tif contains unsupported elements. These could include:").arg(mDir));
        EXPECT_EQ(question.informativeText,
                  QStringLiteral("SmartObjects\nText Layers\nAdjustment Layers and Styles\nAlpha Channels\n"
                                 "Unsupported Blending Modes\nUnsupported Masks\nLayer Groups\n\n"
                                 "Do you want to open a merged composite of the photo?"));
        EXPECT_EQ(question.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(question.defaultButton, QMessageBox::Ok);
    }
}

TEST_F(KVDocLoaderTest, ACompositeThatFailsInTheSecondPassIsToldAndDropped)
{
    Script partial;
    partial.partial = true;
    partial.compositeCtrlr = kHXStatusNotSupported;
    auto record = std::make_shared<Record>();
    EXPECT_TRUE(load({{"layers.tif", partial}}, record).isEmpty());
    // The name before "+composite" shows that the second pass uses the builder that loaded the
    // file, since a new one would not know its name yet. The file is also loaded just once.
    EXPECT_EQ(record->creates, QStringList({"layers.tif+composite"}));
    // The first box is the composite question, answered with the default Ok. The second is the
    // error from the pass that followed.
    ASSERT_EQ(mBoxes.size(), 2);
    EXPECT_EQ(mBoxes.at(1).text, QStringLiteral("An error (1025) occurred opening the requested photo: %1/layers.tif").arg(mDir));
    // One file: the stage has no total but shows the file's name.
    ASSERT_EQ(record->progressAtLoad.size(), 1);
    EXPECT_EQ(record->progressAtLoad.at(0).steps, 0);
    EXPECT_EQ(record->progressAtLoad.at(0).stageName, QStringLiteral("layers.tif"));
}

TEST_F(KVDocLoaderTest, CancelWhileLoadingDropsEveryFileWithoutAMessage)
{
    Script cancelling;
    cancelling.cancelWhileLoading = true;
    auto record = std::make_shared<Record>();
    HXLogCapture capture;
    EXPECT_TRUE(load({{"first.jpg", cancelling}, {"second.jpg", Script()}}, record).isEmpty());
    // The cancel ends the whole run, so second.jpg is never handed to a builder although its
    // script would succeed.
    EXPECT_EQ(record->loads, QStringList({"first.jpg"}));
    EXPECT_TRUE(mBoxes.isEmpty());
    // A cancel is the user's choice and leaves no log entry, whereas a path that cannot be added
    // does.
    EXPECT_EQ(capture.countStatus(kHXStatusCancelled), 0);
}

TEST_F(KVDocLoaderTest, AddingAPathThatNamesNoFileAddsNothing)
{
    KVDocLoader loader;
    HXLogCapture capture;
    // The refusal is logged once and leaves the loader empty. Loading nothing is then a success
    // with no documents.
    EXPECT_EQ(loader.addPhoto(HXQtPath(mDir + "/missing.jpg")), kHXStatusNotFound);
    EXPECT_EQ(capture.countStatus(kHXStatusNotFound), 1);
    EXPECT_TRUE(loader.entries().isEmpty());
    QList<KVDocLoadInfo> docs;
    EXPECT_EQ(loader.loadDocs(nullptr, docs), kHXStatusOK);
    EXPECT_TRUE(docs.isEmpty());
}

TEST_F(KVDocLoaderTest, RealFilesThroughThePlatformsBuilder)
{
    // OpenCV picks the format from the file extension and takes the channels in the order blue,
    // green, red, alpha, which matters for reading the colours below.
    const auto write = [&](const QString& inName, const cv::Mat& inMat) {
        const QString path = mDir + QLatin1Char('/') + inName;
        EXPECT_TRUE(cv::imwrite(QFile::encodeName(path).toStdString(), inMat));
        return HXQtPath(path);
    };
    KVDocLoader loader;
    ASSERT_EQ(loader.addPhoto(write("rgb16.png", cv::Mat(16, 24, CV_16UC3, cv::Scalar(0, 30000, 60000)))), kHXStatusOK);
    // Red with alpha 0, so fully transparent. The alpha channel is what makes the loader ask about
    // a composite.
    ASSERT_EQ(loader.addPhoto(write("alpha.png", cv::Mat(16, 24, CV_8UC4, cv::Scalar(0, 0, 255, 0)))), kHXStatusOK);
    ASSERT_EQ(loader.addPhoto(write("grey.png", cv::Mat(16, 24, CV_8UC1, cv::Scalar(7)))), kHXStatusOK);
    QList<KVDocLoadInfo> docs;
    ASSERT_EQ(loader.loadDocs(nullptr, docs), kHXStatusOK);
    // The 16-bit file opens without a question, the alpha file opens through the accepted
    // composite, and the single-channel grey file is refused.
    ASSERT_EQ(docs.size(), 2);
    EXPECT_EQ(docs.at(0).location()->fileName(), QStringLiteral("rgb16.png"));
    EXPECT_EQ(docs.at(1).location()->fileName(), QStringLiteral("alpha.png"));
    // The transparent red photo's composite is white.
    const QImage composite = HXDocGetContents(docs.at(1).docCtrlr()->document()).image;
    EXPECT_EQ(composite.pixel(3, 3), qRgb(255, 255, 255));
    ASSERT_EQ(mBoxes.size(), 2);
    EXPECT_EQ(mBoxes.at(0).kind, HalvexMessageBox::Kind::Plain);   // the composite question
    EXPECT_EQ(mBoxes.at(1).title, QStringLiteral("Unsupported Color Mode"));
}
