#pragma once

#include <QMenuBar>

// The main window's menu bar in the kit's look.
class HalvexMenuBar : public QMenuBar {
    Q_OBJECT
public:
    explicit HalvexMenuBar(QWidget* inParent = nullptr);
};
