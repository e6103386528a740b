#include "KVTestSupport.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace KVTest {

QString gSandboxRoot;

QString sandboxRoot()
{
    return gSandboxRoot;
}

QString makeTempDir(const QString& inPrefix)
{
    const QString path = gSandboxRoot + QStringLiteral("/") + inPrefix + QStringLiteral("-")
                         + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QDir().mkpath(path);
    return path;
}

QString dataDir()
{
#ifdef KV_TEST_DATA_DIR
    return QStringLiteral(KV_TEST_DATA_DIR);
#else
    return QString();
#endif
}

QByteArray readFile(const QString& inPath)
{
    QFile file(inPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QProcessEnvironment isolatedEnvironment(const QString& inRoot)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), inRoot);
    for (const auto& [name, folder] : {std::pair{"XDG_DATA_HOME", "/data"}, std::pair{"XDG_CONFIG_HOME", "/config"},
                                       std::pair{"XDG_CACHE_HOME", "/cache"}, std::pair{"XDG_RUNTIME_DIR", "/runtime"}}) {
        QDir().mkpath(inRoot + QLatin1String(folder));
        env.insert(QLatin1String(name), inRoot + QLatin1String(folder));
    }
    QFile::setPermissions(inRoot + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return env;
}

Watchdog::Watchdog(const char* inWhat, std::chrono::seconds inDeadline)
    : mThread([this, inWhat, inDeadline] {
          std::unique_lock<std::mutex> lock(mMutex);
          if (!mDone.wait_for(lock, inDeadline, [this] { return mFinished; })) {
              std::fprintf(stderr, "Watchdog: %s did not finish in time\n", inWhat);
              std::fflush(stderr);
              std::abort();
          }
      })
{
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mFinished = true;
    }
    mDone.notify_all();
    mThread.join();
}

} // namespace KVTest
