#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The widget kit's file choosers: QFileDialog's static calls with a scripted responder that
// answers in place of the user (tests), so no modal dialog ever blocks there. GUI thread only.
class HalvexFileDialog {
public:
    enum class Kind { Save, OpenFiles };
    // What a chooser asked, as the responder sees it.
    struct Request {
        Kind kind = Kind::Save;
        QString caption;
        QString proposal;   // the proposed file, or the folder to start in
        QString filter;
        QWidget* parent = nullptr;
    };
    // The chosen files: one for Save (empty: cancelled), any number for OpenFiles.
    using Responder = std::function<QStringList(const Request&)>;

    HalvexFileDialog() = delete;

    // While a responder is set, every chooser asks it instead of the user and shows nothing. An
    // empty function restores the real dialogs.
    static void setResponder(Responder inResponder);

    // The chosen file, empty when the user cancelled.
    static QString getSaveFileName(QWidget* inParent, const QString& inCaption, const QString& inProposal,
                                   const QString& inFilter);
    // The chosen files in the dialog's order, none when the user cancelled.
    static QStringList getOpenFileNames(QWidget* inParent, const QString& inCaption, const QString& inFolder,
                                        const QString& inFilter);
};
