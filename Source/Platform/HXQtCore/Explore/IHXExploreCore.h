#pragma once

#include "HXQtCore/HXQtPath.h"

#include <QString>

// What the photo index offers the filter tools it creates: the path of an item. Borrowed by
// the tools; the index outlives them.
class IHXExploreCore {
public:
    virtual ~IHXExploreCore() = default;
    // Empty for an id the index does not have.
    virtual HXQtPath pathForItem(const QString& inID) const = 0;
};
