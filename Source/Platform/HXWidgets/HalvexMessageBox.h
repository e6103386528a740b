#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

// The widget kit's message box: a QMessageBox with an optional "don't show this again" check
// box, the kit's static warning/question/information/critical calls, and a scripted responder
// that answers in place of the user (tests), so no modal dialog ever blocks there.
//
// GUI thread only, like any widget.
class HalvexMessageBox : public QMessageBox {
    Q_OBJECT
public:
    enum class Kind { Plain, Information, Question, Warning, Critical };

    // What a box asked, as the responder sees it.
    struct Request {
        Kind kind = Kind::Plain;
        QString title;
        QString text;
        QString informativeText;
        StandardButtons buttons = NoButton;       // the standard buttons among the box's buttons
        QStringList buttonTexts;                  // every button's text, standard or custom, by role
        StandardButton defaultButton = NoButton;  // NoButton also when the default is a custom button
        QString defaultButtonText;                // empty without a default button
        bool hasDontShowAgain = false;
        QWidget* parent = nullptr;
    };

    // The responder's choice. Name a standard button, or a button by its text (custom buttons);
    // naming neither closes the box, which chooses the button that Escape would (as with the
    // real box: Cancel, a sole button, a sole reject button), or none. A pending answer is no
    // answer yet: a box shown with open() stays open (the program closes it); exec() treats it
    // as closed.
    struct Answer {
        Answer() = default;
        Answer(StandardButton inButton, bool inDontShowAgain = false)   // implicit: `return Ok;`
            : button(inButton), dontShowAgain(inDontShowAgain) {}
        static Answer withText(const QString& inText, bool inDontShowAgain = false);
        static Answer closed() { return Answer(); }
        static Answer pending()
        {
            Answer answer;
            answer.isPending = true;
            return answer;
        }

        StandardButton button = NoButton;
        QString buttonText;
        bool dontShowAgain = false;   // the state the check box is left in, when the box has one
        bool isPending = false;
    };
    using Responder = std::function<Answer(const Request&)>;

    // While a responder is set, every box (static calls and exec alike) asks it instead of the
    // user and shows nothing. An empty function restores the real dialogs.
    static void setResponder(Responder inResponder);
    static bool hasResponder();

    explicit HalvexMessageBox(QWidget* inParent = nullptr);
    HalvexMessageBox(const QString& inTitle, const QString& inText, StandardButtons inButtons = NoButton,
                     QWidget* inParent = nullptr, bool inShowDontShowAgain = false);
    HalvexMessageBox(const QString& inTitle, const QString& inText, const QString& inInformativeText,
                     StandardButtons inButtons = NoButton, QWidget* inParent = nullptr,
                     bool inShowDontShowAgain = false);
    HalvexMessageBox(Icon inIcon, const QString& inTitle, const QString& inText, StandardButtons inButtons,
                     QWidget* inParent = nullptr, bool inShowDontShowAgain = false);
    ~HalvexMessageBox() override;

    // Adds or removes the "don't show this again" check box.
    void setDontShowAgainVisible(bool inVisible);
    bool isDontShowMeThisAgainChecked() const;

    // Request of this box as it stands now.
    Request request() const;

    // Modal. With a responder, its answer is applied to the box (clickedButton and the check
    // box read as if the user had chosen) and the result returned without showing anything.
    int exec() override;
    // Window-modal and returning at once; finished() reports the choice. With a responder, an
    // answer is applied at once; a pending one leaves the box open.
    void open() override;

    // The kit's one-call boxes: return the chosen standard button (Escape gives the escape
    // button, as QMessageBox does). Default button NoButton: the box picks its own.
    static StandardButton warning(QWidget* inParent, const QString& inTitle, const QString& inText,
                                  StandardButtons inButtons = Ok, StandardButton inDefaultButton = NoButton);
    static StandardButton question(QWidget* inParent, const QString& inTitle, const QString& inText,
                                   StandardButtons inButtons = StandardButtons(Yes | No),
                                   StandardButton inDefaultButton = NoButton);
    static StandardButton information(QWidget* inParent, const QString& inTitle, const QString& inText,
                                      StandardButtons inButtons = Ok, StandardButton inDefaultButton = NoButton);
    static StandardButton critical(QWidget* inParent, const QString& inTitle, const QString& inText,
                                   StandardButtons inButtons = Ok, StandardButton inDefaultButton = NoButton);

    // A box with buttons labelled inButtonTexts, left to right. Returns the index of the chosen
    // text; closing the box chooses inEscapeIndex (-1: the box cannot be closed without a
    // choice). With ioDontShowAgain, the box carries the check box, starting in *ioDontShowAgain
    // and reporting its final state there.
    static int ask(QWidget* inParent, Kind inKind, const QString& inTitle, const QString& inText,
                   const QStringList& inButtonTexts, int inDefaultIndex = -1, int inEscapeIndex = -1,
                   bool* ioDontShowAgain = nullptr);

private:
    // Applies a responder's answer as a click; -1 when it chooses no button.
    int applyAnswer(const Answer& inAnswer);
    static StandardButton showStandard(Icon inIcon, QWidget* inParent, const QString& inTitle,
                                       const QString& inText, StandardButtons inButtons,
                                       StandardButton inDefaultButton);
    QAbstractButton* buttonForAnswer(const Answer& inAnswer) const;
    QAbstractButton* closingButton() const;
};
