#include "KVCtrlr.h"

KVCtrlr gKVCtrlr;

KVCtrlr::KVCtrlr() = default;

KVCtrlr::~KVCtrlr() = default;
