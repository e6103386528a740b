#pragma once

#include "HXCore/CBaseCore.h"

class HXNDPresetWrapper;

// Walks a list of presets that the presets service handed out. The list is a snapshot: later
// changes to the store do not show in it. Reference counted; one thread at a time.
class IHXNDServicePresetIterator : public CBaseCore {
public:
    // False at the end. outPreset is borrowed from the iterator (valid while it lives) and may
    // be null.
    virtual bool next(HXNDPresetWrapper*& outPreset) = 0;
    virtual int count() const = 0;
};
