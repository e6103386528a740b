// kavora-fake-lightroom: runs the stand-in host beside Kavora.
//
//   kavora-fake-lightroom --catalog DIR [--source FOLDER] [--app-data DIR] [--no-ports-file]
//                         [--omit-presets A,B] [--state-interval MS]
//
// The photos below DIR are the catalog; --source makes one of its folders the active source at
// start (with a target photo inside it). The host reports a new target photo after every
// command that moves it, as the plug-in does.
// Prints its ports, appends every line of the wire to DIR/FakeLightroomTranscript.txt, keeps
// what Kavora wrote in DIR/FakeLightroomState.json (written at most every --state-interval
// milliseconds, 250 by default, 0 for after every change, and at the end), and stops cleanly on
// "quit", on SIGINT, SIGTERM or SIGHUP, and at the end of input from a terminal, removing its
// ports file.
// Standard input takes one command a line (FakeHostConsole; "help" lists them); from a
// terminal it shows a prompt.

#include "FakeHostConsole.h"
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

void writeTo(std::FILE* inStream, const QByteArray& inText)
{
    std::fwrite(inText.constData(), 1, size_t(inText.size()), inStream);
    std::fflush(inStream);
}

const char kPrompt[] = "host> ";

// A few writes a second keep the file close to what Kavora wrote without rewriting it for each
// of an analysis's grade writes.
const int kDefaultStateIntervalMs = 250;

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
    const QCommandLineOption sourceOption(QStringLiteral("source"),
                                          QStringLiteral("Folder of the catalog (relative to it) to start in."),
                                          QStringLiteral("FOLDER"));
    const QCommandLineOption omitOption(QStringLiteral("omit-presets"),
                                        QStringLiteral("Required presets to leave out, comma-separated."),
                                        QStringLiteral("NAMES"));
    const QCommandLineOption intervalOption(
        QStringLiteral("state-interval"),
        QStringLiteral("Write the state file at most every MS milliseconds while it changes, and at the end; 0 after "
                       "every change (default: %1).").arg(kDefaultStateIntervalMs),
        QStringLiteral("MS"));
    parser.addOptions({catalogOption, sourceOption, appDataOption, noPortsOption, omitOption, intervalOption});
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
    options.startSourceFolder = parser.value(sourceOption);
    options.stateWriteIntervalMs = kDefaultStateIntervalMs;
    if (parser.isSet(intervalOption)) {
        bool number = false;
        options.stateWriteIntervalMs = parser.value(intervalOption).toInt(&number);
        if (!number || options.stateWriteIntervalMs < 0) {
            std::fprintf(stderr, "--state-interval takes a number of milliseconds, 0 or more\n");
            return 2;
        }
    }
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
    sigaction(SIGHUP, &action, nullptr);

    fakelr::FakeLightroom host(options);
    if (!host.start()) {
        std::fprintf(stderr, "cannot start: %s\n", qPrintable(host.errorString()));
        return 1;
    }
    const QJsonObject source = host.state().value(QStringLiteral("active_source")).toObject();
    const QString target = host.state().value(QStringLiteral("target_photo_id")).toString();
    std::printf("receive_port %u\nsender_port %u\nmessage_port %u\nports file %s\ncatalog %s (%d photos)\n"
                "active source %s\ntarget photo %s\n",
                unsigned(host.port(fakelr::Socket::Command)), unsigned(host.port(fakelr::Socket::Reply)),
                unsigned(host.port(fakelr::Socket::Message)), qPrintable(host.portsFilePath()),
                qPrintable(host.catalogPath()), int(host.photoIds().size()),
                qPrintable(source.value(QStringLiteral("source_path")).toString()),
                qPrintable(host.photoRelativePath(target)));
    for (const QString& skipped : host.skippedFiles())
        std::printf("not a readable photo: %s\n", qPrintable(skipped));
    std::printf("Type help for the commands.\n");
    std::fflush(stdout);

    // A person at a terminal gets a prompt, and ends the host with the end of input (Ctrl-D);
    // input from elsewhere may end while the host keeps serving until a signal.
    const bool interactive = ::isatty(STDIN_FILENO) == 1;
    bool quitting = false;
    fakelr::FakeHostConsole console(
        host, [](const QByteArray& inText) { writeTo(stdout, inText); },
        [](const QByteArray& inText) { writeTo(stderr, inText); },
        [&quitting] {
            quitting = true;
            QCoreApplication::quit();
        });
    if (interactive)
        writeTo(stdout, kPrompt);
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, &app, [&] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            stdinNotifier.setEnabled(false);
            if (interactive)
                QCoreApplication::quit();
            return;
        }
        console.feed(QByteArray(chunk, got));
        if (interactive && !quitting)
            writeTo(stdout, kPrompt);
    });

    const int status = app.exec();
    host.removePortsFile();
    host.stop();
    std::printf("%sstopped\n", interactive && !quitting ? "\n" : "");
    return status;
}
