#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>

namespace KVTest {

// The folder of real photographs that scripts/fetch-test-images.sh caches: $KV_TEST_IMAGES, else
// build/test-images, found beside the program's own folder (build/tests, build/bench). Header
// only, so that the benchmarks can use it without the test main.
inline QString imagesDir()
{
    const QByteArray env = qgetenv("KV_TEST_IMAGES");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../test-images")));
}

// The photograph of that folder; a null image when it is absent (the tests skip then).
inline QImage testImage(const QString& inName)
{
    return QImage(QDir(imagesDir()).filePath(inName));
}

} // namespace KVTest
