// The face record's stored dictionary and its change of frame.

#include "HXQtCore/Inference/HXCoreMLFace.h"

#include "HXCore/HXPropertyList.h"
#include "HXCore/HXStatus.h"

#include <gtest/gtest.h>

TEST(HXCoreMLFace, DictionaryRoundTripThroughABinaryPropertyList)
{
    HXCoreMLFace face;
    // These fractions are exact in binary, so the comparison after the round trip can demand
    // equality without a tolerance.
    face.box = QRectF(-12.5, 40.25, 180.0, 181.5);
    face.score = 1.25f;
    face.eyesOpen = false;
    face.eyeAspectRatio = 0.0625f;
    face.landmarks = {QPointF(1, 2)};   // not stored

    QVariantMap info;
    ASSERT_EQ(face.createInfo(info), kHXStatusOK);
    QByteArray bytes;
    ASSERT_EQ(HXUtilsCreatePropertyListData(info, kHXPropertyListBinaryFormat, bytes), kHXStatusOK);
    QVariant parsed;
    ASSERT_EQ(HXUtilsCreatePropertyListFromData(bytes, parsed), kHXStatusOK);
    HXCoreMLFace back;
    ASSERT_EQ(back.loadInfo(parsed), kHXStatusOK);
    // Equality covers the landmarks too, so they are dropped from the original before it is
    // compared with the loaded face.
    face.landmarks.clear();
    EXPECT_EQ(back, face);

    // What older or partial dictionaries read as; what is refused leaves the face alone.
    HXCoreMLFace partial;
    // The four box keys are enough; missing eye values read as open and unmeasured.
    ASSERT_EQ(partial.loadInfo(QVariantMap{{"box_x", 1}, {"box_y", 2}, {"box_width", 3}, {"box_height", 4}}), kHXStatusOK);
    EXPECT_TRUE(partial.eyesOpen);
    EXPECT_EQ(partial.eyeAspectRatio, -1.0f);
    EXPECT_EQ(partial.box, QRectF(1, 2, 3, 4));
    // Refused are a null value, a number, a box with one of its four keys, and a complete box
    // whose x is text: "1" is not converted.
    for (const QVariant& bad : {QVariant(), QVariant(7), QVariant(QVariantMap{{"box_x", 1}}),
                                QVariant(QVariantMap{{"box_x", "1"}, {"box_y", 2}, {"box_width", 3}, {"box_height", 4}})}) {
        // A fully filled copy, so that a partial write before the refusal would show in the
        // comparison.
        HXCoreMLFace untouched = face;
        EXPECT_EQ(untouched.loadInfo(bad), kHXStatusBadInput);
        EXPECT_EQ(untouched, face);
    }
}

TEST(HXCoreMLFace, TransformedScalesBoxAndLandmarks)
{
    HXCoreMLFace face;
    face.box = QRectF(10, 20, 30, 40);
    face.landmarks = {QPointF(10, 20), QPointF(40, 60)};
    face.eyesOpen = false;
    QMatrix4x4 matrix;
    matrix.scale(2.5f, 2.5f);
    const HXCoreMLFace scaled = face.transformed(matrix);
    // Position and size both scale by 2.5: 10, 20, 30, 40 become 25, 50, 75, 100.
    EXPECT_EQ(scaled.box, QRectF(25, 50, 75, 100));
    EXPECT_EQ(scaled.landmarks.at(1), QPointF(100, 150));
    EXPECT_FALSE(scaled.eyesOpen);
}
