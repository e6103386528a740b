#pragma once

#include <QThreadPool>

#include <functional>

// The pool for leaf work spread over the processors: tasks that compute and return, never
// waiting for other tasks of this pool. Any thread may wait for them, the global pool's
// included, which is why this is not the global pool: a task of the global pool waiting there
// for work queued behind it would wait for ever once the pool is full. Its threads never expire,
// so per-thread state (a face detector) is made once per thread. Borrowed; lives for the process.
QThreadPool* HXLeafThreadPool();

// Calls inBody for every index from 0 to inCount - 1 on up to inMaxTasks threads of the leaf
// pool (each task takes the next index until none is left) and returns when every call has
// returned. The body must not wait for leaf tasks itself.
void HXLeafParallelFor(int inCount, int inMaxTasks, const std::function<void(int)>& inBody);
