#pragma once

// Base of the tests that drive the shared modal progress manager: its show delay is restored and
// every connection a test made to it is cut after each test.

#include "HXWidgets/HalvexProgressMgr.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace KVTest {

class ProgressMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mMgr = HalvexProgressMgr::sharedInstance();
        mSavedDelay = mMgr->showDelay();
    }
    void TearDown() override
    {
        mMgr->setShowDelay(mSavedDelay);
        QObject::disconnect(mMgr, nullptr, nullptr, nullptr);
        // Leftover queued refreshes and ends are harmless, but keep each test's events its own.
        QCoreApplication::processEvents();
    }

    HalvexProgressMgr* mMgr = nullptr;
    int mSavedDelay = 0;
};

} // namespace KVTest
