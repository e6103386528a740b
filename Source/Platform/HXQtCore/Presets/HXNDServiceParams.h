#pragma once

#include "HXCore/CBaseCore.h"
#include "HXQtCore/HXQtPath.h"

#include <QHash>
#include <QString>

#include <list>

class HXNDPhotoMetadataTools;
class IHXNDSidecarPathResolver;

// What the presets service starts with: its folders, the host's sidecar resolver, the photo
// index's tools and database identifier, and the preset types each plug-in registers.
// Reference counted; it keeps one reference to the resolver and to the tools it is given.
class HXNDServiceParams : public CBaseCore {
public:
    HXNDServiceParams(bool inReadOnly, const HXQtPath& inServiceFolder, const HXQtPath& inUserPresetsFolder,
                      const HXQtPath& inFactoryPresetsFolder, IHXNDSidecarPathResolver* inResolver,
                      const QString& inDatabaseGuid);
    ~HXNDServiceParams() override;
    HXNDServiceParams(const HXNDServiceParams&) = delete;
    HXNDServiceParams& operator=(const HXNDServiceParams&) = delete;

    void setPhotoSettingPresetTypes(const QString& inPluginID, const std::list<QString>& inTypes);
    const QHash<QString, std::list<QString>>& photoSettingPresetTypes() const { return mPresetTypes; }
    void setCommonPresetsFolder(const HXQtPath& inFolder) { mCommonPresetsFolder = inFolder; }
    // Takes a reference of its own; null clears.
    void setPhotoMetadataTools(HXNDPhotoMetadataTools* inTools);

    bool mReadOnly;                      // a store that is never written (a viewer)
    HXQtPath mServiceFolder;
    HXQtPath mUserPresetsFolder;
    HXQtPath mFactoryPresetsFolder;
    HXQtPath mCommonPresetsFolder;
    QString mDatabaseGuid;
    IHXNDSidecarPathResolver* resolver() const { return mResolver; }
    HXNDPhotoMetadataTools* photoMetadataTools() const { return mTools; }

private:
    IHXNDSidecarPathResolver* mResolver = nullptr;   // one reference
    HXNDPhotoMetadataTools* mTools = nullptr;        // one reference
    QHash<QString, std::list<QString>> mPresetTypes;
};
