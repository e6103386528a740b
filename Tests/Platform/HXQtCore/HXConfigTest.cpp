/*
 * Checks that a JSON model is taken into the shared configuration whole or not at all. Loading
 * turns the model's groups into a map from class_id to item names and values, which valueInt reads
 * one by one and values() returns together. A refused model must leave the map of the last good
 * load in place and log its status once. The tests share one HXConfig instance, so a test that
 * relies on loaded values loads kModel itself first.
 */
#include "HXQtCore/HXConfig.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <gtest/gtest.h>

namespace {

// The value types used here are 1 for a boolean, 2 for a whole number and 1000 for a list of
// records. The second group has no items, to show that an empty list is accepted while a missing
// one is not.
const QByteArray kModel = R"({
    "class_id": "model", "version": 1,
    "children": [
        {"display_name": "Tuning", "class_id": "tuning", "enabled": true, "weight": 2, "sort_by_weight": true, "items": [
            {"name": "threads", "display_name": "Threads", "value_type": 2, "value": 4,
             "values": [{"display_name": "Few", "value": 2}, {"display_name": "Many", "value": 4}]},
            {"name": "trace", "display_name": "Trace", "value_type": 1, "value": false},
            {"name": "folders", "display_name": "Folders", "value_type": 1000, "value": [{"path": "a"}],
             "sort_alphabetically": true}
        ]},
        {"display_name": "Empty", "class_id": "empty", "items": []}
    ]
})";

// The text is pasted between the brackets of the children array, so it may hold several groups
// separated by commas, as the "group twice" case does.
QByteArray withGroup(const char* inGroup)
{
    return QByteArray(R"({"class_id": "model", "version": 1, "children": [)") + inGroup + "]}";
}

} // namespace

TEST(HXConfigTest, ModelGivesEachGroupItsItemsValues)
{
    HXConfig* config = HXConfig::sharedInstance();
    int reloads = 0;
    config->registerCallback(QStringLiteral("tuning"), [&](const HXConfig&) { ++reloads; });
    ASSERT_EQ(config->loadJson(kModel), kHXStatusOK);
    EXPECT_EQ(reloads, 1);

    int threads = 0;
    config->valueInt(QStringLiteral("tuning"), QStringLiteral("threads"), threads);
    EXPECT_EQ(threads, 4);
    // Three misses in a row must leave the output argument alone: a boolean asked for as an
    // integer, an unknown item and an unknown group. Callers can therefore preset a default.
    int untouched = 7;
    config->valueInt(QStringLiteral("tuning"), QStringLiteral("trace"), untouched);
    config->valueInt(QStringLiteral("tuning"), QStringLiteral("missing"), untouched);
    config->valueInt(QStringLiteral("nowhere"), QStringLiteral("threads"), untouched);
    EXPECT_EQ(untouched, 7);

    const QVariantMap values = config->values();
    // QVariantMap sorts its keys, so "empty" comes first although the model lists it last.
    EXPECT_EQ(values.keys(), (QStringList{"empty", "tuning"}));
    const QVariantMap tuning = values.value("tuning").toMap();
    EXPECT_EQ(tuning.value("trace"), QVariant(false));
    EXPECT_EQ(tuning.value("folders").toList().value(0).toMap().value("path"), QVariant("a"));
    EXPECT_TRUE(values.value("empty").toMap().isEmpty());
}

TEST(HXConfigTest, MalformedModelIsRefusedWholeAndTheValuesBeforeStay)
{
    HXConfig* config = HXConfig::sharedInstance();
    // A good load first gives the refused ones something to destroy, whichever test ran before.
    ASSERT_EQ(config->loadJson(kModel), kHXStatusOK);
    const struct { const char* name; QByteArray json; } cases[] = {
        {"not JSON", "{"},
        {"not a model", R"({"class_id": "other", "version": 1, "children": []})"},
        {"another version", R"({"class_id": "model", "version": 2, "children": []})"},
        {"no groups", R"({"class_id": "model", "version": 1})"},
        {"group without key", withGroup(R"({"items": []})")},
        {"group without items", withGroup(R"({"class_id": "g"})")},
        {"group twice", withGroup(R"({"class_id": "g", "items": []}, {"class_id": "g", "items": []})")},
        {"item without name", withGroup(R"({"class_id": "g", "items": [{"value_type": 1, "value": true}]})")},
        {"item twice", withGroup(R"({"class_id": "g", "items": [{"name": "a", "value_type": 1, "value": true},
                                                                  {"name": "a", "value_type": 1, "value": true}]})")},
        {"integer that is not whole", withGroup(R"({"class_id": "g", "items": [{"name": "a", "value_type": 2, "value": 1.5}]})")},
        {"boolean given as text", withGroup(R"({"class_id": "g", "items": [{"name": "a", "value_type": 1, "value": "yes"}]})")},
        {"records that are no list", withGroup(R"({"class_id": "g", "items": [{"name": "a", "value_type": 1000, "value": {}}]})")},
        {"unknown type", withGroup(R"({"class_id": "g", "items": [{"name": "a", "value_type": 3, "value": 1}]})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture per case makes the count below cover this one load.
        HXLogCapture log;
        EXPECT_EQ(config->loadJson(c.json), kHXStatusBadInput);
        EXPECT_EQ(log.countStatus(kHXStatusBadInput), 1);
        EXPECT_TRUE(config->values().contains(QStringLiteral("tuning")));
    }
}

TEST(HXConfigTest, InitializeNeedsAProductKey)
{
    HXLogCapture log;
    EXPECT_EQ(HXConfig::sharedInstance()->initialize(CFSTR("")), kHXStatusBadInput);
    EXPECT_EQ(log.countStatus(kHXStatusBadInput), 1);
}
