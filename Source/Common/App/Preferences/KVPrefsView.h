#pragma once

#include <QWidget>

// A page of the preferences dialog. The dialog loads every page once when it is built,
// validates every page when the user presses OK, and saves them all only once each has agreed.
class KVPrefsView : public QWidget {
    Q_OBJECT
public:
    explicit KVPrefsView(QWidget* inParent = nullptr);
    ~KVPrefsView() override;

    // Fill the controls from the stored preferences; 0 or the failing status (logged).
    virtual int load() = 0;
    // Store the controls' values; 0 or the failing status (logged).
    virtual int save() = 0;
    // Whether the values may be saved; a page that refuses has told the user why.
    virtual bool validate();
};
