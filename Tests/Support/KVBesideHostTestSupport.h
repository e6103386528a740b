#pragma once

// The real start-up beside the stand-in host in process, for the end-to-end tests of the tabs:
// a catalog folder of the test's own, the host started in one of its modules, Kavora started
// and its connection sequence run. Tear-down shuts Kavora down and stops the host.

#include "Common/App/KVCtrlr.h"
#include "Common/App/MainWindow/KVMainWindow.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVLightRoomPresetMgr.h"

#include "HXWidgets/HalvexDialog.h"

#include "FakeLightroom.h"
#include "Support/KVLinkTestSupport.h"
#include "Support/KVStartupTestSupport.h"
#include "Support/KVTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace KVTest {

class BesideHostFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        KVLightRoomPresetMgr::shared().presets().clear();
        QFile::remove(KVCtrlr::portsFilePath().path());
        mOptions.catalogDir = makeTempDir(QStringLiteral("catalog"));
    }
    void TearDown() override
    {
        HalvexDialog::setResponder({});
        gKVCtrlr.shutdown();
        mHost.reset();
        QFile::remove(KVCtrlr::portsFilePath().path());
    }

    // Starts the host in inModule ("develop" or "library") on mOptions and Kavora beside it,
    // and waits until Kavora's connection sequence has run.
    void startBesideHost(const QString& inModule, int inTimeoutMs = 15000)
    {
        mHost = std::make_unique<fakelr::FakeLightroom>(mOptions);
        mHost->setModuleName(inModule);
        ASSERT_TRUE(mHost->start()) << mHost->errorString().toStdString();
        ASSERT_EQ(gKVCtrlr.startup(), kHXStatusOK);
        bool sequenceDone = false;
        QObject::connect(gKVCtrlr.mPluginAPI, &KVPluginAPI::connectionComplete, gKVCtrlr.mPluginAPI,
                         [&] { sequenceDone = true; });
        ASSERT_TRUE(KVLinkTest::waitUntil([&] { return sequenceDone; }, inTimeoutMs));
    }
    KVMainWindow* mainWindow() const { return qobject_cast<KVMainWindow*>(gKVCtrlr.mMainWindow); }

    fakelr::FakeLightroom::Options mOptions;
    std::unique_ptr<fakelr::FakeLightroom> mHost;
    StartupEnvironment mStartup;
};

} // namespace KVTest
