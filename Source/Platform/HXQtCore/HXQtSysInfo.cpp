#include "HXQtSysInfo.h"

#include <QtGlobal>

namespace HXQtSysInfo {

bool isDebugBuild()
{
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

bool isReleaseBuild()
{
    return !isDebugBuild();
}

bool isMacPlatform()
{
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

bool isWinPlatform()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

} // namespace HXQtSysInfo
