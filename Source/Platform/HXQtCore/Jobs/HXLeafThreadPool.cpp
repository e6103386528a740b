#include "HXLeafThreadPool.h"

#include "HXCore/HXProcess.h"

QThreadPool* HXLeafThreadPool()
{
    static QThreadPool* sPool = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(HXProcessGetNumProcessors());
        pool->setExpiryTimeout(-1);
        return pool;
    }();
    return sPool;
}
