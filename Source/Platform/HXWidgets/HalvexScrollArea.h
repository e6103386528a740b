#pragma once

#include <QScrollArea>

// A frameless vertical scroll area for pane stacks: the content takes the full width and
// scrolls vertically only.
class HalvexScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit HalvexScrollArea(QWidget* inParent = nullptr);
};
