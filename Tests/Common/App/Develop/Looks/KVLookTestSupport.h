#pragma once

// Shared by the look tests: the stand-in host in process on a catalog of generated or real
// photos, a connected link, the inference service, a background task manager and a look
// controller on an empty Looks folder, with the message boxes and file choosers answered by
// scripts that record what they were asked.

#include "Support/KVImageTreatments.h"
#include "Support/KVLinkTestSupport.h"
#include "Support/KVTestImages.h"

#include "Common/App/Develop/Looks/KVLookCtrlr.h"
#include "Common/App/Develop/Looks/KVLookJob.h"
#include "Common/App/KVCtrlr.h"
#include "Common/App/PluginAPI/KVApplyLookInfo.h"

#include "HXCore/HXProduct.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"
#include "HXQtCore/Jobs/HXBackgroundTaskMgr.h"
#include "HXWidgets/HalvexFileDialog.h"
#include "HXWidgets/HalvexMessageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>

#include <memory>
#include <random>
#include <vector>

namespace KVLookTest {

// A scene of gradients and boxes in one hue family, for photos that only need to be photos.
inline QImage generatedPhoto(int inSeed, int inWidth = 320, int inHeight = 240)
{
    std::mt19937 random(static_cast<unsigned>(inSeed));
    QImage image(inWidth, inHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, inWidth, inHeight);
    gradient.setColorAt(0, QColor::fromHsv(int(random() % 360), 120, 220));
    gradient.setColorAt(1, QColor::fromHsv(int(random() % 360), 200, 60));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 12; ++i) {
        painter.setBrush(QColor::fromHsv(int(random() % 360), int(random() % 256), int(random() % 256)));
        painter.drawRect(int(random() % inWidth), int(random() % inHeight), 10 + int(random() % 80), 10 + int(random() % 80));
    }
    return image;
}

// A look text as the stand-in host's "get_looks" gives one, with these values set.
inline QByteArray lookText(const QJsonObject& inValues)
{
    return QJsonDocument(inValues).toJson(QJsonDocument::Compact);
}

class LookFixture : public KVLinkTest::LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        ASSERT_EQ(HXCoreMLInferenceService::sharedInstance()->startup(HXProductGetProduct(kHXProductKavora, 0)),
                  kHXStatusOK);
        QDir(looksFolder()).removeRecursively();
        HalvexMessageBox::setResponder([this](const HalvexMessageBox::Request& inRequest) {
            mBoxes.append(inRequest);
            return mAnswer;
        });
        HalvexFileDialog::setResponder([this](const HalvexFileDialog::Request& inRequest) {
            mChoosers.append(inRequest);
            return mChosen;
        });
    }
    void TearDown() override
    {
        if (mLooks)
            mLooks->shutdown();
        if (mTaskMgr)
            mTaskMgr->shutdown();
        delete mLooks;
        mLooks = nullptr;
        delete mTaskMgr;
        mTaskMgr = nullptr;
        gKVCtrlr.mLookCtrlr = nullptr;
        gKVCtrlr.mPluginAPI = nullptr;
        gKVCtrlr.mTargetPhotoID.clear();
        HalvexMessageBox::setResponder({});
        HalvexFileDialog::setResponder({});
        HXCoreMLInferenceService::sharedInstance()->shutdown();
        LinkFixture::TearDown();
    }

    static QString looksFolder()
    {
        KVLinkTest::completeHostConfig();
        return HXQtPathUtils::getUserAppDataPathForProductPath(gKVHostConfig.productKey()).child("Looks").path();
    }
    QString catalogFolder() const { return QFileInfo(mHost->catalogPath()).path(); }

    // Writes a photo into a folder of the catalog (before the host starts).
    void addPhoto(const QString& inRelativePath, const QImage& inImage)
    {
        const QString path = catalogFolder() + "/" + inRelativePath;
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(inImage.save(path, nullptr, 92)) << path.toStdString();
    }
    void addGeneratedPhotos(const QString& inFolder, int inCount, int inFirstSeed = 1)
    {
        for (int i = 0; i < inCount; ++i)
            addPhoto(QStringLiteral("%1/photo-%2.jpg").arg(inFolder).arg(i, 3, 10, QChar('0')),
                     generatedPhoto(inFirstSeed + i));
    }
    QStringList photosIn(const QString& inFolder) const
    {
        QStringList ids;
        for (const QString& id : mHost->photoIds()) {
            if (mHost->photoRelativePath(id).startsWith(inFolder + "/"))
                ids.append(id);
        }
        return ids;
    }

    // Makes a folder of the catalog the active source.
    bool activate(const QString& inFolder)
    {
        return mHost->setActiveSourceFolder(mHost->catalogFolderNamed(inFolder), false);
    }

    // Starts the host, the link, a task manager and the look controller over the Looks folder.
    void startLooks(const QString& inActiveFolder = QString())
    {
        connectLink();
        if (!inActiveFolder.isEmpty()) {
            ASSERT_TRUE(activate(inActiveFolder));
        }
        startController();
        ASSERT_NE(mLooks, nullptr);
        mLooks->mPluginAPI = mLink.get();
        gKVCtrlr.mPluginAPI = mLink.get();
    }
    // The task manager and the look controller alone, without a link.
    void startController()
    {
        mTaskMgr = new HXBackgroundTaskMgr;
        ASSERT_EQ(mTaskMgr->setThreads(2), kHXStatusOK);
        ASSERT_EQ(mTaskMgr->initialize(), kHXStatusOK);
        mLooks = new KVLookCtrlr;
        ASSERT_EQ(mLooks->initialize(gKVHostConfig.productKey(), mTaskMgr), kHXStatusOK);
        gKVCtrlr.mLookCtrlr = mLooks;
    }

    // Gives photos develop settings the way a user's edits would: the host merges a look's
    // values into each photo's settings.
    void develop(const QStringList& inIds, const QJsonObject& inValues)
    {
        KVApplyLookInfo info;
        for (const QString& id : inIds)
            info.add(id, QString::fromUtf8(lookText(inValues)));
        ASSERT_EQ(mLink->applyLook(info), kHXStatusOK);
    }

    // A look file in the Looks folder with one entry per (embedding seed, text).
    void makeLookFile(const QString& inName, int inEntries, const QByteArray& inText = lookText({{"Exposure2012", 0.5}}))
    {
        QDir().mkpath(looksFolder());
        auto look = HXRef<KVLookDBInfo>::make(HXQtPath(looksFolder() + "/" + inName + ".db"), false);
        ASSERT_EQ(look->open(), kHXStatusOK);
        std::mt19937 random(static_cast<unsigned>(inEntries));
        std::normal_distribution<float> normal;
        for (int i = 0; i < inEntries; ++i) {
            std::vector<float> v(static_cast<size_t>(KVLookDBInfo::kEmbeddingLength));
            for (float& x : v)
                x = normal(random);
            const QByteArray key = "photo-" + QByteArray::number(i);
            ASSERT_EQ(look->database()->put(HXCoreMLTensor(HXCoreMLShape{1, KVLookDBInfo::kEmbeddingLength}, v),
                                            reinterpret_cast<const unsigned char*>(key.constData()), quint64(key.size()),
                                            reinterpret_cast<const unsigned char*>(inText.constData()),
                                            quint64(inText.size())),
                      kHXStatusOK);
        }
    }

    // The names a signal of the controller carried, in order, from now on.
    const QStringList& record(void (KVLookCtrlr::*inSignal)(QString))
    {
        mRecorded.emplace_back(std::make_unique<QStringList>());
        QStringList* names = mRecorded.back().get();
        QObject::connect(mLooks, inSignal, mLooks, [names](const QString& inName) { names->append(inName); });
        return *names;
    }
    // The last command of that name the host received; empty when none.
    QJsonObject lastCommand(const QString& inCmd) const
    {
        QJsonObject found;
        for (const QJsonObject& command : mHost->receivedCommands()) {
            if (command.value("cmd").toString() == inCmd)
                found = command;
        }
        return found;
    }

    bool waitForJobs(int inTimeoutMs = 60000)
    {
        return KVLinkTest::waitUntil([this] {
            QMutexLocker lock(&mLooks->mMutex);
            return mLooks->mJobMap.isEmpty();
        }, inTimeoutMs);
    }
    int jobCount() const
    {
        QMutexLocker lock(&mLooks->mMutex);
        return int(mLooks->mJobMap.size());
    }
    QStringList lookNames() const
    {
        QStringList names;
        for (const HXRef<KVLookDBInfo>& look : mLooks->looks())
            names.append(look->name());
        return names;
    }
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const HalvexMessageBox::Request& box : mBoxes)
            texts.append(box.text);
        return texts;
    }
    // The photo's develop settings as the host keeps them in its state file.
    QJsonObject storedSettings(const QString& inId) const
    {
        const QJsonObject state = QJsonDocument::fromJson(KVTest::readFile(mHost->stateFilePath())).object();
        return state.value("catalog").toObject().value("photos").toObject().value(inId).toObject()
            .value("develop_settings").toObject();
    }

    HXBackgroundTaskMgr* mTaskMgr = nullptr;
    KVLookCtrlr* mLooks = nullptr;
    QList<HalvexMessageBox::Request> mBoxes;
    HalvexMessageBox::Answer mAnswer = QMessageBox::Ok;
    QList<HalvexFileDialog::Request> mChoosers;
    QStringList mChosen;
    std::vector<std::unique_ptr<QStringList>> mRecorded;
};

} // namespace KVLookTest
