#pragma once

// Shared by the develop computations' end-to-end tests: the stand-in host in process with a
// catalog of real photographs, a connected link, Kavora's presets as the host reports them, the
// inference service with its built-in models, a database in a temporary folder, and develop
// records made from the host's photos.

#include "Support/KVLinkTestSupport.h"
#include "Support/KVTestImages.h"

#include "Common/App/Develop/KVDevelopPhoto.h"
#include "Common/App/Support/KVDatabase.h"
#include "Common/App/Support/KVDevelopDefaults.h"
#include "Common/App/Support/KVLightRoomPresetMgr.h"

#include "HXCore/HXProduct.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace KVDevelopTest {

class DevelopHostFixture : public KVLinkTest::LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        ASSERT_EQ(HXCoreMLInferenceService::sharedInstance()->startup(HXProductGetProduct(kHXProductKavora, 0)),
                  kHXStatusOK);
        gAutoDevelopModelVersion = 1;
        mDatabase = HXRef<KVDatabase>::make();
        ASSERT_EQ(mDatabase->openDatabase(HXQtPath(KVTest::makeTempDir("db") + "/Kavora.db")), kHXStatusOK);
    }
    void TearDown() override
    {
        mDatabase->closeDatabase();
        HXCoreMLInferenceService::sharedInstance()->shutdown();
        KVLightRoomPresetMgr::shared().presets().clear();
        gAutoDevelopModelVersion = -1;
        LinkFixture::TearDown();
    }

    QString catalogFolder() const { return QFileInfo(mHost->catalogPath()).path(); }
    // Puts a photograph of the test images into the catalog (before the host starts); false
    // when the test images are absent.
    bool addPhoto(const QString& inName, const QString& inAs = QString())
    {
        const QImage photo = KVTest::testImage(inName);
        return !photo.isNull() && photo.save(catalogFolder() + "/" + (inAs.isEmpty() ? inName : inAs));
    }
    bool addImage(const QImage& inImage, const QString& inName)
    {
        return inImage.save(catalogFolder() + "/" + inName);
    }
    // Starts the host on the catalog, connects and loads Kavora's presets.
    void connectWithPresets()
    {
        connectLink();
        ASSERT_EQ(KVLightRoomPresetMgr::shared().loadPresets(mLink.get()), kHXStatusOK);
    }

    // A new record of the host's photo, as the controller makes one.
    HXRef<KVDevelopPhoto> recordFor(const QString& inFileName) const
    {
        HXRef<KVDevelopPhoto> record = HXRef<KVDevelopPhoto>::make();
        record->photo_id = mHost->photoIdForPath(inFileName);
        const QJsonObject info = mHost->photoInfo(record->photo_id);
        record->photo_path = info.value("path").toString();
        record->dimensions = QSize(info.value("dimensions").toObject().value("width").toInt(),
                                   info.value("dimensions").toObject().value("height").toInt());
        record->orientation = 1;
        return record;
    }

    // The commands the host received with this "cmd", in order.
    QList<QJsonObject> commands(const QString& inCmd) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject& command : mHost->receivedCommands()) {
            if (command.value("cmd").toString() == inCmd)
                found.append(command);
        }
        return found;
    }
    QStringList commandNames(int inFrom) const { return KVLinkTest::commandNames(*mHost, inFrom); }
    // The stored record of a photo; none when absent.
    HXRef<KVDevelopPhoto> stored(const QString& inPhotoID) const
    {
        HXRef<KVDevelopPhoto> record;
        EXPECT_EQ(mDatabase->readDevelopPhoto(inPhotoID, record), kHXStatusOK);
        return record;
    }

    static QJsonObject listedPhotos(const QStringList& inIds)
    {
        return QJsonObject{{"which_photos", 6}, {"path", ""}, {"recurse", false},
                           {"photo_ids", QJsonArray::fromStringList(inIds)}};
    }

    HXRef<KVDatabase> mDatabase;
};

} // namespace KVDevelopTest
