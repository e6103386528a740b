#include "KVTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QUuid>

#include <cstdio>
#include <cstdlib>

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

QString testImagesDir()
{
    const QByteArray env = qgetenv("KV_TEST_IMAGES");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../test-images"));
}

QImage testImage(const QString& inName)
{
    return QImage(QDir(testImagesDir()).filePath(inName));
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
