/*
 * Covers the message box kit in its static, built, ask() and open() forms. With a responder set, a
 * box hands it a Request and acts on the Answer it returns, so no user is needed; without one, a
 * real modal box runs. The responder is static state shared by the whole program, so the fixture
 * clears it after each test. The requests it collects show what a user would have seen, and the
 * return values show what the caller gets.
 */
#include "HXWidgets/HalvexMessageBox.h"

#include "HXCore/HXLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Box = HalvexMessageBox;

// GoogleTest builds a new fixture for each test, so mRequests starts empty there, but not on each
// pass of a loop inside a test.
class HalvexMessageBoxTest : public ::testing::Test {
protected:
    // The responder set by answerWith() holds a pointer to this fixture. Left in place it would
    // outlive the object, and the test that needs a real box would find a responder.
    void TearDown() override { Box::setResponder({}); }

    // Answers every box with inAnswer and keeps what it was asked.
    void answerWith(const Box::Answer& inAnswer)
    {
        // The answer is copied because the responder runs after answerWith() has returned. Setting
        // a responder replaces the one before.
        Box::setResponder([this, inAnswer](const Box::Request& inRequest) {
            mRequests.push_back(inRequest);
            return inAnswer;
        });
    }

    std::vector<Box::Request> mRequests;
};

} // namespace

// The four static calls share one signature, so a table of function pointers puts the same checks
// to each; only the kind differs between rows.
TEST_F(HalvexMessageBoxTest, StaticBoxesReportTheirRequestAndReturnTheScriptedButton)
{
    using Fn = QMessageBox::StandardButton (*)(QWidget*, const QString&, const QString&, QMessageBox::StandardButtons,
                                               QMessageBox::StandardButton);
    const struct {
        const char* name;
        Fn fn;
        Box::Kind kind;
    } cases[] = {
        {"warning", &Box::warning, Box::Kind::Warning},
        {"question", &Box::question, Box::Kind::Question},
        {"information", &Box::information, Box::Kind::Information},
        {"critical", &Box::critical, Box::Kind::Critical},
    };
    QWidget parent;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second pass would hold two requests and fail the size check.
        mRequests.clear();
        // No is neither the default button nor the one Escape would press, so getting it back
        // shows that the script's answer was used.
        answerWith(QMessageBox::No);
        const auto answer = c.fn(&parent, QStringLiteral("Sync Selected"), QStringLiteral("Are you sure?"),
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        EXPECT_EQ(answer, QMessageBox::No);
        ASSERT_EQ(mRequests.size(), 1u);
        const Box::Request& r = mRequests.front();
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.title, QStringLiteral("Sync Selected"));
        EXPECT_EQ(r.text, QStringLiteral("Are you sure?"));
        EXPECT_EQ(r.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // One label for each of the three button flags.
        EXPECT_EQ(r.buttonTexts.size(), 3);
        EXPECT_EQ(r.defaultButton, QMessageBox::Yes);
        EXPECT_FALSE(r.hasDontShowAgain);
        EXPECT_EQ(r.parent, &parent);
    }
}

TEST_F(HalvexMessageBoxTest, ClosingChoosesWhatEscapeWould)
{
    const struct {
        const char* name;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton expected;
    } cases[] = {
        {"OK and Cancel", QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel},
        {"OK alone", QMessageBox::Ok, QMessageBox::Ok},
        // No escape button: the real box refuses to close; the kit's static calls then report
        // Cancel, as QMessageBox's own do.
        {"Save and Discard", QMessageBox::Save | QMessageBox::Discard, QMessageBox::Cancel},
    };
    // This answer names no button, so the box itself has to work out the result from the buttons
    // it has.
    answerWith(Box::Answer::closed());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same closed answer gives Cancel for OK and Cancel, but OK when that is the only
        // button, since a lone button also serves as the escape button.
        EXPECT_EQ(Box::warning(nullptr, QStringLiteral("T"), QStringLiteral("X"), c.buttons), c.expected);
    }
}

TEST_F(HalvexMessageBoxTest, BuiltBoxWithRelabelledButtonsAndDontShowAgain)
{
    // The shape of the analyze confirmation: OK relabelled, Cancel, and a second reject button.
    const struct {
        const char* name;
        Box::Answer answer;
        const char* expectedText;
        bool expectedChecked;
    } cases[] = {
        {"Analyze", Box::Answer(QMessageBox::Ok), "Analyze", false},
        {"Preferences, ticked", Box::Answer::withText(QStringLiteral("Preferences"), true), "Preferences", true},
        {"closed, ticked", [] { Box::Answer a; a.dontShowAgain = true; return a; }(), "Cancel", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mRequests.clear();
        answerWith(c.answer);
        // No standard buttons are passed because they are added one by one below. The last
        // argument asks for the "don't show again" check box.
        Box box(QStringLiteral("Kavora"), QStringLiteral("Analyze Folder"), QMessageBox::NoButton, nullptr, true);
        // The new label does not change the button's identity: the first row answers with the
        // standard value Ok and still finds the button that now reads "Analyze".
        box.addButton(QMessageBox::Ok)->setText(QStringLiteral("Analyze"));
        QPushButton* cancel = box.addButton(QMessageBox::Cancel);
        cancel->setText(QStringLiteral("Cancel"));
        // A button added by text has no standard value of its own, so the script has to choose it
        // by its label. It shares the reject role with Cancel, yet closing the box still counts as
        // Cancel, as the third row shows.
        QPushButton* prefs = box.addButton(QStringLiteral("Preferences"), QMessageBox::RejectRole);
        // The result is not compared, because for a button added by text exec() returns no
        // meaningful standard value; clickedButton() tells which one it was.
        box.exec();

        // A closed box must name a button too. The check stops the test before the pointer is
        // used.
        ASSERT_NE(box.clickedButton(), nullptr);
        EXPECT_EQ(box.clickedButton()->text(), QString::fromLatin1(c.expectedText));
        EXPECT_EQ(box.isDontShowMeThisAgainChecked(), c.expectedChecked);
        // Compares the button itself as well as its text. Both sides are false for the rows that
        // end on Analyze or Cancel.
        EXPECT_EQ(box.clickedButton() == prefs, QString::fromLatin1(c.expectedText) == QStringLiteral("Preferences"));
        ASSERT_EQ(mRequests.size(), 1u);
        EXPECT_TRUE(mRequests.front().hasDontShowAgain);
        EXPECT_EQ(mRequests.front().kind, Box::Kind::Plain);
        EXPECT_TRUE(mRequests.front().buttonTexts.contains(QStringLiteral("Analyze")));
        EXPECT_TRUE(mRequests.front().buttonTexts.contains(QStringLiteral("Preferences")));
    }
}

TEST_F(HalvexMessageBoxTest, InformativeTextAndDefaultButtonReachTheRequest)
{
    answerWith(QMessageBox::Save);
    Box box(QStringLiteral("Update Style"), QStringLiteral("Update Style?"),
            QStringLiteral("Would you like to update the Warm style?"), QMessageBox::Save | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Save);
    // The label is changed after the default button was set, yet the request below carries
    // "Update". The request therefore reflects the box as it stands when exec() runs, not as it
    // was built.
    box.button(QMessageBox::Save)->setText(QStringLiteral("Update"));
    // This constructor call did not ask for the check box, so the pointer is null.
    EXPECT_FALSE(box.checkBox());
    EXPECT_EQ(box.exec(), QMessageBox::Save);
    // Maps the clicked button back to Save although its label now reads "Update".
    EXPECT_EQ(box.standardButton(box.clickedButton()), QMessageBox::Save);
    ASSERT_EQ(mRequests.size(), 1u);
    EXPECT_EQ(mRequests.front().informativeText, QStringLiteral("Would you like to update the Warm style?"));
    EXPECT_EQ(mRequests.front().defaultButton, QMessageBox::Save);
    EXPECT_EQ(mRequests.front().defaultButtonText, QStringLiteral("Update"));
}

TEST_F(HalvexMessageBoxTest, AskReturnsTheIndexOfTheChosenTextAndTheCheckBoxState)
{
    const QStringList texts = {QStringLiteral("Analyze"), QStringLiteral("Cancel"), QStringLiteral("Preferences")};
    const struct {
        const char* name;
        Box::Answer answer;
        int expectedIndex;
        bool expectedChecked;
    } cases[] = {
        {"first", Box::Answer::withText(QStringLiteral("Analyze")), 0, false},
        {"last, ticked", Box::Answer::withText(QStringLiteral("Preferences"), true), 2, true},
        {"closed", Box::Answer::closed(), 1, false},
        {"a button the box lacks", Box::Answer::withText(QStringLiteral("Help")), 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row keeps the message caused by "Help" from counting against
        // another row.
        HXLogCapture capture;
        mRequests.clear();
        answerWith(c.answer);
        // Starting from true shows that ask() writes the result: three of the four rows expect
        // false.
        bool dontShow = true;   // the script decides the final state
        // The 0 and 1 are positions in texts. The first makes "Analyze" the default button; the
        // second is returned when the box is closed or the script names a button that is not
        // there.
        EXPECT_EQ(Box::ask(nullptr, Box::Kind::Question, QStringLiteral("Kavora"), QStringLiteral("Analyze Folder"),
                           texts, 0, 1, &dontShow),
                  c.expectedIndex);
        EXPECT_EQ(dontShow, c.expectedChecked);
        ASSERT_EQ(mRequests.size(), 1u);
        EXPECT_EQ(mRequests.front().buttonTexts, texts);
        EXPECT_EQ(mRequests.front().defaultButtonText, QStringLiteral("Analyze"));
        EXPECT_TRUE(mRequests.front().hasDontShowAgain);
        // A script naming a missing button is told so, and the box closes as with Escape.
        EXPECT_EQ(capture.contains(QStringLiteral("names no button")), c.answer.buttonText == QStringLiteral("Help"));
    }
    // Without the out-argument there is no check box.
    mRequests.clear();
    answerWith(Box::Answer::withText(QStringLiteral("Cancel")));
    // The chosen text "Cancel" stands at position 1 in the list, hence the result.
    EXPECT_EQ(Box::ask(nullptr, Box::Kind::Warning, QStringLiteral("T"), QStringLiteral("X"), texts), 1);
    ASSERT_EQ(mRequests.size(), 1u);
    EXPECT_FALSE(mRequests.front().hasDontShowAgain);
}

TEST_F(HalvexMessageBoxTest, WithoutResponderARealModalBoxRuns)
{
    // A leftover responder would answer the box, and no window would appear for the timer to find.
    ASSERT_FALSE(Box::hasResponder());
    // The "user": once the box is up, press its Cancel button.
    std::optional<QString> seenTitle;
    // The static call below blocks this function, so the user's part has to run from a timer
    // inside the box's own event loop.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The first ticks may come before the box is up; the timer then simply tries again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the click, so that no later tick acts on a box that is closing.
        poll.stop();
        // Read now, because the box is gone once the static call returns.
        seenTitle = box->windowTitle();
        box->button(QMessageBox::Cancel)->click();
    });
    poll.start(0);
    // Should the box never be found, fail and close it instead of waiting forever.
    QTimer::singleShot(20000, [&] {
        ADD_FAILURE() << "no modal message box appeared";
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->done(QMessageBox::Cancel);
    });
    const auto answer = Box::warning(nullptr, QStringLiteral("Recover Photo Catalog?"), QStringLiteral("Damaged"),
                                     QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(answer, QMessageBox::Cancel);
    EXPECT_EQ(seenTitle.value_or(QString()), QStringLiteral("Recover Photo Catalog?"));
}

TEST_F(HalvexMessageBoxTest, OpenReturnsAtOnceAndAPendingAnswerLeavesTheBoxOpen)
{
    int finished = 0;
    for (const bool pending : {true, false}) {
        SCOPED_TRACE(pending ? "pending" : "answered");
        // Set directly instead of through answerWith(), as this test needs no record of the
        // requests.
        Box::setResponder([pending](const Box::Request&) {
            return pending ? Box::Answer::pending() : Box::Answer(QMessageBox::Ok);
        });
        Box box(QMessageBox::Warning, QStringLiteral("Kavora"), QStringLiteral("Waiting"), QMessageBox::Ok);
        QObject::connect(&box, &QDialog::finished, [&] { ++finished; });
        // Reset on each pass, so the count belongs to this box alone.
        finished = 0;
        box.open();
        // A pending answer leaves the box visible with no finished signal. With an OK answer it
        // has already closed when open() returns, and finished was emitted once.
        EXPECT_EQ(box.isVisible(), pending);
        EXPECT_EQ(finished, pending ? 0 : 1);
        if (pending) {
            // The program closes it when what it waits for has come.
            box.done(QMessageBox::Ok);
            EXPECT_FALSE(box.isVisible());
            EXPECT_EQ(finished, 1);
        } else {
            EXPECT_EQ(box.clickedButton(), box.button(QMessageBox::Ok));
        }
        // exec() takes a pending answer as the box closed.
        if (pending) {
            // A pending answer cannot keep exec() waiting. The box counts as closed, and its only
            // button, OK, is also its escape button.
            EXPECT_EQ(box.exec(), QMessageBox::Ok);
        }
    }
}
