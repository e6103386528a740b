/*
 * Collects a job's error messages under one mutex and hands them out as a copy, so a reader goes
 * through them without holding the lock.
 */
#include "IHXBackgroundTaskMgrImplementation.h"

IHXBackgroundTaskMgrImplementation::IHXBackgroundTaskMgrImplementation() = default;

IHXBackgroundTaskMgrImplementation::~IHXBackgroundTaskMgrImplementation()
{
    taskContext.reset();
}

void IHXBackgroundTaskMgrImplementation::cancel()
{
}

void IHXBackgroundTaskMgrImplementation::addError(const QString& inMessage)
{
    QMutexLocker lock(&mutex);
    errorList.append(inMessage);
}

QStringList IHXBackgroundTaskMgrImplementation::errorListCopy() const
{
    QMutexLocker lock(&mutex);
    return errorList;
}
