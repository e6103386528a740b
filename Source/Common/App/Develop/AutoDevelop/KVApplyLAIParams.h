#pragma once

#include "Common/App/Develop/KVDevelopPhoto.h"

#include "HXCore/CBaseCore.h"

// What a Sync Selected copies: the develop record of the host's target photo, the source of
// the sync (one reference, read by every group at once and written by none).
struct KVApplyLAIParams {
    HXRef<KVDevelopPhoto> source;
};
