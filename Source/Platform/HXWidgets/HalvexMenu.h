#pragma once

#include <QMenu>

// A QMenu in the kit's look.
class HalvexMenu : public QMenu {
    Q_OBJECT
public:
    explicit HalvexMenu(QWidget* inParent = nullptr);
    explicit HalvexMenu(const QString& inTitle, QWidget* inParent = nullptr);
};
