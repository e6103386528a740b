#pragma once

#include "HXCore/CBaseCore.h"

#include <QString>

#include <list>
#include <string>

// A category of presets (the develop styles are one): its kind (usage), its type name and the
// products (plug-in ids) it belongs to. A value object like HXNDPresetWrapper; the members are
// set directly. A new category has an empty uuid until the service stores it.
class HXNDPresetCategory : public CBaseCore {
public:
    HXNDPresetCategory();
    ~HXNDPresetCategory() override;

    std::string uuid() const { return mUUID; }
    void setUUID(const std::string& inUUID) { mUUID = inUUID; }
    void setPluginID(const std::list<QString>& inIDs) { mPluginIDs = inIDs; }
    const std::list<QString>& pluginIDs() const { return mPluginIDs; }

    int mUsage = 0;
    QString mName;
    QString mType;
    bool mUserCanAddPresets = false;   // whether the user may add presets of their own to it

private:
    std::string mUUID;
    std::list<QString> mPluginIDs;
};
