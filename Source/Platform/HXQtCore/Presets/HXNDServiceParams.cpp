/*
 * Holds the presets service's start settings and manages two counted references with different
 * rules: the constructor adopts the resolver's existing one, while the setter for the tools takes
 * a new one. The destructor gives back both.
 */
#include "HXNDServiceParams.h"

#include "HXNDPhotoMetadataTools.h"
#include "IHXNDSidecarPathResolver.h"

HXNDServiceParams::HXNDServiceParams(bool inReadOnly, const HXQtPath& inServiceFolder,
                                     const HXQtPath& inUserPresetsFolder, const HXQtPath& inFactoryPresetsFolder,
                                     IHXNDSidecarPathResolver* inResolver, const QString& inDatabaseGuid)
    : mReadOnly(inReadOnly),
      mServiceFolder(inServiceFolder),
      mUserPresetsFolder(inUserPresetsFolder),
      mFactoryPresetsFolder(inFactoryPresetsFolder),
      mDatabaseGuid(inDatabaseGuid),
      mResolver(inResolver)
{
    // The creator hands over the reference a new resolver starts with.
}

HXNDServiceParams::~HXNDServiceParams()
{
    if (mResolver)
        mResolver->Release();
    if (mTools)
        mTools->Release();
}

void HXNDServiceParams::setPhotoSettingPresetTypes(const QString& inPluginID, const std::list<QString>& inTypes)
{
    // A second call for the same plug-in replaces its earlier list.
    mPresetTypes.insert(inPluginID, inTypes);
}

void HXNDServiceParams::setPhotoMetadataTools(HXNDPhotoMetadataTools* inTools)
{
    // AddRef comes before Release, so setting the same tools again cannot drop their last
    // reference in between.
    if (inTools)
        inTools->AddRef();
    if (mTools)
        mTools->Release();
    mTools = inTools;
}
