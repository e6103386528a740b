#pragma once

// The stand-in host in process for the benchmarks that load pixels as the culling jobs do: the
// host on a catalog folder, a link connected to it, and calls on a worker thread while this
// thread runs the event loop that the link's messages arrive through.

#include "Common/App/PluginAPI/KVPhotosResult.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/PluginAPI/KVWhichPhotosDesc.h"

#include "FakeLightroom.h"
#include "../Tests/Support/KVWorkerLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace KVBench {

// The program's folders (the ports file, the settings) in a temporary folder: the run never
// touches the user's own.
inline void sandbox(const QTemporaryDir& inRoot)
{
    const QByteArray root = inRoot.path().toUtf8();
    setenv("HOME", root.constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    setenv("TMPDIR", (root + "/tmp").constData(), 1);
    for (const char* sub : {"/data", "/config", "/cache", "/tmp"})
        QDir().mkpath(QString::fromUtf8(root + sub));
}

// The stand-in host on a catalog folder and a link connected to it.
struct Host {
    std::unique_ptr<fakelr::FakeLightroom> host;
    std::unique_ptr<KVPluginAPI> link;

    bool start(const QString& inCatalog)
    {
        fakelr::FakeLightroom::Options options;
        options.catalogDir = inCatalog;
        host = std::make_unique<fakelr::FakeLightroom>(options);
        if (!host->start()) {
            std::fprintf(stderr, "stand-in host: %s\n", qPrintable(host->errorString()));
            return false;
        }
        link = std::make_unique<KVPluginAPI>();
        std::atomic<bool> connected{false};
        QObject::connect(link.get(), &KVPluginAPI::connectionComplete, link.get(), [&] { connected = true; },
                         Qt::DirectConnection);
        link->startConnection(4242);
        QDeadlineTimer deadline(20000);
        while (!connected.load() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return connected.load();
    }
    HXRef<KVPhotosResult> folder(const QString& inPath) const
    {
        KVWhichPhotosDesc desc;
        desc.which_photos = KVWhichPhotosDesc::kFolder;
        desc.path = inPath;
        auto photos = HXRef<KVPhotosResult>::make();
        link->getLooks(desc, QStringList(), photos.get());
        return photos;
    }
    ~Host()
    {
        link.reset();
        host.reset();
    }
};

} // namespace KVBench
