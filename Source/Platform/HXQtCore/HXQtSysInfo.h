#pragma once

// Facts about the build and the machine that the program asks at run time.
namespace HXQtSysInfo {
// True in a build without NDEBUG (a developer's debug build).
bool isDebugBuild();
bool isReleaseBuild();
bool isMacPlatform();
bool isWinPlatform();
} // namespace HXQtSysInfo
