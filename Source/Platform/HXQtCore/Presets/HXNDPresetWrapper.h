#pragma once

#include "HXCore/CBaseCore.h"
#include "HXCoreFoundation/HXCoreFoundation.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <list>
#include <string>
#include <vector>

// Kinds of entry in the presets service. Develop styles are kHXNDUsageStyle.
enum HXNDUsage : int {
    kHXNDUsagePhotoSettings = 1,   // the settings of one photo
    kHXNDUsageStyle = 3,           // a named preset that the user applies
};

// One preset of the non-destructive settings service, or the settings of one photo: its
// identity, its flags and an opaque data block that only the client reads. A value object:
// the service copies it in and out, so a wrapper is never shared with the store. Reference
// counted; any thread, one at a time.
class HXNDPresetWrapper : public CBaseCore {
public:
    HXNDPresetWrapper();
    ~HXNDPresetWrapper() override;

    void setUsage(int inUsage) { mUsage = inUsage; }
    int usage() const { return mUsage; }
    void setFactory(bool inFactory) { mFactory = inFactory; }
    bool isFactory() const { return mFactory; }
    void setName(const QString& inName) { mName = inName; }
    QString name() const { return mName; }
    void setVisibleToUser(bool inVisible) { mVisibleToUser = inVisible; }
    bool isVisibleToUser() const { return mVisibleToUser; }
    // Lists of presets show a separator after this one (a preset pack groups its presets so).
    void setSeparatorAfter(bool inSeparator) { mSeparatorAfter = inSeparator; }
    bool hasSeparatorAfter() const { return mSeparatorAfter; }
    // Copies the block; a null inData clears it. inNotify is the caller's hint that the block
    // changed since the preset was read; it does not change what is stored.
    void setData(CFDataRef inData, bool inNotify);
    void setDataBytes(const QByteArray& inBytes) { mData = inBytes; }
    // A new CFData the caller releases; null when the preset has no block.
    CFDataRef dataCopy() const;
    const QByteArray& dataBytes() const { return mData; }
    bool hasData() const { return !mData.isEmpty(); }

    void addCategoryMembership(const std::string& inCategoryUUID);
    const std::vector<std::string>& categoryMemberships() const { return mCategories; }
    void setCategoryMemberships(const std::vector<std::string>& inUUIDs) { mCategories = inUUIDs; }
    void setPluginID(const std::list<QString>& inIDs) { mPluginIDs = inIDs; }
    const std::list<QString>& pluginIDs() const { return mPluginIDs; }

    void setUUID(const std::string& inUUID) { mUUID = inUUID; }
    std::string uuid() const { return mUUID; }
    // False (and outUUID empty) for a preset that has not been given one yet.
    bool getUUID(QString& outUUID) const;

    // When the preset (or the photo's settings) was first stored; UTC. Null before that.
    QDateTime created() const { return mCreated; }
    void setCreated(const QDateTime& inCreated) { mCreated = inCreated; }

private:
    int mUsage = kHXNDUsageStyle;
    bool mFactory = false;
    bool mVisibleToUser = true;
    bool mSeparatorAfter = false;
    QString mName;
    QByteArray mData;
    std::vector<std::string> mCategories;
    std::list<QString> mPluginIDs;
    std::string mUUID;
    QDateTime mCreated;
};
