#pragma once

#include <QWidget>

class HalvexLabel;
class HalvexPopupMenuButton;
class QAction;
class QMenu;

// A caption and a popup menu button on one row ("Aspect Ratio  [Free Form v]").
class HalvexLabeledPopupMenuButton : public QWidget {
    Q_OBJECT
public:
    explicit HalvexLabeledPopupMenuButton(QWidget* inParent = nullptr);

    void setLabelText(const QString& inText);
    QString labelText() const;
    void setText(const QString& inText);
    QString text() const;
    // Borrowed; the caller keeps the menu alive.
    void setMenu(QMenu* inMenu);
    QMenu* menu() const;

    HalvexLabel* label() const { return mLabel; }
    HalvexPopupMenuButton* button() const { return mButton; }

signals:
    // An action of the menu was chosen.
    void triggered(QAction* inAction);

private:
    HalvexLabel* mLabel;
    HalvexPopupMenuButton* mButton;
};
