/*
 * Runs the error dialog and the quit event without a user. A scripted responder takes the place of
 * each message box, answers OK and keeps the request, so the test can read what show() asked for.
 * The quit event is posted and then delivered by hand, with a filter on the application object
 * counting it.
 */
#include "HXWidgets/HalvexErrorDialog.h"
#include "HXWidgets/HalvexMessageBox.h"
#include "HXWidgets/HXQuitEvent.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <vector>

TEST(HalvexErrorDialogTest, ShowsOneOkBoxOfTheChosenKindBeforeReturning)
{
    std::vector<HalvexMessageBox::Request> asked;
    HalvexMessageBox::setResponder([&](const HalvexMessageBox::Request& inRequest) {
        asked.push_back(inRequest);
        return HalvexMessageBox::Answer(QMessageBox::Ok);
    });
    HalvexErrorDialog::show("This name is not valid. Please enter another name.", kHalvexErrorDialogError, nullptr);
    HalvexErrorDialog::show("Careful", kHalvexErrorDialogWarning, nullptr);
    // The responder is static and its lambda refers to the local vector, so it must be cleared
    // before the test returns.
    HalvexMessageBox::setResponder({});

    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].kind, HalvexMessageBox::Kind::Critical);
    EXPECT_EQ(asked[0].text, "This name is not valid. Please enter another name.");
    EXPECT_EQ(asked[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(asked[1].kind, HalvexMessageBox::Kind::Warning);
}

TEST(HalvexErrorDialogTest, QuitEventHasItsOwnRegisteredType)
{
    EXPECT_GE(int(HXQuitEvent::kEventType), int(QEvent::User));
    EXPECT_EQ(HXQuitEvent().type(), HXQuitEvent::kEventType);
    struct Catcher : QObject {
        bool eventFilter(QObject*, QEvent* inEvent) override
        {
            // The filter sees other events too, so only this type counts.
            seen += inEvent->type() == HXQuitEvent::kEventType ? 1 : 0;
            // False lets the event travel on to its receiver.
            return false;
        }
        int seen = 0;
    } catcher;
    qApp->installEventFilter(&catcher);
    HXQuitEvent::post();
    QCoreApplication::sendPostedEvents(qApp, HXQuitEvent::kEventType);
    qApp->removeEventFilter(&catcher);
    EXPECT_EQ(catcher.seen, 1);
}
