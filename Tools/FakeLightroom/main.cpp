// kavora-fake-lightroom: runs the stand-in host beside Kavora.
//
//   kavora-fake-lightroom --catalog DIR [--app-data DIR] [--no-ports-file] [--omit-presets A,B]
//
// The photos below DIR are the catalog; the host reports a new target photo after every
// command that moves it, as the plug-in does.
// Prints its ports, appends every line of the wire to DIR/FakeLightroomTranscript.txt, keeps
// what Kavora wrote in DIR/FakeLightroomState.json and stops cleanly on SIGINT or SIGTERM.
// Lines on standard input send incoming messages:
//   target {json}    "target_photo_changed" with the object's members
//   settings {json}  "target_settings_changed" with the object's members
//   source {json}    "active_source_changed" with the object as "active_source"
//   message {json}   the object as it is
//   state            prints the host's state
//   photos           lists the catalog's photos (uuid and relative path)
//   select UUID      makes the photo the target and sends "target_photo_changed"
//   quit

#include "FakeLightroom.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here; the event loop picks the byte up.
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
}

bool parseObject(const QByteArray& inText, QJsonObject* outObject)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(inText, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        std::fprintf(stderr, "not a JSON object: %s\n", qPrintable(error.errorString()));
        return false;
    }
    *outObject = doc.object();
    return true;
}

void runStdinCommand(fakelr::FakeLightroom& ioHost, const QByteArray& inLine)
{
    const QByteArray line = inLine.trimmed();
    if (line.isEmpty())
        return;
    const qsizetype space = line.indexOf(' ');
    const QByteArray word = space < 0 ? line : line.left(space);
    const QByteArray rest = space < 0 ? QByteArray() : line.mid(space + 1);
    QJsonObject object;
    if (word == "quit") {
        QCoreApplication::quit();
    } else if (word == "state") {
        std::printf("%s", QJsonDocument(ioHost.state()).toJson(QJsonDocument::Indented).constData());
    } else if (word == "photos") {
        for (const QString& uuid : ioHost.photoIds())
            std::printf("%s %s\n", qPrintable(uuid), qPrintable(ioHost.photoInfo(uuid).value(QStringLiteral("path")).toString()));
    } else if (word == "select") {
        if (!ioHost.setTargetPhoto(QString::fromUtf8(rest)))
            std::fprintf(stderr, "no photo %s\n", rest.constData());
    } else if (word == "target" && parseObject(rest, &object)) {
        ioHost.sendTargetPhotoChanged(object);
    } else if (word == "settings" && parseObject(rest, &object)) {
        ioHost.sendTargetSettingsChanged(object);
    } else if (word == "source" && parseObject(rest, &object)) {
        ioHost.sendActiveSourceChanged(object);
    } else if (word == "message" && parseObject(rest, &object)) {
        ioHost.sendMessage(object);
    } else if (word != "target" && word != "settings" && word != "source" && word != "message") {
        std::fprintf(stderr, "commands: target|settings|source|message {json}, state, photos, select UUID, quit\n");
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavora-fake-lightroom"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in photo-catalog host for Kavora."));
    parser.addHelpOption();
    const QCommandLineOption catalogOption(QStringLiteral("catalog"), QStringLiteral("Catalog folder."), QStringLiteral("DIR"));
    const QCommandLineOption appDataOption(QStringLiteral("app-data"),
                                           QStringLiteral("Folder of the ports file (default: Kavora's application-data folder)."),
                                           QStringLiteral("DIR"));
    const QCommandLineOption noPortsOption(QStringLiteral("no-ports-file"), QStringLiteral("Do not write the ports file."));
    const QCommandLineOption omitOption(QStringLiteral("omit-presets"),
                                        QStringLiteral("Required presets to leave out, comma-separated."),
                                        QStringLiteral("NAMES"));
    parser.addOptions({catalogOption, appDataOption, noPortsOption, omitOption});
    parser.process(app);
    if (!parser.isSet(catalogOption)) {
        std::fprintf(stderr, "--catalog DIR is required\n");
        return 2;
    }

    fakelr::FakeLightroom::Options options;
    options.catalogDir = QDir(parser.value(catalogOption)).absolutePath();
    options.appDataDir = parser.value(appDataOption);
    options.writePortsFile = !parser.isSet(noPortsOption);
    options.rewritePortsFileOnDisconnect = options.writePortsFile;
    options.transcriptFile = QDir(options.catalogDir).filePath(fakelr::FakeLightroom::kTranscriptFileName);
    options.announceTargetChanges = true;
    if (parser.isSet(omitOption))
        options.omittedPresets = parser.value(omitOption).split(QLatin1Char(','), Qt::SkipEmptyParts);

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0) {
        std::perror("socketpair");
        return 1;
    }
    QSocketNotifier signalNotifier(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(gSignalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    fakelr::FakeLightroom host(options);
    if (!host.start()) {
        std::fprintf(stderr, "cannot start: %s\n", qPrintable(host.errorString()));
        return 1;
    }
    std::printf("receive_port %u\nsender_port %u\nmessage_port %u\nports file %s\ncatalog %s (%d photos)\n",
                unsigned(host.port(fakelr::Socket::Command)), unsigned(host.port(fakelr::Socket::Reply)),
                unsigned(host.port(fakelr::Socket::Message)), qPrintable(host.portsFilePath()),
                qPrintable(host.catalogPath()), int(host.photoIds().size()));
    for (const QString& skipped : host.skippedFiles())
        std::printf("not a readable photo: %s\n", qPrintable(skipped));
    std::fflush(stdout);

    QByteArray stdinBuffer;
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, &app, [&] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            stdinNotifier.setEnabled(false); // end of input: keep serving until a signal
            return;
        }
        stdinBuffer.append(chunk, got);
        qsizetype end;
        while ((end = stdinBuffer.indexOf('\n')) >= 0) {
            runStdinCommand(host, stdinBuffer.left(end));
            stdinBuffer.remove(0, end + 1);
        }
    });

    const int status = app.exec();
    host.stop();
    std::printf("stopped\n");
    return status;
}
