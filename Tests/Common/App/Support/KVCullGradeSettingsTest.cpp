// The stored form of the cull grades, fixed for the settings file: one member per grade with
// its three values.

#include "Common/App/Support/KVCullGradeSettings.h"

#include <QJsonObject>

#include <gtest/gtest.h>

TEST(KVCullGradeSettings, DefaultsAndTheirStoredForm)
{
    const KVCullGradeSettings defaults;
    struct Row { int index; const char* key; int rating; int pick; const char* label; };
    const Row table[] = {{KVCullGradeSettings::kSelect, "select_grade", 4, 0, ""},
                         {KVCullGradeSettings::kDupes, "dupes_grade", 3, 0, ""},
                         {KVCullGradeSettings::kBlurred, "blurred_grade", 2, 0, "red"},
                         {KVCullGradeSettings::kEyesClosed, "eyes_closed_grade", 1, 0, "yellow"}};
    const QJsonObject stored = defaults.toJson().object();
    EXPECT_EQ(stored.size(), 4);
    for (const Row& row : table) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(defaults[row.index].key, QLatin1String(row.key));
        EXPECT_EQ(defaults[row.index].rating, row.rating);
        EXPECT_EQ(defaults[row.index].pickStatus, row.pick);
        EXPECT_EQ(defaults[row.index].colorNameForLabel, QLatin1String(row.label));
        const QJsonObject member = stored.value(QLatin1String(row.key)).toObject();
        EXPECT_EQ(member, (QJsonObject{{"rating", row.rating}, {"pickStatus", row.pick}, {"colorNameForLabel", row.label}}));
    }

    // Written and read back, an edited table is what was written; a copy is independent.
    KVCullGradeSettings edited = defaults;
    edited[KVCullGradeSettings::kEyesClosed] = {0, -1, QStringLiteral("purple"), QStringLiteral("eyes_closed_grade")};
    EXPECT_EQ(KVCullGradeSettings::fromJson(edited.toJson()), edited);
    EXPECT_NE(edited, defaults);
    EXPECT_EQ(KVCullGradeSettings::fromJson(QJsonDocument()), defaults);
}
