#pragma once

#include <QString>

// Compares two texts the way people read file names: runs of digits by their value
// ("Style 2" before "Style 10"), letters by the locale's rules. -1, 0 or 1. Any thread (each
// thread has its own collators).
int NaturalStringCompare(const QString& inA, const QString& inB, bool inCaseInsensitive);
