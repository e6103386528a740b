/*
 * Runs the component manager's install path on a temporary folder: a downloaded payload is
 * accepted only if its SHA-256 matches and its name is a plain file name, then it is written to
 * the cache folder and the handler for its type is told. The manager is a shared instance, so the
 * fixture initializes it before each test and shuts it down afterwards. The handler records the
 * installed paths, which lets a test see that a refused payload never reached it.
 */
#include "HXQtCore/Components/HXComponentMgr.h"

#include "Support/KVTestSupport.h"

#include "HXCore/HXStatus.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class HXComponentMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new folder per test, so no database or cached file is carried over.
        mFolder = HXQtPath(KVTest::makeTempDir());
        HXComponentMgrConfig config;
        config.mProduct = HXProductGetProduct(kHXProductKavora, 0);
        config.mDatabaseFile = mFolder.child("ComponentManager.db");
        config.mCacheFolder = mFolder.child("ComponentManager.cache");
        ASSERT_EQ(mgr()->initialize(config), kHXStatusOK);
        mgr()->installDoneHandler(HXComponentMgr::kAssetTypePresetPack,
                                  [this](const HXComponentAsset&, const HXQtPath& inPath, int inInstalled) {
                                      mInstalled.append(inPath.path());
                                      EXPECT_NE(inInstalled, 0);
                                  });
    }
    void TearDown() override { mgr()->shutdown(); }
    static HXComponentMgr* mgr() { return HXComponentMgr::sharedInstance(); }

    HXQtPath mFolder;
    QStringList mInstalled;
};

} // namespace

TEST_F(HXComponentMgrTest, OnlyAVerifiedPayloadIsInstalled)
{
    const QByteArray payload = "{\"uuid\": \"P\"}";
    const QByteArray good = QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex();
    HXComponentAsset asset{HXComponentMgr::kAssetTypePresetPack, QStringLiteral("pack")};
    HXQtPath installed;

    struct Case {
        const char* what;
        const char* fileName;
        QByteArray payload;
        QByteArray hash;
    };
    // Each row breaks one thing only. The two bad names come with the right hash, so nothing but
    // the name can cause the refusal.
    const Case refused[] = {
        {"wrong hash", "p.halvexpreset", payload, QByteArray(64, '0')},
        {"no hash", "p.halvexpreset", payload, QByteArray()},
        {"tampered payload", "p.halvexpreset", payload + " ", good},
        {"folder in name", "../p.halvexpreset", payload, good},
        {"dot-dot", "..", payload, good},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mgr()->installDownloadedAsset(asset, QString::fromLatin1(c.fileName), c.payload, c.hash, installed),
                  kHXStatusBadInput);
        EXPECT_TRUE(installed.isEmpty());
    }
    EXPECT_TRUE(mInstalled.isEmpty());
    // From the cache folder, "../p.halvexpreset" would land here, one level up.
    EXPECT_FALSE(QFile::exists(mFolder.child("p.halvexpreset").path()));

    // An upper-case digest is accepted too, as hex digits mean the same in either case.
    ASSERT_EQ(mgr()->installDownloadedAsset(asset, "p.halvexpreset", payload, good.toUpper(), installed), kHXStatusOK);
    EXPECT_EQ(installed, mFolder.child("ComponentManager.cache").child("p.halvexpreset"));
    // The handler ran exactly once, with the path the call returned.
    EXPECT_EQ(mInstalled, QStringList{installed.path()});
    QFile file(installed.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), payload);
}

TEST_F(HXComponentMgrTest, NothingIsPendingOnThisPlatform)
{
    EXPECT_EQ(mgr()->updateManifest(), kHXStatusOK);
    // Starts as true, so the check below proves that the call wrote false.
    bool restart = true;
    EXPECT_EQ(mgr()->waitOnBlockingUpdates(nullptr, restart), kHXStatusOK);
    EXPECT_FALSE(restart);
    // A configuration with nothing filled in is refused, even while the manager is already
    // running.
    HXComponentMgrConfig incomplete;
    EXPECT_EQ(mgr()->initialize(incomplete), kHXStatusBadInput);
}
