#pragma once

#include "Common/App/KVView.h"

class KVPluginAPI;

// The Test tab of the developer tools, shown only with the ShowDebug setting.
class KVViewTest : public KVView {
    Q_OBJECT
public:
    KVViewTest();
    ~KVViewTest() override;

    // Keeps the application controller's link for the test commands.
    int initialize() override;

    KVPluginAPI* pluginAPI() const { return mPluginAPI; }

private:
    KVPluginAPI* mPluginAPI = nullptr;   // borrowed from the application controller
};
