/*
 * Checks the table that gives develop keys their host names, and the settings object that writes
 * its values under those names. Values go in under table keys, and the raw flag then decides how
 * toJson writes white balance. Reading is not the mirror of writing: fromJson looks for the table
 * keys themselves, so "Exposure2012" is written but not read back.
 */
#include "Common/App/Develop/KVDevelopKeys.h"
#include "Common/App/Develop/KVStyleSettings.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

TEST(KVDevelopKeys, HostNames)
{
    const struct { const char* key; const char* name; } table[] = {
        {"Exposure", "Exposure2012"}, {"Clarity", "Clarity2012"}, {"Dehaze", "Dehaze"},
        {"local_Amount", "local_Amount"}, {"Saturation", "Saturation"}, {"Texture", ""}, {"exposure", ""},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.key);
        // The lookup minds letter case, so "exposure" gets the same empty name as a key that is
        // not in the table.
        EXPECT_EQ(developKeyHostName(QString::fromLatin1(row.key)), QString::fromLatin1(row.name));
    }
    EXPECT_EQ(kDevelopKeys.keys().size(), 14);
    EXPECT_EQ(kDevelopKeys.keys().first(), QStringLiteral("Exposure"));
}

TEST(KVStyleSettings, ToJsonByRawFlag)
{
    struct Case {
        const char* name;
        QHash<QString, double> values;
        bool raw;
        const char* json;
    };
    const Case cases[] = {
        {"empty", {}, false, "{}"},
        {"empty raw", {}, true, "{}"},
        {"exposure", {{"Exposure", 0.5}}, false, R"({"Exposure2012":0.5})"},
        {"incremental wb", {{"Temperature", 12}, {"Tint", -3}}, false,
         R"({"IncrementalTemperature":12,"IncrementalTint":-3,"WhiteBalance":"Custom"})"},
        {"absolute wb", {{"Temperature", 5500}, {"Tint", 10}}, true, R"({"Temperature":5500,"Tint":10})"},
        // A key outside the table has no Lightroom name: left out, never sent under "".
        {"key outside the table", {{"Texture", 3}, {"Exposure", 1}}, false, R"({"Exposure2012":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVStyleSettings settings;
        for (auto it = c.values.begin(); it != c.values.end(); ++it)
            settings.setValue(it.key(), it.value());
        settings.setRaw(c.raw);
        // QHash has no fixed order, but QJsonObject keeps its keys sorted, so the compact text can
        // be compared as it stands.
        EXPECT_EQ(QJsonDocument(settings.toJson()).toJson(QJsonDocument::Compact), QByteArray(c.json));
    }
}

TEST(KVStyleSettings, FromJsonReadsTableKeysOnly)
{
    KVStyleSettings settings;
    settings.setContrast(7);
    settings.setRaw(true);
    settings.fromJson(QJsonDocument::fromJson(R"({"Exposure2012":1,"Exposure":0.5,"Texture":3,"Tint":"x"})").object());
    // The three are the kept Contrast, Exposure and Tint; "Exposure2012" and "Texture" add
    // nothing.
    EXPECT_EQ(settings.values().size(), 3);
    EXPECT_EQ(settings.value("Exposure"), 0.5);
    EXPECT_EQ(settings.value("Contrast"), 7.0);        // kept: not in the object
    EXPECT_TRUE(settings.contains("Tint"));
    // The fallback of -1 is for an absent key. Tint is present with the value 0, so 0 comes back.
    EXPECT_EQ(settings.value("Tint", -1), 0.0);        // not a number
    EXPECT_TRUE(settings.raw());
}
