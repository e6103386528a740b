/*
 * Builds a new KVToolsForFilter on each call, passing both arguments through and keeping no
 * pointer to it.
 */
#include "KVToolsForFilterFactory.h"

#include "Common/App/Support/KVToolsForFilter.h"

KVToolsForFilterFactory::KVToolsForFilterFactory() = default;

KVToolsForFilterFactory::~KVToolsForFilterFactory() = default;

IHXExploreToolsForFilter* KVToolsForFilterFactory::createToolsForFilter(IHXExploreCore* inCore, bool inFlag)
{
    return new KVToolsForFilter(inCore, inFlag);
}
