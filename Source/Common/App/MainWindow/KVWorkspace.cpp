/*
 * Defines the follower interface's defaulted constructor and destructor outside the header.
 */
#include "KVWorkspace.h"

KVWorkspace::KVWorkspace() = default;

KVWorkspace::~KVWorkspace() = default;
