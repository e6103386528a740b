#pragma once

#include <QWidget>

// Base of the main window's tab views. Views are built without arguments before the feature
// controllers exist; the main window calls initialize once per view after they do, and
// recognises a tab's page as a view by qobject_cast<KVView*>.
class KVView : public QWidget {
    Q_OBJECT
public:
    explicit KVView(QWidget* inParent = nullptr);
    ~KVView() override;

    // Wires the view to the feature controllers; a non-zero status stops start-up.
    virtual int initialize() = 0;
    // Lets Lightroom follow this view; nothing by default.
    virtual int activateModule();
};
