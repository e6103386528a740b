#pragma once

#include "IHXExploreToolsForFilter.h"

class IHXExploreCore;

// The index's own answers to the filter questions that need no host: paths of items, local
// volumes. A host derives from it and answers the settings questions; by default they report
// kHXStatusNotSupported.
class HXExploreToolsForFilterImpl : public IHXExploreToolsForFilter {
public:
    // inCore is borrowed. inFlag: whether the tools may register items they are asked about.
    HXExploreToolsForFilterImpl(IHXExploreCore* inCore, bool inFlag);
    ~HXExploreToolsForFilterImpl() override;

    bool isVolumeOnline(const HXQtPath& inPath) const override;
    int registerItem(const QString& inID, const HXQtPath& inPath) override;
    HXQtPath makePath(const QString& inID) const override;
    bool isLocal(const HXQtPath& inPath) const override;
    QString keyForGuid(const QString& inGuid) const override;
    int getSettingsFlags(const QString& inPhotoPath, int& outFlags) override;
    int getSettingsCreated(const QString& inPhotoPath, QDateTime& outCreated) override;
    int getCache() const override;

    IHXExploreCore* core() const { return mCore; }
    bool flag() const { return mFlag; }

private:
    IHXExploreCore* mCore;
    bool mFlag;
};
