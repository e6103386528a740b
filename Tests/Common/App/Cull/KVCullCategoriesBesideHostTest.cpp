// The Cull tab's category buttons beside the stand-in host, started as the program runs it
// (announcing each new target photo): a category's photos stay selected in the host, and the
// target photo is the first of them as the host shows the folder.

#include "Common/App/Cull/KVCullAnalysis.h"
#include "Common/App/Cull/KVCullCtrlr.h"
#include "Common/App/Cull/KVFindSimilarResults.h"
#include "Common/App/Cull/KVFindSimilarResultsGroup.h"
#include "Common/App/Cull/KVPaneCulling.h"
#include "Common/App/Cull/KVViewCull.h"
#include "Common/App/KVCtrlr.h"
#include "Common/App/MainWindow/KVMainWindow.h"
#include "Common/App/PluginAPI/KVPhotosResult.h"
#include "Common/App/Support/KVConstants.h"

#include "HXWidgets/HalvexButton.h"
#include "HXWidgets/HalvexTabbedWidget.h"

#include "FakeLightroom.h"
#include "Support/KVBesideHostTestSupport.h"
#include "Support/KVLinkTestSupport.h"
#include "Support/KVTestSupport.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 60000;

class KVCullCategoriesBesideHostTest : public KVTest::BesideHostFixture {
protected:
    void SetUp() override
    {
        BesideHostFixture::SetUp();
        mOptions.startSourceFolder = QStringLiteral("Bursts");
        mOptions.announceTargetChanges = true;
        const QDir catalog(mOptions.catalogDir);
        catalog.mkpath(QStringLiteral("Bursts"));
        for (int i = 1; i <= 10; ++i) {
            QImage frame(64, 48, QImage::Format_RGB32);
            frame.fill(qRgb(20 * i, 120, 255 - 20 * i));
            ASSERT_TRUE(frame.save(catalog.filePath(name(i)), "JPEG", 90));
        }
    }

    static QString name(int inPhoto) { return QStringLiteral("Bursts/frame-%1.jpg").arg(inPhoto, 2, 10, QLatin1Char('0')); }
    QString id(int inPhoto) const { return mHost->photoIdForPath(name(inPhoto)); }
    const KVPaneCulling::Form& culling() const
    {
        auto* view = qobject_cast<KVViewCull*>(mainWindow()->tabbedWidget()->tabWidget(kKVTabCull));
        return view->paneCulling()->form();
    }
    // What the host holds, as the photos' names, the selection sorted.
    QStringList hostSelection() const
    {
        QStringList names;
        for (const QJsonValue& id : mHost->state().value("selected_photo_ids").toArray())
            names.append(mHost->photoRelativePath(id.toString()));
        names.sort();
        return names;
    }
    QString hostTarget() const { return mHost->photoRelativePath(mHost->state().value("target_photo_id").toString()); }
    static QStringList names(const QList<int>& inPhotos)
    {
        QStringList list;
        for (int photo : inPhotos)
            list.append(name(photo));
        return list;
    }

    // An analysis of Bursts as Kavora would hold one: frames 1 and 2, and 5 and 6, alike; 3, 6
    // and 9 blurry; 4 and 10 with closed eyes; so 7 and 8 are the selects.
    void installAnalysis()
    {
        auto photos = HXRef<KVPhotosResult>::make();
        for (int i = 1; i <= 10; ++i) {
            auto photo = HXRef<KVPhotoInfo>::make();
            photo->setUuid(id(i));
            photos->add(photo.get());
        }
        auto results = HXRef<KVFindSimilarResults>::make();
        for (const QList<int>& members : {QList<int>{1, 2}, QList<int>{5, 6}}) {
            auto group = HXRef<KVFindSimilarResultsGroup>::make();
            for (int photo : members)
                group->addPhoto(id(photo));
            results->addGroup(group.get());
        }
        auto analysis = HXRef<KVCullAnalysis>::make();
        analysis->setResults(results);
        analysis->mPhotos = photos;
        analysis->mAnalyzePath = HXQtPath(QDir(mOptions.catalogDir).filePath("Bursts"));
        for (int photo : {3, 6, 9})
            analysis->mBlurryPhotos.insert(id(photo));
        for (int photo : {4, 10})
            analysis->mEyesClosed.insert(id(photo));
        gKVCtrlr.mCullCtrlr->mAnalysis = analysis;
        emit gKVCtrlr.mCullCtrlr->cullAnalyzeComplete(true);
    }
};

} // namespace

TEST_F(KVCullCategoriesBesideHostTest, ACategorysPhotosStaySelectedWithTheFirstOfThemTheTarget)
{
    startBesideHost(QStringLiteral("library"), kWaitMs);
    ASSERT_TRUE(KVLinkTest::waitUntil([] { return !gKVCtrlr.mCullCtrlr->mActivePath.isEmpty(); }, kWaitMs));
    installAnalysis();
    // The analysis opens on its first group of alike photos.
    EXPECT_TRUE(culling().mBtnDupes->isChecked());
    EXPECT_EQ(hostSelection(), names({1, 2}));

    const struct {
        const char* name;
        HalvexButton* button;
        QList<int> photos; // in the host's order of the folder: the first is the target
    } categories[] = {
        {"Blurry", culling().mBtnBlurryPhotos, {3, 6, 9}},
        {"Selects", culling().mBtnSelects, {7, 8}},
        {"Eyes Closed", culling().mBtnEyesClosed, {4, 10}},
    };
    for (const auto& category : categories) {
        SCOPED_TRACE(category.name);
        category.button->click();
        ASSERT_TRUE(category.button->isChecked());
        EXPECT_EQ(hostSelection(), names(category.photos));
        EXPECT_EQ(hostTarget(), name(category.photos.first()));
        EXPECT_EQ(mHost->state().value("secondary_view_name").toString(), QStringLiteral("grid"));
        // The host announced its new target; Kavora follows it, and the selection stays.
        ASSERT_TRUE(KVLinkTest::waitUntil([&] { return gKVCtrlr.mTargetPhotoID == id(category.photos.first()); }, kWaitMs));
        EXPECT_EQ(hostSelection(), names(category.photos));
    }
}
