/*
 * Virtual destructor, so deleting through the interface destroys the implementing object.
 */
#include "IHXStylesMgr.h"

IHXStylesMgr::~IHXStylesMgr() = default;
