/*
 * Writes a nested map as a property list in binary and in XML, reads it back and compares the
 * values, then feeds the reader and the writer input they must refuse. The reader is not told the
 * format and has to find it from the data. Failures are expected as a status, with the output left
 * empty or invalid.
 */
#include "HXCore/HXLog.h"
#include "HXCore/HXPropertyList.h"
#include "HXCore/HXStatus.h"

#include <QDateTime>
#include <QSize>
#include <QTimeZone>

#include <gtest/gtest.h>

TEST(HXPropertyList, RoundTripInBothFormats)
{
    QVariantMap face;
    face.insert(QStringLiteral("x"), 0.25);
    face.insert(QStringLiteral("eyes_open"), false);
    QVariantMap root;
    root.insert(QStringLiteral("version"), qint64(1));
    root.insert(QStringLiteral("negative"), qint64(-42));
    root.insert(QStringLiteral("blurry"), true);
    root.insert(QStringLiteral("name"), QStringLiteral("Grüße"));
    // The length is given because the first byte is zero, which would end a plain C string at
    // once.
    root.insert(QStringLiteral("bytes"), QByteArray("\x00\x01\x02", 3));
    // The same map twice, so that lists, nested maps and repeated values are covered together.
    root.insert(QStringLiteral("faces"), QVariantList{face, face});
    root.insert(QStringLiteral("empty"), QVariantList{});
    root.insert(QStringLiteral("when"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone::utc()));

    for (int format : {int(kHXPropertyListBinaryFormat), int(kHXPropertyListXMLFormat)}) {
        SCOPED_TRACE(format);
        QByteArray data;
        ASSERT_EQ(HXUtilsCreatePropertyListData(root, format, data), kHXStatusOK);
        if (format == kHXPropertyListBinaryFormat) {
            EXPECT_TRUE(data.startsWith("bplist00"));
        }
        QVariant back;
        ASSERT_EQ(HXUtilsCreatePropertyListFromData(data, back), kHXStatusOK);
        const QVariantMap m = back.toMap();
        EXPECT_EQ(m.value("version").toLongLong(), 1);
        EXPECT_EQ(m.value("negative").toLongLong(), -42);
        EXPECT_EQ(m.value("blurry").toBool(), true);
        EXPECT_EQ(m.value("name").toString(), QStringLiteral("Grüße"));
        EXPECT_EQ(m.value("bytes").toByteArray(), QByteArray("\x00\x01\x02", 3));
        ASSERT_EQ(m.value("faces").toList().size(), 2);
        EXPECT_DOUBLE_EQ(m.value("faces").toList()[1].toMap().value("x").toDouble(), 0.25);
        EXPECT_TRUE(m.value("empty").toList().isEmpty());
        // Compared as seconds since the epoch, so the time zone the date is read back in does not
        // matter.
        EXPECT_EQ(m.value("when").toDateTime().toSecsSinceEpoch(), root.value("when").toDateTime().toSecsSinceEpoch());
    }
}

TEST(HXPropertyList, BadInputIsAStatusNotACrash)
{
    HXLogCapture capture;
    // Empty data, a signature with nothing behind it, a signature followed by unusable bytes,
    // plain text and a block of zeros: each has to end in the same status.
    const QByteArray cases[] = {QByteArray(), QByteArray("bplist00"), QByteArray("bplist00\xff\xff\xff\xff\xff\xff\xff\xff"),
                                QByteArray("not a property list at all"), QByteArray(64, '\0')};
    for (const QByteArray& data : cases) {
        QVariant out;
        EXPECT_EQ(HXUtilsCreatePropertyListFromData(data, out), kHXStatusBadInput);
        EXPECT_FALSE(out.isValid());
    }
    QByteArray out;
    // A QSize is a valid QVariant but has no counterpart in a property list.
    EXPECT_EQ(HXUtilsCreatePropertyListData(QVariant::fromValue(QSize(1, 2)), kHXPropertyListBinaryFormat, out),
              kHXStatusBadInput);
    EXPECT_TRUE(out.isEmpty());
    // The format is checked as well as the value: an empty map is refused when the format is 7.
    EXPECT_EQ(HXUtilsCreatePropertyListData(QVariantMap(), 7, out), kHXStatusBadInput);
    EXPECT_GT(capture.countStatus(kHXStatusBadInput), 0);
}
