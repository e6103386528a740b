#pragma once

#include <QByteArray>
#include <QStringList>

// The basic develop settings that a look learns on top of kLookSettingKeys when the user asks
// for "Adjust Basics", in the order they are asked for. Built before main runs, never changed.
extern const QStringList kLookBasicSettingKeys;

// The settings text of a look entry: what "get_looks" reported for one photo and "apply_look"
// hands to the host. A look file may come from anywhere, so every text is checked before it
// reaches the host. Any thread.
class KVLookSettingsText {
public:
    static constexpr int kMaxBytes = 64 * 1024;

    KVLookSettingsText() = delete;

    // Every name a look may carry: kLookSettingKeys, then kLookBasicSettingKeys.
    static const QStringList& knownKeys();
    // 0 when inText is a JSON object of at most kMaxBytes whose names are all known keys;
    // kHXStatusBadInput otherwise (logged, with the reason and never the text itself).
    static int check(const QByteArray& inText);
};
