#pragma once

// Shared by the tests of the cull controller and of the Cull tab: the cull fixture's stand-in
// host, link and database, with a background task manager and a cull controller installed in the
// application controller (database, data folder, target photo), a recorder of the controller's
// signals, and folders of real photographs.

#include "Common/App/Cull/KVCullCtrlr.h"
#include "Common/App/KVCtrlr.h"
#include "Common/App/Support/KVSettings.h"

#include "HXQtCore/Jobs/HXBackgroundTaskMgr.h"

#include "Support/KVCullTestSupport.h"
#include "Support/KVTestImages.h"

#include <QFile>
#include <QWidget>

#include <vector>

namespace KVCullTest {

// Photographs of the cull tests: two pairs of near-identical frames and three unlike photos.
inline const QStringList kPairedPhotos = {"basketball1.png", "basketball2.png", "rubberwhale1.png", "rubberwhale2.png"};
inline const QStringList kSinglePhotos = {"baboon.jpg", "fruits.jpg", "building.jpg"};

// What the controller announced, in order.
struct CullSignals {
    explicit CullSignals(KVCullCtrlr& inCtrlr)
    {
        QObject::connect(&inCtrlr, &KVCullCtrlr::cullAnalyzeStart, &context, [this] { ++starts; });
        QObject::connect(&inCtrlr, &KVCullCtrlr::cullAnalyzeComplete, &context,
                         [this](bool inUser) { completes.push_back(inUser); });
        QObject::connect(&inCtrlr, &KVCullCtrlr::cullAnalysisDidChange, &context,
                         [this](bool inFinal) { changes.push_back(inFinal); });
        QObject::connect(&inCtrlr, &KVCullCtrlr::didLoadDuplicateGroup, &context, [this] { ++groups; });
        QObject::connect(&inCtrlr, &KVCullCtrlr::newFaces, &context,
                         [this](std::vector<QImage> inFaces) { faces.push_back(inFaces); });
    }
    QObject context;
    int starts = 0;
    std::vector<bool> completes;
    std::vector<bool> changes;
    int groups = 0;
    std::vector<std::vector<QImage>> faces;
};

class CullCtrlrFixture : public CullFixture {
protected:
    void SetUp() override
    {
        CullFixture::SetUp();
        KVSettings::sharedInstance()->mSettings->clear();
        ASSERT_EQ(mTaskMgr.setThreads(3), kHXStatusOK);
        ASSERT_EQ(mTaskMgr.initialize(), kHXStatusOK);
        ASSERT_EQ(mCtrlr.initialize(&mTaskMgr), kHXStatusOK);
        gKVCtrlr.mDatabase = mDatabase.get();
        gKVCtrlr.mDataFolder = HXQtPath(KVTest::makeTempDir(QStringLiteral("datafolder")));
        gKVCtrlr.mTargetPhotoID.clear();
        gKVCtrlr.mCullCtrlr = &mCtrlr;
    }
    void TearDown() override
    {
        mCtrlr.shutdown();
        mTaskMgr.shutdown();
        gKVCtrlr.mCullCtrlr = nullptr;
        gKVCtrlr.mDatabase = nullptr;
        gKVCtrlr.mDataFolder = HXQtPath();
        gKVCtrlr.mTargetPhotoID.clear();
        CullFixture::TearDown();
    }

    // Copies the photographs into a folder of the catalog (before the host starts); false when
    // one is missing (the test skips).
    bool copyPhotos(const QString& inFolder, const QStringList& inNames)
    {
        const QDir images(KVTest::imagesDir());
        QDir().mkpath(folder(inFolder));
        for (const QString& name : inNames) {
            if (!images.exists(name) || !QFile::copy(images.filePath(name), folder(inFolder + "/" + name)))
                return false;
        }
        return true;
    }

    KVActiveSource folderSource(const QString& inFolder) const
    {
        KVActiveSource source;
        source.source_type = KVActiveSource::kFolderType;
        source.source_name = inFolder;
        source.source_path = HXQtPath(folder(inFolder));
        return source;
    }
    static KVActiveSource collectionSource()
    {
        KVActiveSource source;
        source.source_type = QStringLiteral("LrCollection");
        source.source_name = QStringLiteral("Picks");
        return source;
    }

    // The controller's jobs of a class, cancelled ones too.
    template <class Job>
    std::vector<Job*> jobs() const
    {
        std::vector<Job*> found;
        for (const HXRef<KVCullJob>& job : mCtrlr.mJobs) {
            if (auto* typed = dynamic_cast<Job*>(job.get()))
                found.push_back(typed);
        }
        return found;
    }
    bool waitForJobsToEnd(int inTimeoutMs = 60000)
    {
        return KVLinkTest::waitUntil([this] { return mCtrlr.mJobs.isEmpty(); }, inTimeoutMs);
    }
    // Waits until an Analyze has ended: its jobs are gone and the pane (the Cull tab's, which
    // Analyze disables) takes input again.
    bool waitForAnalyzeToEnd(const QWidget& inPane, int inTimeoutMs = 60000)
    {
        return KVLinkTest::waitUntil([this, &inPane] { return inPane.isEnabled() && mCtrlr.mJobs.isEmpty(); },
                                     inTimeoutMs);
    }
    // The stored analysis of a folder of the catalog, null when none is stored.
    HXRef<KVCullAnalysis> storedAnalysis(const QString& inFolder)
    {
        QJsonDocument document;
        const KVDatabase::LookupResult found =
            mDatabase->readJson(KVDatabase::cullAnalysisKey(folder(inFolder)), document);
        if (found.first != kHXStatusOK || !found.second)
            return {};
        auto analysis = HXRef<KVCullAnalysis>::make();
        analysis->fromJson(document);
        return analysis;
    }

    HXBackgroundTaskMgr mTaskMgr;
    KVCullCtrlr mCtrlr;
    CullSignals mSignals{mCtrlr};
};

} // namespace KVCullTest
