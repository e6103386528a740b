#pragma once

#include <QImage>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Helpers shared by the test programs.
namespace KVTest {

// The temporary folder that HOME and the XDG folders point into for this test program.
QString sandboxRoot();
// A fresh empty folder inside the sandbox.
QString makeTempDir(const QString& inPrefix = QStringLiteral("t"));
// The committed test data folder (Tests/Data).
QString dataDir();
// The folder of downloaded test photographs: $KV_TEST_IMAGES, else build/test-images beside
// the test programs' folder (scripts/fetch-test-images.sh fills it).
QString testImagesDir();
// The photograph of that folder; a null image when it is absent (tests skip then).
QImage testImage(const QString& inName);

// A hang is a failure, not a stuck test run: if it is still alive past the deadline the program
// aborts, which CTest reports as a failed test.
class Watchdog {
public:
    explicit Watchdog(const char* inWhat, std::chrono::seconds inDeadline = std::chrono::seconds(20));
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mMutex;
    std::condition_variable mDone;
    bool mFinished = false;
    std::thread mThread;
};

} // namespace KVTest
