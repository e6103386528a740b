/*
 * Out-of-line defaulted constructor and destructor; the in-class initializers set the starting
 * values.
 */
#include "HXStyleMgrSetupInfo.h"

HXStyleMgrSetupInfo::HXStyleMgrSetupInfo() = default;

HXStyleMgrSetupInfo::~HXStyleMgrSetupInfo() = default;
