#pragma once

#include <QString>

// Facts about the build and the machine that the program asks at run time.
namespace HXQtSysInfo {
// True in a build without NDEBUG (a developer's debug build).
bool isDebugBuild();
bool isReleaseBuild();
bool isMacPlatform();
bool isWinPlatform();
// The operating system's name and build ("Debian GNU/Linux 12 (bookworm)", "6.1.0-13-amd64").
QString osName();
QString osBuildVersion();
// The machine's maker and model as the firmware reports them; "Unknown" when it does not.
QString hardwareManufacturer();
QString hardwareModel();
// The processor's model name; kHXStatusNotFound when the platform does not report one.
int cpuDescription(QString& outDescription);
} // namespace HXQtSysInfo
