// Photos that cannot be read, through the real cull controller, both of its jobs, the Culling
// pane and the stand-in host: a JPEG whose picture is noise, a file emptied after the host took
// it in and a PNG whose header claims 30000 by 30000 pixels, beside good photographs. The good
// ones are graded; the bad ones are in no group and no category, keep the grades the host has,
// are counted in the pane and named in the log, and are tried again by the next Analyze.

#include "Common/App/Cull/KVCullJobAnalyze.h"
#include "Common/App/Cull/KVFindSimilarResultsGroup.h"
#include "Common/App/Cull/KVPaneCulling.h"
#include "Common/App/Cull/KVPhotoFeatures.h"
#include "Common/App/Support/KVCullGradeSettings.h"

#include "HXCore/HXLog.h"
#include "HXWidgets/HalvexButton.h"
#include "HXWidgets/HalvexLabel.h"

#include "Support/KVCullCtrlrTestSupport.h"
#include "Support/KVDamagedFiles.h"

#include <QJsonArray>
#include <QLocale>

#include <gtest/gtest.h>

using namespace KVCullTest;

namespace {

const QStringList kBadPhotos = {"corrupt.jpg", "emptied.jpg", "bomb.png"};

class KVCullUnreadablePhotosTest : public CullCtrlrFixture {
protected:
    void SetUp() override
    {
        CullCtrlrFixture::SetUp();
        QLocale::setDefault(QLocale::c());
        QStringList good = kPairedPhotos;
        good << kSinglePhotos;
        if (!copyPhotos("Mixed", good))
            GTEST_SKIP() << "photographs absent from " << KVTest::imagesDir().toStdString()
                         << "; run scripts/fetch-test-images.sh (or set KV_TEST_IMAGES)";
        mGood = good;
        ASSERT_TRUE(KVTest::writeCorruptJpeg(folder("Mixed/corrupt.jpg"), KVTest::testImage("fruits.jpg")));
        ASSERT_TRUE(KVTest::writeHeaderBombPng(folder("Mixed/bomb.png"), {30000, 30000}));
        ASSERT_TRUE(KVTest::testImage("building.jpg").save(folder("Mixed/emptied.jpg"), "JPEG", 90));
        useScriptedDetector();
        connectLink();
        // Emptied once the host has it in its catalog, as a file that a failing disk or a
        // broken copy leaves behind.
        ASSERT_TRUE(KVTest::writeEmptyFile(folder("Mixed/emptied.jpg")));
        ASSERT_TRUE(mHost->setActiveSourceFolder(folder("Mixed"), false));
        ASSERT_EQ(mCtrlr.setPluginAPI(mLink.get()), kHXStatusOK);
        ASSERT_EQ(mPane.initialize(), kHXStatusOK);
    }

    QString id(const QString& inName) const { return mHost->photoIdForPath("Mixed/" + inName); }
    std::set<QString> ids(const QStringList& inNames) const
    {
        std::set<QString> out;
        for (const QString& name : inNames)
            out.insert(id(name));
        return out;
    }
    void analyzeAndWait()
    {
        ASSERT_EQ(mCtrlr.analyze(1, 60, false), kHXStatusOK);
        ASSERT_TRUE(waitForAnalyzeToEnd(mPane, 120000));
        ASSERT_TRUE(mCtrlr.mAnalysis);
    }
    // The ids Kavora sent grades for since command inFrom.
    std::set<QString> gradedSince(int inFrom) const
    {
        std::set<QString> sent;
        for (const QJsonObject& command : mHost->receivedCommands().mid(inFrom)) {
            if (command.value("cmd").toString() != QLatin1String("apply_values"))
                continue;
            for (const QJsonValue& photo : command.value("photos").toArray())
                sent.insert(photo.toObject().value("photo_id").toString());
        }
        return sent;
    }

    QStringList mGood;
    KVPaneCulling mPane;
};

} // namespace

TEST_F(KVCullUnreadablePhotosTest, TheGoodPhotosAreGradedAndTheBadOnesLeftAsTheyWereAndCounted)
{
    const std::set<QString> bad = ids(kBadPhotos);
    ASSERT_EQ(folderPhotos("Mixed")->count(), mGood.size() + kBadPhotos.size()) << "the host lists every file";
    const auto userMark = markEveryPhoto("Mixed");
    // What the second stage found when the damaged file was still sound: it would grade it.
    KVPhotoFeatures earlier;
    earlier.blurryChecked = true;
    earlier.blurry = true;
    earlier.facesChecked = true;
    ASSERT_EQ(mDatabase->writePhotoFeatures(id("corrupt.jpg"), earlier), kHXStatusOK);

    HXLogCapture log;
    const int from = int(mHost->receivedCommands().size());
    analyzeAndWait();
    const KVCullAnalysis& analysis = *mCtrlr.mAnalysis;
    EXPECT_EQ(analysis.mUnreadablePhotos, bad);
    EXPECT_EQ(analysis.mGroups.size(), 2);
    EXPECT_EQ(analysis.mDupesCount, 4);

    // The bad ones: in no group, no category, no grade sent; the log names each.
    std::set<QString> grouped;
    for (const KVFindSimilarResultsGroup* group : analysis.mGroups)
        grouped.insert(group->ids.cbegin(), group->ids.cend());
    const std::vector<QString> selects = analysis.selects();
    const std::set<QString> sent = gradedSince(from);
    for (const QString& name : kBadPhotos) {
        SCOPED_TRACE(name.toStdString());
        const QString photo = id(name);
        EXPECT_EQ(grouped.count(photo), 0u);
        EXPECT_EQ(analysis.mBlurryPhotos.count(photo), 0u);
        EXPECT_EQ(analysis.mEyesClosed.count(photo), 0u);
        EXPECT_EQ(std::count(selects.cbegin(), selects.cend(), photo), 0);
        EXPECT_EQ(sent.count(photo), 0u);
        EXPECT_EQ(hostGrade("Mixed/" + name), userMark);
        EXPECT_TRUE(log.contains(folder("Mixed/" + name) + " could not be read"));
    }

    // The good ones carry their category's grade: blurred over dupes over select.
    const KVCullGradeSettings grades;
    for (const QString& name : mGood) {
        SCOPED_TRACE(name.toStdString());
        const QString photo = id(name);
        int grade = grouped.count(photo) ? KVCullGradeSettings::kDupes : KVCullGradeSettings::kSelect;
        if (analysis.mBlurryPhotos.count(photo))
            grade = KVCullGradeSettings::kBlurred;
        EXPECT_EQ(hostGrade("Mixed/" + name),
                  std::make_tuple(grades[grade].rating, grades[grade].pickStatus, grades[grade].colorNameForLabel));
    }

    // The pane counts them; the stored analysis keeps them in the photo set and lists them.
    const KVPaneCulling::Form& form = mPane.form();
    EXPECT_EQ(form.mBtnSelects->text(), QStringLiteral("%1 Selects").arg(selects.size()));
    EXPECT_FALSE(form.mLabelProblem->isHidden());
    EXPECT_EQ(form.mLabelProblem->text(), QStringLiteral("3 photos could not be read: their grades in Lightroom "
                                                         "Classic were left as they were (the log names them)."));
    HXRef<KVCullAnalysis> stored = storedAnalysis("Mixed");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->mUnreadablePhotos, bad);
    EXPECT_EQ(stored->mPhotos->count(), mGood.size() + kBadPhotos.size());

    // Mended, a photo is read by the next Analyze and graded; the others are still left alone.
    ASSERT_TRUE(KVTest::testImage("fruits.jpg").save(folder("Mixed/corrupt.jpg"), "JPEG", 90));
    analyzeAndWait();
    EXPECT_EQ(mCtrlr.mAnalysis->mUnreadablePhotos, ids({"emptied.jpg", "bomb.png"}));
    EXPECT_NE(hostGrade("Mixed/corrupt.jpg"), userMark);
    EXPECT_EQ(hostGrade("Mixed/emptied.jpg"), userMark);
    EXPECT_EQ(hostGrade("Mixed/bomb.png"), userMark);
    EXPECT_TRUE(form.mLabelProblem->text().startsWith(QStringLiteral("2 photos could not be read")));
}
