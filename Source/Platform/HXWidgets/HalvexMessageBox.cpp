/*
 * Runs message boxes that are either shown on screen or answered by a responder function. exec()
 * and open() first look for a responder; if there is one, request() describes the box to it and
 * applyAnswer() clicks the button its answer names, so the box finishes as it would for a user.
 * The static helpers build a box, run it through exec() and turn the clicked button into a return
 * value. The responder is shared by all boxes, while texts, buttons and check box belong to each
 * one.
 */
#include "HalvexMessageBox.h"

#include "HalvexResponderSlot.h"

#include "HXCore/HXLog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>

namespace {

HalvexResponderSlot<HalvexMessageBox::Responder> sResponder;

// NoIcon and Plain stand for each other here and in iconOfKind, so a kind passed to ask() comes
// back unchanged in the request.
HalvexMessageBox::Kind kindOfIcon(QMessageBox::Icon inIcon)
{
    switch (inIcon) {
    case QMessageBox::Information: return HalvexMessageBox::Kind::Information;
    case QMessageBox::Question: return HalvexMessageBox::Kind::Question;
    case QMessageBox::Warning: return HalvexMessageBox::Kind::Warning;
    case QMessageBox::Critical: return HalvexMessageBox::Kind::Critical;
    case QMessageBox::NoIcon: break;
    }
    return HalvexMessageBox::Kind::Plain;
}

QMessageBox::Icon iconOfKind(HalvexMessageBox::Kind inKind)
{
    switch (inKind) {
    case HalvexMessageBox::Kind::Information: return QMessageBox::Information;
    case HalvexMessageBox::Kind::Question: return QMessageBox::Question;
    case HalvexMessageBox::Kind::Warning: return QMessageBox::Warning;
    case HalvexMessageBox::Kind::Critical: return QMessageBox::Critical;
    case HalvexMessageBox::Kind::Plain: break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

// Leaves button at its default, since buttonForAnswer looks at the text only while button is
// NoButton.
HalvexMessageBox::Answer HalvexMessageBox::Answer::withText(const QString& inText, bool inDontShowAgain)
{
    Answer answer;
    answer.buttonText = inText;
    answer.dontShowAgain = inDontShowAgain;
    return answer;
}

void HalvexMessageBox::setResponder(Responder inResponder)
{
    sResponder.set(std::move(inResponder));
}

bool HalvexMessageBox::hasResponder()
{
    return static_cast<bool>(sResponder.get());
}

HalvexMessageBox::HalvexMessageBox(QWidget* inParent) : QMessageBox(inParent) {}

HalvexMessageBox::HalvexMessageBox(const QString& inTitle, const QString& inText, StandardButtons inButtons,
                                   QWidget* inParent, bool inShowDontShowAgain)
    : QMessageBox(NoIcon, inTitle, inText, inButtons, inParent)
{
    setDontShowAgainVisible(inShowDontShowAgain);
}

HalvexMessageBox::HalvexMessageBox(const QString& inTitle, const QString& inText, const QString& inInformativeText,
                                   StandardButtons inButtons, QWidget* inParent, bool inShowDontShowAgain)
    : QMessageBox(NoIcon, inTitle, inText, inButtons, inParent)
{
    setInformativeText(inInformativeText);
    setDontShowAgainVisible(inShowDontShowAgain);
}

HalvexMessageBox::HalvexMessageBox(Icon inIcon, const QString& inTitle, const QString& inText,
                                   StandardButtons inButtons, QWidget* inParent, bool inShowDontShowAgain)
    : QMessageBox(inIcon, inTitle, inText, inButtons, inParent)
{
    setDontShowAgainVisible(inShowDontShowAgain);
}

HalvexMessageBox::~HalvexMessageBox() = default;

void HalvexMessageBox::setDontShowAgainVisible(bool inVisible)
{
    // Asking for the state the box already has changes nothing, so an existing check box keeps its
    // tick.
    if (inVisible == (checkBox() != nullptr))
        return;
    // The box takes ownership of the check box, and deletes the old one when it is replaced.
    setCheckBox(inVisible ? new QCheckBox(tr("Don't show this again"), this) : nullptr);
}

bool HalvexMessageBox::isDontShowMeThisAgainChecked() const
{
    // A box without the check box counts as unchecked, so callers need no test of their own.
    return checkBox() && checkBox()->isChecked();
}

HalvexMessageBox::Request HalvexMessageBox::request() const
{
    Request req;
    req.kind = kindOfIcon(icon());
    req.title = windowTitle();
    req.text = text();
    req.informativeText = informativeText();
    req.buttons = standardButtons();
    // Custom buttons have no StandardButton value, so this list is how a responder learns of them
    // and the text is how it names them.
    for (QAbstractButton* b : buttons())
        req.buttonTexts << b->text();
    if (QPushButton* def = defaultButton()) {
        // For a custom default button this yields NoButton, and only the text identifies it.
        req.defaultButton = standardButton(def);
        req.defaultButtonText = def->text();
    }
    req.hasDontShowAgain = checkBox() != nullptr;
    req.parent = parentWidget();
    return req;
}

QAbstractButton* HalvexMessageBox::buttonForAnswer(const Answer& inAnswer) const
{
    // A standard button takes precedence: when the answer has one, its text isn't tried, even if
    // the box lacks that button. Otherwise texts must match exactly, including any & for a
    // mnemonic, and the first of two equal texts wins.
    if (inAnswer.button != NoButton)
        return button(inAnswer.button);
    for (QAbstractButton* b : buttons())
        if (b->text() == inAnswer.buttonText)
            return b;
    return nullptr;
}

QAbstractButton* HalvexMessageBox::closingButton() const
{
    // The same choice the real box makes for Escape and its close box.
    if (QAbstractButton* esc = escapeButton())
        return esc;
    if (QAbstractButton* cancel = button(Cancel))
        return cancel;
    const QList<QAbstractButton*> all = buttons();
    if (all.size() == 1)
        return all.first();
    // A role decides only when exactly one button has it. With Yes and No, none has RejectRole and
    // one has NoRole, so No is chosen; with two reject buttons the search moves on to NoRole.
    for (ButtonRole role : {RejectRole, NoRole}) {
        QAbstractButton* found = nullptr;
        int count = 0;
        for (QAbstractButton* b : all)
            if (buttonRole(b) == role) {
                found = b;
                ++count;
            }
        if (count == 1)
            return found;
    }
    return nullptr;
}

int HalvexMessageBox::applyAnswer(const Answer& inAnswer)
{
    // Set before the click, because the click finishes the box and slots it runs may read the
    // check box.
    if (checkBox())
        checkBox()->setChecked(inAnswer.dontShowAgain);
    // An answer with neither button nor text means closing the box, so it isn't logged as a
    // mistake.
    const bool named = inAnswer.button != NoButton || !inAnswer.buttonText.isEmpty();
    QAbstractButton* chosen = named ? buttonForAnswer(inAnswer) : closingButton();
    if (named && !chosen) {
        // A script that names a button the box lacks has a wrong idea of the box.
        HXLog(HXLogLevel::Warning, QStringLiteral("HalvexMessageBox \"%1\": scripted answer names no button of the box")
                                       .arg(windowTitle()));
        chosen = closingButton();
    }
    // Reached when the box has no clear closing button, such as two ActionRole buttons and no
    // escape button. Nothing is clicked then, so finished() isn't emitted.
    if (!chosen)
        return -1;
    // Clicking runs the box's own handling: clickedButton(), the result and finished() end up
    // exactly as after a real click.
    chosen->click();
    return result();
}

int HalvexMessageBox::exec()
{
    // The local copy stays valid while it runs, even if the responder calls setResponder and
    // replaces itself.
    const Responder responder = sResponder.get();
    if (responder)
        return applyAnswer(responder(request()));
    return QMessageBox::exec();
}

void HalvexMessageBox::open()
{
    const Responder responder = sResponder.get();
    if (!responder) {
        QMessageBox::open();
        return;
    }
    const Answer answer = responder(request());
    // A pending answer has the box shown after all, as if there were no responder.
    if (answer.isPending) {
        QMessageBox::open();
        return;
    }
    // The click happens before open() returns, so whoever wants finished() must connect to it
    // before calling open().
    applyAnswer(answer);
}

QMessageBox::StandardButton HalvexMessageBox::showStandard(Icon inIcon, QWidget* inParent, const QString& inTitle,
                                                            const QString& inText, StandardButtons inButtons,
                                                            StandardButton inDefaultButton)
{
    HalvexMessageBox box(inIcon, inTitle, inText, inButtons, inParent);
    // A default that isn't among inButtons is ignored, and the choice is left to Qt.
    if (inDefaultButton != NoButton && box.button(inDefaultButton))
        box.setDefaultButton(inDefaultButton);
    // applyAnswer gives -1 when it clicked nothing, which leaves no clicked button to translate.
    // Cancel is returned then, even if inButtons doesn't contain it.
    if (box.exec() == -1)
        return Cancel;
    return box.standardButton(box.clickedButton());
}

QMessageBox::StandardButton HalvexMessageBox::warning(QWidget* inParent, const QString& inTitle, const QString& inText,
                                                       StandardButtons inButtons, StandardButton inDefaultButton)
{
    return showStandard(Warning, inParent, inTitle, inText, inButtons, inDefaultButton);
}

QMessageBox::StandardButton HalvexMessageBox::question(QWidget* inParent, const QString& inTitle, const QString& inText,
                                                        StandardButtons inButtons, StandardButton inDefaultButton)
{
    return showStandard(Question, inParent, inTitle, inText, inButtons, inDefaultButton);
}

QMessageBox::StandardButton HalvexMessageBox::information(QWidget* inParent, const QString& inTitle,
                                                           const QString& inText, StandardButtons inButtons,
                                                           StandardButton inDefaultButton)
{
    return showStandard(Information, inParent, inTitle, inText, inButtons, inDefaultButton);
}

QMessageBox::StandardButton HalvexMessageBox::critical(QWidget* inParent, const QString& inTitle, const QString& inText,
                                                        StandardButtons inButtons, StandardButton inDefaultButton)
{
    return showStandard(Critical, inParent, inTitle, inText, inButtons, inDefaultButton);
}

int HalvexMessageBox::ask(QWidget* inParent, Kind inKind, const QString& inTitle, const QString& inText,
                          const QStringList& inButtonTexts, int inDefaultIndex, int inEscapeIndex,
                          bool* ioDontShowAgain)
{
    // A non-null ioDontShowAgain is what adds the check box, so checkBox() can be used without a
    // test just below. Its value is both the initial tick and, after exec(), the result.
    HalvexMessageBox box(iconOfKind(inKind), inTitle, inText, NoButton, inParent, ioDontShowAgain != nullptr);
    if (ioDontShowAgain)
        box.checkBox()->setChecked(*ioDontShowAgain);
    QList<QPushButton*> added;
    // One role for all keeps the buttons in the caller's order on every platform layout.
    for (const QString& text : inButtonTexts)
        added << box.addButton(text, ActionRole);
    // An index outside the list, such as -1, sets no default; the escape index is treated the same
    // way.
    if (inDefaultIndex >= 0 && inDefaultIndex < added.size())
        box.setDefaultButton(added[inDefaultIndex]);
    if (inEscapeIndex >= 0 && inEscapeIndex < added.size())
        box.setEscapeButton(added[inEscapeIndex]);
    box.exec();
    if (ioDontShowAgain)
        *ioDontShowAgain = box.isDontShowMeThisAgainChecked();
    // When no added button was clicked, indexOf gives -1 and a valid inEscapeIndex takes its
    // place: with three buttons and inEscapeIndex 2 the caller gets 2. Without a valid one the
    // caller gets -1 and has to handle it. An empty list of texts also ends in -1, since an OK
    // button that Qt adds on showing isn't in the list.
    const int index = added.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    if (index < 0 && inEscapeIndex >= 0 && inEscapeIndex < added.size())
        return inEscapeIndex;
    return index;
}
