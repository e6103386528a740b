#pragma once

// The main window as the tests of its tabs and menus build it: the Develop tab's services, the
// three feature controllers and a link not connected to any host, installed in the application
// controller while held, and the window itself once made. Everything is taken out of the
// application controller again when the holder goes, also when a test ends early.

#include "Common/App/Cull/KVCullCtrlr.h"
#include "Common/App/Develop/AutoDevelop/KVAutoDevelopCtrlr.h"
#include "Common/App/Develop/Looks/KVLookCtrlr.h"
#include "Common/App/KVCtrlr.h"
#include "Common/App/MainWindow/KVMainWindow.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"

#include "Support/KVDevelopTabTestSupport.h"

#include <memory>

namespace KVTest {

class MainWindowHolder {
public:
    MainWindowHolder()
    {
        gKVCtrlr.mCullCtrlr = &mCull;
        gKVCtrlr.mAutoDevelopCtrlr = &mDevelop;
        gKVCtrlr.mLookCtrlr = &mLooks;
        gKVCtrlr.mPluginAPI = &mUnconnectedLink;
    }
    ~MainWindowHolder()
    {
        mWindow.reset();
        gKVCtrlr.mMainWindow = nullptr;
        gKVCtrlr.mPluginAPI = nullptr;
        gKVCtrlr.mCullCtrlr = nullptr;
        gKVCtrlr.mAutoDevelopCtrlr = nullptr;
        gKVCtrlr.mLookCtrlr = nullptr;
    }
    MainWindowHolder(const MainWindowHolder&) = delete;
    MainWindowHolder& operator=(const MainWindowHolder&) = delete;

    // The Develop tab services' start-up status (0 when they started).
    int servicesStatus() const { return mDevelopServices.status(); }

    // Makes the main window, installs it in the application controller and initializes it; gives
    // the initialization's status.
    int makeWindow()
    {
        mWindow = std::make_unique<KVMainWindow>();
        gKVCtrlr.mMainWindow = mWindow.get();
        return mWindow->initialize();
    }
    KVMainWindow& window() const { return *mWindow; }

    DevelopTabServices mDevelopServices;
    KVPluginAPI mUnconnectedLink;
    KVCullCtrlr mCull;
    KVAutoDevelopCtrlr mDevelop;
    KVLookCtrlr mLooks;

private:
    std::unique_ptr<KVMainWindow> mWindow;
};

} // namespace KVTest
