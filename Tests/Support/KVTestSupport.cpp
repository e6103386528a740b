#include "KVTestSupport.h"

#include <QDir>
#include <QUuid>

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

} // namespace KVTest
