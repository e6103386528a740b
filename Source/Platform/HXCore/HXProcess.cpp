#include "HXProcess.h"

#include <QThread>

int HXProcessGetNumProcessors()
{
    const int n = QThread::idealThreadCount();
    return n > 0 ? n : 1;
}
