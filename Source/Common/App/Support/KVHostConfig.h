#pragma once

#include "HXCore/HXProduct.h"
#include "HXQtCore/HXQtPath.h"
#include "HXQtCore/IHXHostConfig.h"

// Kavora as the host of the platform libraries. One static object, gKVHostConfig, built before
// main runs and completed by main before any service starts; read-only afterwards, so any
// thread may read it without locking.
class KVHostConfig : public IHXHostConfig {
public:
    KVHostConfig() = default;
    ~KVHostConfig() override = default;

    CFStringRef productKey() const override { return mProductKey; }
    // A fresh string on every call: the product's display name.
    QString productDisplayName() const override;
    QString hostString() const override { return QString(); }
#define KV_DECLARE_CAPABILITY(n) bool capability##n() const override;
    HX_HOST_CAPABILITIES(KV_DECLARE_CAPABILITY)
#undef KV_DECLARE_CAPABILITY
    // A new, empty map on every call: Kavora registers no photo-setting preset types.
    HXPresetTypeMap photoSettingPresetTypes() const override { return HXPresetTypeMap(); }

    // The first steps of main: the product key, the product and its edition, the plug-in ids.
    void completeForProduct(CFStringRef inProductKey);
    void fillPluginIdMap();

    // The product's support folder (the user's, or with inShared the installed one); empty
    // when the product has none.
    HXQtPath supportFolderPath(bool inShared) const;
    static QString productCode() { return QStringLiteral("kavora"); }
    // The product's reverse-domain identifier: the plug-in id of Kavora's own presets.
    static QString bundleIdentifier() { return QStringLiteral("com.halvex.kavora"); }

    HXProductRef product() const { return mProduct; }
    HXEditionRef edition() const { return mEdition; }
    int editionIndex() const { return mEditionIndex; }
    const QString& pluginID() const { return mPluginID; }
    const HXPresetTypeMap& pluginIdMap() const { return mPluginIdMap; }

private:
    HXPresetTypeMap mPluginIdMap;
    HXProductRef mProduct = nullptr;        // borrowed from the platform, never released
    CFStringRef mProductKey = nullptr;      // borrowed constant
    QString mPluginID;
    int mEditionIndex = 0;
    HXEditionRef mEdition = nullptr;        // borrowed
};

extern KVHostConfig gKVHostConfig;
