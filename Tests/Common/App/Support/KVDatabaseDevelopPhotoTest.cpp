// The database's develop records: stored under "develop-%1", read back as new records, and the
// statuses of the calls that cannot be served.

#include "Common/App/Develop/KVDevelopPhoto.h"
#include "Common/App/Support/KVDatabase.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "Support/KVTestSupport.h"

#include <gtest/gtest.h>

TEST(KVDatabaseDevelopPhoto, WritesAndReadsRecords)
{
    HXRef<KVDatabase> database = HXRef<KVDatabase>::make();
    ASSERT_EQ(database->openDatabase(HXQtPath(KVTest::makeTempDir("db") + "/Kavora.db")), kHXStatusOK);
    HXRef<KVDevelopPhoto> record = HXRef<KVDevelopPhoto>::make();
    record->photo_id = "photo-1";
    record->exposure = 0.75;
    record->masks[2] = {"mask", 0.5};
    ASSERT_EQ(database->writeDevelopPhoto(record.get()), kHXStatusOK);

    QByteArray stored;
    ASSERT_TRUE(database->readBytes("develop-photo-1", stored).second);
    // The stored bytes are the compact JSON of the record, so a change in what toJson() produces
    // is also a change of the stored form.
    EXPECT_EQ(stored, record->toJson().toJson(QJsonDocument::Compact));

    HXRef<KVDevelopPhoto> read;
    ASSERT_EQ(database->readDevelopPhoto("photo-1", read), kHXStatusOK);
    ASSERT_TRUE(read);
    // A count of one means this handle is the sole owner: the database keeps no reference to the
    // record it hands out.
    EXPECT_EQ(read->refCount(), 1);
    EXPECT_EQ(read->toJson(), record->toJson());

    // Never written: 0 and no record (an earlier one in the handle is dropped).
    EXPECT_EQ(database->readDevelopPhoto("photo-2", read), kHXStatusOK);
    EXPECT_FALSE(read);
}

TEST(KVDatabaseDevelopPhoto, RefusesWhatCannotBeServed)
{
    HXLogCapture log;
    HXRef<KVDatabase> closed = HXRef<KVDatabase>::make();
    HXRef<KVDevelopPhoto> record = HXRef<KVDevelopPhoto>::make();
    record->photo_id = "p";
    // Starts out holding a record, so the check after the failed read proves that the handle is
    // cleared.
    HXRef<KVDevelopPhoto> read = HXRef<KVDevelopPhoto>::make();
    // A null record is bad input even on a closed database, while a usable record gets the
    // no-database status.
    EXPECT_EQ(closed->writeDevelopPhoto(nullptr), kHXStatusBadInput);
    EXPECT_EQ(closed->writeDevelopPhoto(record.get()), kHXStatusNoDatabase);
    EXPECT_EQ(closed->readDevelopPhoto("p", read), kHXStatusNoDatabase);
    EXPECT_FALSE(read);

    HXRef<KVDatabase> database = HXRef<KVDatabase>::make();
    ASSERT_EQ(database->openDatabase(HXQtPath(KVTest::makeTempDir("db") + "/Kavora.db")), kHXStatusOK);
    record->photo_id.clear();
    EXPECT_EQ(database->writeDevelopPhoto(record.get()), kHXStatusBadInput);
    // An empty id has a status of its own when reading; writing a record with an empty id is plain
    // bad input.
    EXPECT_EQ(database->readDevelopPhoto(QString(), read), kHXStatusEmptyID);

    // A damaged value gives a failure, not a record.
    ASSERT_EQ(database->writeBytes("develop-broken", "{not json"), kHXStatusOK);
    EXPECT_EQ(database->readDevelopPhoto("broken", read), kHXStatusBadInput);
    EXPECT_FALSE(read);
    EXPECT_GE(log.countStatus(kHXStatusBadInput), 2);
}
