/*
 * Defines the category's constructor and destructor, both with default behaviour.
 */
#include "HXNDPresetCategory.h"

HXNDPresetCategory::HXNDPresetCategory() = default;

HXNDPresetCategory::~HXNDPresetCategory() = default;
