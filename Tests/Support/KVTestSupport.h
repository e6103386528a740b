#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>

// Helpers shared by the test programs.
namespace KVTest {

// The temporary folder that HOME and the XDG folders point into for this test program.
QString sandboxRoot();
// A fresh empty folder inside the sandbox.
QString makeTempDir(const QString& inPrefix = QStringLiteral("t"));
// The committed test data folder (Tests/Data).
QString dataDir();
// A file's whole content; empty when it cannot be read.
QByteArray readFile(const QString& inPath);
// Writes inBytes as the file's whole content, making its folder first; false when it cannot.
bool writeFile(const QString& inPath, const QByteArray& inBytes);
// This process's environment for a child program whose home and XDG data, config, cache and
// runtime folders are made inside inRoot (the runtime folder owner-only, as its users check).
QProcessEnvironment isolatedEnvironment(const QString& inRoot);

// Runs inWork on a thread of its own on which file permissions hold as for any user, also when
// the test runs as root (CI does): the thread gives up the capabilities that let root pass
// permission bits, and the rest of the program keeps them. Returns false, without running
// inWork, when those capabilities cannot be given up.
bool runAsUnprivileged(const std::function<void()>& inWork);

// A umask that lets everyone read and write what is made, as a user's shell may have it, for
// the object's life (the whole process's).
class PermissiveUmask {
public:
    PermissiveUmask();
    ~PermissiveUmask();
    PermissiveUmask(const PermissiveUmask&) = delete;
    PermissiveUmask& operator=(const PermissiveUmask&) = delete;

private:
    const unsigned mSaved;
};
// The permission bits of a path (not following a link), -1 when it is missing.
int fileMode(const QString& inPath);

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

// Readable failure messages for texts and lists of texts. GoogleTest finds it beside QString, in
// the global namespace; every test program has this one, so that a QString prints alike in all
// of its files.
inline void PrintTo(const QString& inText, std::ostream* outStream)
{
    *outStream << '"' << inText.toStdString() << '"';
}
