#pragma once

#include "KVPrefsView.h"

// The General page: bringing Kavora forward with Lightroom (a setting) and starting Kavora
// with Lightroom (the plug-in's preferences file).
class KVPrefsViewGeneral : public KVPrefsView {
    Q_OBJECT
public:
    KVPrefsViewGeneral();
    ~KVPrefsViewGeneral() override;

    // A plug-in preferences file that cannot be read shows the default (checked) and returns
    // the failure (logged).
    int load() override;
    // Rewrites the plug-in preferences file, except when it could not be read and the user
    // left its box as shown: a choice the user never saw is not replaced by the default.
    int save() override;

private:
    struct Form;
    Form* const mForm;
    bool mPluginPrefsUnread = false;
    bool mStartWithLightroomShown = false;
};
