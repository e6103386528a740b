#pragma once

#include "HXQtCore/Explore/IHXExploreToolsForFilter.h"

// Makes Kavora's filter tools for the photo index. The service manager creates one at start-up
// and hands it to the index, which keeps its own reference. No state; any thread.
class KVToolsForFilterFactory : public IHXExploreToolsForFilterFactory {
public:
    KVToolsForFilterFactory();
    ~KVToolsForFilterFactory() override;

    IHXExploreToolsForFilter* createToolsForFilter(IHXExploreCore* inCore, bool inFlag) override;
};
