#include "KVLookTestSupport.h"

#include "Common/App/Develop/Looks/KVLearnLookJob.h"
#include "Common/App/Develop/Looks/KVRenameLookDlg.h"

#include "HXCore/HXLog.h"
#include "HXWidgets/HalvexLineEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace {

using KVLookTest::lookText;

// The two groups differ in the value of each key they share, and each has one key the other lacks.
// A photo given the wrong group's settings therefore fails on all three keys: a warm one would
// show hue 210 instead of 45, saturation 25 instead of 30 and no ParametricHighlights.
const QJsonObject kWarmSettings{{"SplitToningHighlightHue", 45}, {"SplitToningHighlightSaturation", 30},
                                {"ParametricHighlights", 20}};
const QJsonObject kCoolSettings{{"SplitToningHighlightHue", 210}, {"SplitToningHighlightSaturation", 25},
                                {"ParametricShadows", 15}};

// Runs inAction on the next modal dialog once it shows.
void onNextDialog(const std::function<void(QDialog*)>& inAction)
{
    // A modal dialog blocks its caller, so this is called before the command that opens the
    // dialog; the timer then fires from the dialog's own event loop.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, inAction] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // Stopped before the action runs, so a tick during the action can not run it a second
            // time.
            timer->stop();
            // The timer owns the lambda that is running now, so it may only be deleted once
            // control is back in the event loop.
            timer->deleteLater();
            inAction(dialog);
        }
    });
    timer->start();
}

class KVLookCtrlrTest : public KVLookTest::LookFixture {};

TEST_F(KVLookCtrlrTest, ListsTheLookFilesSortedAndFindsExactNamesOnly)
{
    makeLookFile("cherry", 1);
    makeLookFile("apple", 1);
    makeLookFile("Banana", 1);
    // Has the right extension but is no database, so the scan finds it and fails to open it.
    QFile broken(looksFolder() + "/broken.db");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    HXLogCapture log;
    startLooks();
    // The order ignores letter case; by character code "Banana" would come before "apple".
    EXPECT_EQ(lookNames(), (QStringList{"apple", "Banana", "cherry"}));
    // The file that is no look is said once the event loop runs, and kept.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxTexts(), QStringList{"The look broken can not be loaded, so it is not listed. Its file is kept in the "
                                      "Looks folder: " + QDir::toNativeSeparators(looksFolder())});
    EXPECT_TRUE(QFile::exists(looksFolder() + "/broken.db"));
    EXPECT_NE(mLooks->findLook("Banana"), nullptr);
    // Lookup is exact in letter case, unlike the check for taken names, which treats "half made"
    // and "Half Made" as the same.
    EXPECT_EQ(mLooks->findLook("banana"), nullptr);
    EXPECT_TRUE(log.contains("Could not load Stylique Database: " + looksFolder() + "/broken.db."));
    // Every listed look is open read-only.
    for (const HXRef<KVLookDBInfo>& look : mLooks->looks()) {
        ASSERT_NE(look->database(), nullptr);
        EXPECT_TRUE(look->database()->isReadOnly());
    }
}

// The whole road against the stand-in host: photos a user developed two ways are learned, and
// new photos developed like either get that group's settings, as the host's state file shows.
TEST_F(KVLookCtrlrTest, LearnsALookFromDevelopedPhotosAndAppliesItByLikeness)
{
    // Eleven photographs in two treatments give 22 entries, just over the 20 a new look needs.
    const char* const learned[] = {"aloeL.jpg", "aloeR.jpg", "baboon.jpg", "basketball1.png", "basketball2.png", "box.png",
                                   "building.jpg", "fruits.jpg", "left01.jpg", "rubberwhale1.png", "rubberwhale2.png"};
    const char* const fresh[] = {"ladybird-2560x1600.jpg", "wood-2560x1920.jpg"};
    const KVTest::Treatment treatments[] = {KVTest::warmContrasty, KVTest::coolFaded};
    const char* const groups[] = {"warm", "cool"};
    for (const char* name : learned) {
        const QImage photo = KVTest::testImage(name);
        if (photo.isNull())
            GTEST_SKIP() << "test photographs not available";
        // The file name's prefix records the treatment. It is the only link between a photo and
        // its group, and both the sorting below and the final check read it.
        for (int t = 0; t < 2; ++t)
            addPhoto(QStringLiteral("Learned/%1-%2.jpg").arg(groups[t], name), KVTest::treated(KVTest::rendition(photo), treatments[t]));
    }
    for (const char* name : fresh) {
        const QImage photo = KVTest::testImage(name);
        if (photo.isNull())
            GTEST_SKIP() << "test photographs not available";
        for (int t = 0; t < 2; ++t)
            addPhoto(QStringLiteral("New/%1-%2.jpg").arg(groups[t], name), KVTest::treated(KVTest::rendition(photo), treatments[t]));
    }
    startLooks("Learned");
    QStringList warm, cool;
    // The conditional yields a reference to one of the two lists, so append changes the list
    // itself.
    for (const QString& id : photosIn("Learned"))
        (mHost->photoRelativePath(id).startsWith("Learned/warm-") ? warm : cool).append(id);
    // The settings must be on the host's photos before learning starts, since the query reads them
    // from there.
    develop(warm, kWarmSettings);
    develop(cool, kCoolSettings);
    ASSERT_EQ(warm.size() + cool.size(), 22);

    // Bound by reference, so the list grows as the signal fires; it has to be connected before the
    // job starts.
    const QStringList& learnedSpy = record(&KVLookCtrlr::didLearnNewLook);
    ASSERT_EQ(mLooks->learnLook("Two Grades", 1, false), kHXStatusOK);
    ASSERT_TRUE(waitForJobs());
    ASSERT_EQ(learnedSpy.count(), 1);
    EXPECT_EQ(learnedSpy.at(0), "Two Grades");
    EXPECT_EQ(lookNames(), QStringList{"Two Grades"});
    // All 22 photos were stored, none dropped as unreadable or too small.
    EXPECT_EQ(mLooks->findLook("Two Grades")->database()->count(), 22);
    EXPECT_TRUE(QFile::exists(looksFolder() + "/Two Grades.db"));
    EXPECT_TRUE(mBoxes.isEmpty()) << boxTexts().join(" | ").toStdString();

    const QStringList fresh4 = photosIn("New");
    ASSERT_EQ(fresh4.size(), 4);
    // applyLook takes no photo list; it works on the host's selection.
    ASSERT_TRUE(mHost->setSelectedPhotos(fresh4));
    // Marks the end of the commands so far, so the comparison below sees only what applying sends.
    const int before = int(mHost->receivedCommands().size());
    ASSERT_EQ(mLooks->applyLook("Two Grades"), kHXStatusOK);
    ASSERT_TRUE(waitForJobs());
    // Four photos: the question came first.
    EXPECT_EQ(boxTexts(), QStringList{"There is more than 1 photo selected.  Do you want to apply the look to all photos?"});
    // One query and one apply command serve all four photos, though they get different settings.
    EXPECT_EQ(KVLinkTest::commandNames(*mHost, before), (QStringList{"get_photos_info", "apply_look"}));
    for (const QString& id : fresh4) {
        SCOPED_TRACE(mHost->photoRelativePath(id).toStdString());
        const QJsonObject settings = storedSettings(id);
        const QJsonObject& expected = mHost->photoRelativePath(id).startsWith("New/warm-") ? kWarmSettings : kCoolSettings;
        // Compares only the keys of the expected group; anything else the host stores for the
        // photo is left out of the check.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_EQ(settings.value(it.key()).toDouble(), it.value().toDouble()) << it.key().toStdString();
    }
}

// A new look is listed only when its file holds the minimum of entries, whatever the host
// returned: a photo too small to encode is returned but not stored.
TEST_F(KVLookCtrlrTest, ANewLookNeedsTwentyStoredEntries)
{
    // Exactly the minimum, to show that 20 entries are enough.
    addGeneratedPhotos("Twenty", 20);
    addGeneratedPhotos("Short", 19, 100);
    // Brings the folder to 20 photos returned by the host, but at 4 by 4 pixels it is not stored,
    // so the count stops at 19.
    addPhoto("Short/tiny.png", KVLookTest::generatedPhoto(500, 4, 4));
    startLooks("Twenty");
    ASSERT_EQ(mLooks->learnLook("Enough", 1, false), kHXStatusOK);
    ASSERT_TRUE(waitForJobs());
    EXPECT_EQ(lookNames(), QStringList{"Enough"});
    EXPECT_TRUE(mBoxes.isEmpty());

    // Makes this folder the host's source for the learns that follow, including the update at the
    // end.
    ASSERT_TRUE(activate("Short"));
    // The refusal is not in the return value: the job starts normally, and the count is only known
    // when it has finished.
    ASSERT_EQ(mLooks->learnLook("Not Enough", 1, true), kHXStatusOK);
    ASSERT_TRUE(waitForJobs());
    EXPECT_EQ(lookNames(), QStringList{"Enough"});
    EXPECT_EQ(boxTexts(), QStringList{"You need at least 20 images with settings on them before a new look can be created."});
    // The listed look has its name; nothing else stays of either learn.
    EXPECT_EQ(QDir(looksFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{"Enough.db"});
    // With "Adjust Basics" the query asked for the 69 look keys and the 17 basic ones.
    const QJsonObject request = lastCommand("get_looks");
    // 69 and 17 make 86. The look keys take indices 0 to 68, so index 69 is the first of the basic
    // keys.
    EXPECT_EQ(request.value("keys").toArray().size(), 86);
    EXPECT_EQ(request.value("keys").toArray().at(0).toString(), "Look");
    EXPECT_EQ(request.value("keys").toArray().at(69).toString(), "Exposure2012");

    // Updating a listed look checks no count and announces nothing.
    const QStringList& learnedSpy = record(&KVLookCtrlr::didLearnNewLook);
    // The name is already listed, so this call updates that look instead of making a new one.
    ASSERT_EQ(mLooks->learnLook("Enough", 1, false), kHXStatusOK);
    ASSERT_TRUE(waitForJobs());
    EXPECT_EQ(learnedSpy.count(), 0);
    EXPECT_EQ(lookNames(), QStringList{"Enough"});
    // The 20 entries from the first folder plus the 19 that can be stored from the second; the
    // update adds to the look and does not replace its entries.
    EXPECT_EQ(mLooks->findLook("Enough")->database()->count(), 39);
    // The update had to write to the file, so the look must be back to read-only access
    // afterwards.
    EXPECT_TRUE(mLooks->findLook("Enough")->database()->isReadOnly());
}

// While a job holds a look, every command on it is refused with the busy warning and changes
// nothing; shut-down cancels the job and waits for its completion.
TEST_F(KVLookCtrlrTest, ABusyLookRefusesItsCommandsAndShutDownDrainsItsJob)
{
    makeLookFile("Busy", 25);
    addGeneratedPhotos("Folder", 3);
    startLooks("Folder");
    // The bytes before the job starts, compared at the end to show that the cancelled update wrote
    // nothing.
    const QByteArray file = KVTest::readFile(looksFolder() + "/Busy.db");
    // With a target and a selected photo in place, the icon and apply commands have what they
    // need, so the job is the only reason left to refuse them.
    gKVCtrlr.mTargetPhotoID = photosIn("Folder").value(0);
    ASSERT_TRUE(mHost->setSelectedPhotos(photosIn("Folder").mid(0, 1)));
    // The host takes its time with the photos, so the job stays in the map.
    mHost->setFault("get_looks", fakelr::Fault::delayed(1500));
    ASSERT_EQ(mLooks->learnLook("Busy", 1, false), kHXStatusOK);
    // The job must be in the map before the commands run, or none of them would be refused.
    ASSERT_EQ(jobCount(), 1);

    const QString busy = "The look is currently busy";
    struct Command {
        const char* name;
        std::function<int()> run;
    };
    // Each command is wrapped to return int so that they fit one table. The results are not
    // compared; the test looks at the box, the choosers and the job count.
    const Command commands[] = {
        {"busy check", [&] { return mLooks->isLookBusy("Busy") ? 1 : 0; }},
        {"apply", [&] { return mLooks->applyLook("Busy"); }},
        {"update", [&] { return mLooks->learnLook("Busy", 2, false); }},
        {"delete", [&] { return mLooks->deleteLook("Busy"); }},
        {"rename", [&] { return mLooks->renameLook("Busy"); }},
        {"export", [&] { return mLooks->exportLook("Busy"); }},
        {"icon", [&] { return mLooks->setLookIcon("Busy"); }},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        mBoxes.clear();
        command.run();
        // Exactly one box, so a command does not report the busy look twice; the next lines also
        // index it.
        ASSERT_EQ(mBoxes.size(), 1);
        EXPECT_EQ(mBoxes[0].text, busy);
        EXPECT_TRUE(mBoxes[0].title.isEmpty());
        // The busy check comes before the file chooser, so the user is not asked for a file the
        // command can not use.
        EXPECT_TRUE(mChoosers.isEmpty());
        EXPECT_EQ(jobCount(), 1);
    }
    EXPECT_EQ(lookNames(), QStringList{"Busy"});

    mBoxes.clear();
    mLooks->shutdown();
    // No wait is needed here: shutdown returns only after the job has left the map.
    EXPECT_EQ(jobCount(), 0);
    EXPECT_TRUE(mBoxes.isEmpty());
    EXPECT_TRUE(mLooks->looks().isEmpty());
    // The cancelled update stored nothing.
    EXPECT_EQ(KVTest::readFile(looksFolder() + "/Busy.db"), file);
}

// A job that reached the look while its command asked first is waited for with the busy cursor
// on and the user's input dropped, so nothing else runs in the middle of the command.
TEST_F(KVLookCtrlrTest, ACommandWaitsForTheLooksJobsWithInputDropped)
{
    makeLookFile("Busy", 25);
    addGeneratedPhotos("Folder", 3);
    startLooks("Folder");
    mHost->setFault("get_looks", fakelr::Fault::delayed(1500));
    // An update of the look starts while the delete asks, and is running (waiting for the
    // host's photos) when the question is answered.
    HalvexMessageBox::setResponder([this](const HalvexMessageBox::Request& inRequest) {
        mBoxes.append(inRequest);
        // Only the delete question starts the update; other boxes are just answered with Ok.
        if (inRequest.text.startsWith("Do you want to remove")) {
            const int from = lineCount();
            // Accepted because deleteLook does not hold the look while its question is open. This
            // is the gap the later wait has to close.
            EXPECT_EQ(mLooks->learnLook("Busy", 1, false), kHXStatusOK);
            // Returning before the host has the query would leave it open whether the job was
            // running when the delete went on. Counting from the marked line skips earlier
            // queries.
            EXPECT_TRUE(mHost->waitForCommand("get_looks", KVLinkTest::kWaitMs, nullptr, from));
        }
        return HalvexMessageBox::Answer(QMessageBox::Ok);
    });
    // Counts the key presses and clicks that reach a widget; the ones dropped during the wait do
    // not get this far.
    struct Probe : QWidget {
        bool event(QEvent* inEvent) override
        {
            if (inEvent->type() == QEvent::KeyPress || inEvent->type() == QEvent::MouseButtonPress)
                ++input;
            return QWidget::event(inEvent);
        }
        int input = 0;
    } probe;
    // Starts as the ordinary cursor, so the check fails if the timer below does not fire during
    // the wait.
    Qt::CursorShape during = Qt::ArrowCursor;
    bool jobDuring = false;
    // Can only fire if deleteLook runs an event loop while it waits. At 200 ms it falls well
    // inside the host's delay of 1500 ms, so the job is still there to be seen.
    QTimer::singleShot(200, &probe, [&] {
        // Posted, not sent, so the events go through the event loop like real input; postEvent
        // takes ownership of them.
        QCoreApplication::postEvent(&probe, new QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier));
        QCoreApplication::postEvent(&probe, new QMouseEvent(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1),
                                                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        during = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
        jobDuring = jobCount() == 1;
    });
    HXLogCapture log;
    const QStringList& deleted = record(&KVLookCtrlr::didDeleteLook);
    EXPECT_EQ(mLooks->deleteLook("Busy"), kHXStatusOK);
    EXPECT_TRUE(jobDuring);
    EXPECT_EQ(during, Qt::WaitCursor);
    // The busy cursor has to be taken off again when the wait ends, or it would stay over the
    // whole application.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Delivers anything still queued, so a count of zero means the input was dropped and not
    // merely put off.
    QCoreApplication::processEvents();
    EXPECT_EQ(probe.input, 0);
    EXPECT_TRUE(log.contains("Ignored 1 key press(es) and 1 click(s) made while waiting for the look jobs to end"));
    EXPECT_EQ(jobCount(), 0);
    // The delete carries on after the wait by itself, without the user having to ask again.
    EXPECT_EQ(deleted, QStringList{"Busy"});
    EXPECT_TRUE(QDir(looksFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(KVLookCtrlrTest, ShutDownDrainsANewLookSilentlyAndLeavesNoFile)
{
    // Three photos are too few for a new look, so a learn that ran to its end would show the
    // minimum-count box. Shutdown has to suppress that as well.
    addGeneratedPhotos("Folder", 3);
    startLooks("Folder");
    mHost->setFault("get_looks", fakelr::Fault::delayed(1000));
    ASSERT_EQ(mLooks->learnLook("Half Made", 1, false), kHXStatusOK);
    // Learned under a temporary name that no scan lists, so a crash leaves no half-made look.
    const QStringList making = QDir(looksFolder()).entryList(QDir::Files | QDir::Hidden);
    // One file only, the temporary one: nothing exists under the final name while the job runs.
    ASSERT_EQ(making.size(), 1);
    EXPECT_TRUE(making[0].startsWith(".learn-")) << making[0].toStdString();
    // Its name is taken while it is in the making, in any letter case.
    EXPECT_EQ(mLooks->checkLookName("half made"), KVLookCtrlr::NameProblem::Taken);
    // The controller makes the same check itself, so a caller that skipped checkLookName is
    // refused as well.
    EXPECT_EQ(mLooks->learnLook("HALF MADE", 1, false), kHXStatusBadInput);
    // Ends the job and removes its temporary file before returning, so the folder can be checked
    // at once.
    mLooks->shutdown();
    EXPECT_EQ(jobCount(), 0);
    EXPECT_TRUE(mBoxes.isEmpty()) << boxTexts().join(" | ").toStdString();
    EXPECT_TRUE(QDir(looksFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(KVLookCtrlrTest, RefusesLearningWithABadChoiceOrName)
{
    startLooks();
    // The name is a valid one here, so the choice alone causes the refusal; 0 and 4 lie on either
    // side of the accepted values.
    EXPECT_EQ(mLooks->learnLook("Fine", 0, false), kHXStatusBadInput);
    EXPECT_EQ(mLooks->learnLook("Fine", 4, false), kHXStatusBadInput);
    // A path separator, a parent folder, blanks only, a control character, and 65 characters, one
    // more than a name can hold.
    for (const QString& name : {QString("a/b"), QString(".."), QString("   "), QString("tab\t"), QString(65, 'x')}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(mLooks->learnLook(name, 1, false), kHXStatusBadInput);
    }
    // The refusal comes before any job or temporary file is made, so there is nothing to clean up.
    EXPECT_EQ(jobCount(), 0);
    EXPECT_TRUE(QDir(looksFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(KVLookCtrlrTest, RenameMovesTheFileKeepsTheOrderAndRefusesTakenNames)
{
    makeLookFile("alpha", 1);
    makeLookFile("beta", 2);
    // The scan does not list this file, but it still occupies its name in the folder.
    QFile stray(looksFolder() + "/gamma.db");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("not a look");
    stray.close();
    startLooks();
    const QStringList& renamed = record(&KVLookCtrlr::didRenameLook);

    onNextDialog([](QDialog* inDialog) {
        auto* edit = inDialog->findChild<HalvexLineEdit*>("mLineEditLookName");
        EXPECT_EQ(edit->text(), "alpha");
        // The old name comes up selected, so typing replaces it.
        EXPECT_EQ(edit->selectedText(), "alpha");
        edit->setText("zulu");
        inDialog->accept();
    });
    ASSERT_EQ(mLooks->renameLook("alpha"), kHXStatusOK);
    // The list is sorted again after a rename: the entry that was first is now last.
    EXPECT_EQ(lookNames(), (QStringList{"beta", "zulu"}));
    ASSERT_EQ(renamed.count(), 1);
    // The signal's recorded value is the old name, which listeners need to find the entry they
    // hold.
    EXPECT_EQ(renamed.at(0), "alpha");
    EXPECT_FALSE(QFile::exists(looksFolder() + "/alpha.db"));
    // The look has to be open again under its new path, with its one entry intact.
    ASSERT_NE(mLooks->findLook("zulu")->database(), nullptr);
    EXPECT_EQ(mLooks->findLook("zulu")->database()->count(), 1);

    // Another look's name in another letter case, the unlisted file's name and the look's own
    // name are all refused by the dialog, which stays open.
    for (const QString& taken : {QString("ZULU"), QString("gamma"), QString("beta")}) {
        SCOPED_TRACE(taken.toStdString());
        mBoxes.clear();
        bool stayedOpen = false;
        // Capturing by reference works because renameLook does not return until the dialog is
        // closed, so these locals outlive the action.
        onNextDialog([&](QDialog* inDialog) {
            inDialog->findChild<HalvexLineEdit*>("mLineEditLookName")->setText(taken);
            inDialog->accept();
            // Read between accept and reject: only a dialog that turned the name down is still
            // visible here.
            stayedOpen = inDialog->isVisible();
            // The refused dialog stays modal, so without this renameLook would not return.
            inDialog->reject();
        });
        // Leaving the dialog without a new name counts as a cancel, not as a failure.
        EXPECT_EQ(mLooks->renameLook("beta"), kHXStatusOK);
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(boxTexts(), QStringList{"A look with this name already exists, please choose another."});
    }
    EXPECT_EQ(lookNames(), (QStringList{"beta", "zulu"}));
    // The unlisted file was not overwritten by the attempt to take its name.
    EXPECT_EQ(KVTest::readFile(looksFolder() + "/gamma.db"), "not a look");
    EXPECT_EQ(renamed.count(), 1);
}

TEST_F(KVLookCtrlrTest, DeleteAsksFirstAndRemovesTheFile)
{
    makeLookFile("Old", 1);
    startLooks();
    const QStringList& deleted = record(&KVLookCtrlr::didDeleteLook);
    mAnswer = QMessageBox::Cancel;
    // Declining is reported as success too, so callers can not tell from the status whether the
    // look was removed.
    EXPECT_EQ(mLooks->deleteLook("Old"), kHXStatusOK);
    EXPECT_EQ(boxTexts(), QStringList{"Do you want to remove the look name Old?"});
    EXPECT_EQ(lookNames(), QStringList{"Old"});
    mAnswer = QMessageBox::Ok;
    EXPECT_EQ(mLooks->deleteLook("Old"), kHXStatusOK);
    EXPECT_TRUE(lookNames().isEmpty());
    EXPECT_FALSE(QFile::exists(looksFolder() + "/Old.db"));
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted.at(0), "Old");
}

TEST_F(KVLookCtrlrTest, ExportCopiesReplacesAFileButNeverALooksOwn)
{
    makeLookFile("Summer", 3);
    makeLookFile("Winter", 2);
    startLooks();
    // Kept together with its bytes, as each export below is compared with them.
    const QString own = looksFolder() + "/Summer.db";
    const QByteArray bytes = KVTest::readFile(own);
    const QString folder = KVTest::makeTempDir("export");

    mChosen = QStringList{folder + "/Summer.db"};
    EXPECT_EQ(mLooks->exportLook("Summer"), kHXStatusOK);
    ASSERT_EQ(mChoosers.size(), 1);
    EXPECT_EQ(mChoosers[0].kind, HalvexFileDialog::Kind::Save);
    EXPECT_EQ(mChoosers[0].caption, "Choose the location to export");
    EXPECT_EQ(mChoosers[0].filter, "Look file (*.db)");
    // Only the end is checked, since the proposed folder depends on where files were last chosen.
    EXPECT_TRUE(mChoosers[0].proposal.endsWith("/Summer.db"));
    EXPECT_EQ(KVTest::readFile(folder + "/Summer.db"), bytes);

    // The target already exists with other content, which the export must replace completely.
    QFile other(folder + "/Other.db");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("old content");
    other.close();
    mChosen = QStringList{other.fileName()};
    EXPECT_EQ(mLooks->exportLook("Summer"), kHXStatusOK);
    EXPECT_EQ(KVTest::readFile(other.fileName()), bytes);
    EXPECT_TRUE(mBoxes.isEmpty());

    // The look's own file, also by another way of writing its path, and another look's file.
    const QByteArray winter = KVTest::readFile(looksFolder() + "/Winter.db");
    // The second path names the same file through "..", so comparing the paths as text would miss
    // it.
    for (const QString& self : {own, looksFolder() + "/../Looks/Summer.db", looksFolder() + "/Winter.db"}) {
        mBoxes.clear();
        mChosen = QStringList{self};
        EXPECT_EQ(mLooks->exportLook("Summer"), kHXStatusBadInput);
        EXPECT_EQ(boxTexts(), QStringList{"Failed to export look Summer because of error 1006"});
        // Checked after each attempt, as opening the target for writing would already empty a
        // look's file before the copy fails.
        EXPECT_EQ(KVTest::readFile(own), bytes);
        EXPECT_EQ(KVTest::readFile(looksFolder() + "/Winter.db"), winter);
    }
    // Cancelled: nothing.
    mBoxes.clear();
    // An empty choice stands for a cancelled chooser, which is neither an error nor worth a box.
    mChosen.clear();
    EXPECT_EQ(mLooks->exportLook("Summer"), kHXStatusOK);
    EXPECT_TRUE(mBoxes.isEmpty());
}

// Import opens every chosen file hardened, checks its entries' settings, and never takes a
// listed look's name or replaces its file.
TEST_F(KVLookCtrlrTest, ImportTakesLookFilesOnlyAndNeverReplacesALook)
{
    makeLookFile("Listed", 1);
    startLooks();
    const QByteArray listed = KVTest::readFile(looksFolder() + "/Listed.db");
    const QString outside = KVTest::makeTempDir("import");
    // Look files made elsewhere, moved out of the Looks folder.
    auto lookElsewhere = [&](const QString& inName, int inEntries, const QByteArray& inText) {
        makeLookFile(inName, inEntries, inText);
        const QString target = outside + "/" + inName + ".db";
        EXPECT_TRUE(QFile::rename(looksFolder() + "/" + inName + ".db", target));
        return target;
    };
    const QString good = lookElsewhere("Autumn", 3, lookText({{"SplitToningShadowHue", 30}}));
    // A well-formed look file like the good one; only the settings inside its entries set it
    // apart, so opening it is not enough to refuse it.
    const QString rogue = lookElsewhere("Rogue", 2, lookText({{"Exposure2012", 1}, {"CameraProfile", 1}}));
    // Also opens as a look file, but the text of its entries is not JSON.
    const QString notJson = lookElsewhere("Text", 2, "Exposure2012=1");
    // Made under another name because Listed.db is already in the Looks folder, then renamed to
    // differ from the listed look only in letter case.
    const QString sameName = lookElsewhere("Listed2", 1, lookText({}));
    QFile::rename(sameName, outside + "/LISTED.db");
    QFile random(outside + "/Random.db");
    ASSERT_TRUE(random.open(QIODevice::WriteOnly));
    random.write(QByteArray(5000, '\x17'));
    random.close();

    int imported = 0;
    QObject::connect(mLooks, &KVLookCtrlr::didImportLooks, mLooks, [&imported] { ++imported; });
    // The good file comes last, so it is only imported if the four refusals before it do not end
    // the batch.
    mChosen = QStringList{outside + "/Random.db", rogue, notJson, outside + "/LISTED.db", good};
    // Refused files are reported by their boxes; the call as a whole still succeeds.
    EXPECT_EQ(mLooks->importLooks(), kHXStatusOK);
    ASSERT_EQ(mChoosers.size(), 1);
    EXPECT_EQ(mChoosers[0].kind, HalvexFileDialog::Kind::OpenFiles);
    EXPECT_EQ(mChoosers[0].caption, "Choose the looks to import");
    EXPECT_EQ(boxTexts(), (QStringList{
                              "The file Random.db does not appear to be a look file and can not be imported",
                              "The file Rogue.db does not appear to be a look file and can not be imported",
                              "The file Text.db does not appear to be a look file and can not be imported",
                              "A look with the name LISTED already exists",
                          }));
    EXPECT_EQ(lookNames(), (QStringList{"Autumn", "Listed"}));
    // One signal for the whole batch, not one for each file.
    EXPECT_EQ(imported, 1);
    EXPECT_EQ(KVTest::readFile(looksFolder() + "/Listed.db"), listed);
    // The import is an exact copy, and the file it came from is still in place.
    EXPECT_EQ(KVTest::readFile(looksFolder() + "/Autumn.db"), KVTest::readFile(good));
    // Nothing else came into the Looks folder.
    EXPECT_EQ(QDir(looksFolder()).entryList(QDir::Files | QDir::Hidden), (QStringList{"Autumn.db", "Listed.db"}));
    // The import folder is where the next export proposes to go.
    mChosen.clear();
    // Cancelled at once through the empty choice; the call is made only to read the folder it
    // proposes.
    mLooks->exportLook("Autumn");
    EXPECT_EQ(mChoosers.last().proposal, outside + "/Autumn.db");
}

// A file's name becomes the look's name, so an import holds it to the rules of a name typed in
// the dialogs and says which rule it breaks, rather than that the file is no look.
TEST_F(KVLookCtrlrTest, ImportSaysWhenAFilesNameIsNoLookName)
{
    startLooks();
    const QString outside = KVTest::makeTempDir("names");
    // Taken from the controller, so the import has to use the same wording as the dialogs; the
    // check at the end of the test pins how that text begins.
    const QString invalid = KVLookCtrlr::nameProblemText(KVLookCtrlr::NameProblem::Invalid);
    // Pairs each file name with the rule it breaks. The blank name has a rule text of its own; the
    // others share the general one. The file system must accept quotes, backslashes and line
    // breaks in names, as those on macOS and Linux do.
    const std::pair<QString, QString> names[] = {
        {"Say \"Cheese\"", invalid},
        {"Back\\slash", invalid},
        {"Two\nLines", invalid},
        {QString(65, 'x'), invalid},
        {"  ", "A name requires at least one non-blank character."},
    };
    for (const auto& [name, rule] : names) {
        SCOPED_TRACE(name.toStdString());
        // A proper look file each time, so the name is the only thing left to refuse.
        makeLookFile("Fine", 1);
        const QString file = outside + "/" + name + ".db";
        // Moving the file out also leaves the Looks folder empty for the check at the end of the
        // pass.
        ASSERT_TRUE(QFile::rename(looksFolder() + "/Fine.db", file));
        mBoxes.clear();
        mChosen = QStringList{file};
        EXPECT_EQ(mLooks->importLooks(), kHXStatusOK);
        EXPECT_EQ(boxTexts(), QStringList{"The file " + name + ".db can not be imported because its name is not allowed "
                                          "as a look's name. " + rule});
        EXPECT_TRUE(lookNames().isEmpty());
        EXPECT_TRUE(QDir(looksFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    EXPECT_TRUE(invalid.startsWith("A look name can hold at most 64 characters")) << invalid.toStdString();
}

TEST_F(KVLookCtrlrTest, SetIconNeedsATargetAndKeepsTheHostsRenditionAsTheThumbnail)
{
    makeLookFile("Iconic", 1);
    addGeneratedPhotos("Folder", 1);
    startLooks();
    // With no target photo the command shows a box but returns success, so the status alone does
    // not tell that no icon was set.
    EXPECT_EQ(mLooks->setLookIcon("Iconic"), kHXStatusOK);
    EXPECT_EQ(boxTexts(), QStringList{"There needs to be a selected photo"});
    EXPECT_FALSE(mLooks->findLook("Iconic")->database()->hasThumbnailImage());

    mBoxes.clear();
    // The target is set both in the application's global and on the host, so that the two agree on
    // the photo.
    gKVCtrlr.mTargetPhotoID = photosIn("Folder").value(0);
    ASSERT_TRUE(mHost->setTargetPhoto(gKVCtrlr.mTargetPhotoID, false));
    // Compared before and after instead of expecting none, since the system's temporary folder is
    // shared and may hold such folders already.
    const QStringList tempBefore = QDir(QDir::tempPath()).entryList({"KavoraLookIcon-*"}, QDir::Dirs);
    ASSERT_EQ(mLooks->setLookIcon("Iconic"), kHXStatusOK);
    EXPECT_TRUE(mBoxes.isEmpty());
    KVLookDBInfo* look = mLooks->findLook("Iconic");
    // The icon keeps the rendition's proportions, and both sides are under the 512 asked for
    // below.
    EXPECT_EQ(look->icon().size(), QSize(320, 240));
    // Storing the thumbnail changes the file, so the look has to be returned to read-only access
    // afterwards.
    EXPECT_TRUE(look->database()->isReadOnly());
    EXPECT_TRUE(look->database()->hasThumbnailImage());
    EXPECT_EQ(QDir(QDir::tempPath()).entryList({"KavoraLookIcon-*"}, QDir::Dirs), tempBefore);
    const QJsonObject request = lastCommand("export_photos");
    EXPECT_EQ(request.value("export_settings").toObject().value("max_size").toInt(), 512);
    // The host exported into the temporary folder that the check above found removed again.
    EXPECT_TRUE(request.value("export_settings").toObject().value("folder").toString().contains("KavoraLookIcon-"));
}

// Whatever a look file holds, only a look's settings reach the host; one photo asks nothing,
// several ask first, and Cancel submits nothing.
TEST_F(KVLookCtrlrTest, ApplySendsOnlyLookSettingsAndAsksFirstForSeveralPhotos)
{
    makeLookFile("Odd", 3, lookText({{"Exposure2012", 1}, {"CameraProfile", 3}}));
    addGeneratedPhotos("Folder", 2);
    startLooks();
    const QStringList ids = photosIn("Folder");
    ASSERT_TRUE(mHost->setSelectedPhotos(ids.mid(0, 1)));
    HXLogCapture log;
    int from = int(mHost->receivedCommands().size());
    ASSERT_EQ(mLooks->applyLook("Odd"), kHXStatusOK);
    ASSERT_TRUE(waitForJobs());
    EXPECT_TRUE(mBoxes.isEmpty());
    EXPECT_EQ(KVLinkTest::commandNames(*mHost, from), (QStringList{"get_photos_info", "apply_look"}));
    // Neither setting of the file gets through, so the list is empty, yet the command itself is
    // still sent. Exposure2012 is dropped as well, although learning with the basics on asks the
    // host for it.
    EXPECT_TRUE(lastCommand("apply_look").value("look_info").toArray().isEmpty());
    // With nothing left to apply, the refusal is logged with the photo's path and no box is shown.
    EXPECT_TRUE(log.contains("Apply look settings refused - 1006 - " + mHost->photoInfo(ids[0]).value("path").toString()));

    ASSERT_TRUE(mHost->setSelectedPhotos(ids));
    mAnswer = QMessageBox::Cancel;
    from = int(mHost->receivedCommands().size());
    // Cancelling is a success with no job started.
    EXPECT_EQ(mLooks->applyLook("Odd"), kHXStatusOK);
    EXPECT_EQ(jobCount(), 0);
    // The controller has to ask the host for the selection before it knows whether to put the
    // question, so the query goes out even when the answer is Cancel.
    EXPECT_EQ(KVLinkTest::commandNames(*mHost, from), QStringList{"get_photos_info"});
    EXPECT_EQ(mBoxes.size(), 1);
    mAnswer = QMessageBox::Ok;
    // The answer is back to Ok and two photos are still selected, so only the unknown name can
    // cause this refusal.
    EXPECT_EQ(mLooks->applyLook("Unknown"), kHXStatusBadInput);
    EXPECT_EQ(jobCount(), 0);
}

} // namespace
