/*
 * Defines the destructor of the shared cache base out of line.
 */
#include "KVFindSimilarAlgorithmCache.h"

KVFindSimilarAlgorithmCache::~KVFindSimilarAlgorithmCache() = default;
