#pragma once

// The command line the benchmarks share: --help prints the options and ends the run with 0, an
// unknown or malformed argument ends it with kExitUsage and a message on stderr.

#include "../Tests/Support/KVTestImages.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>

namespace KVBench {

constexpr int kExitUsage = 2;   // an unknown or malformed argument

// A usage error: the message and a hint on stderr; the exit code.
inline int usageError(const char* inProgram, const QString& inMessage)
{
    std::fprintf(stderr, "%s: %s\nTry --help for the options.\n", inProgram, qPrintable(inMessage));
    return kExitUsage;
}

inline QCommandLineOption helpOption()
{
    return QCommandLineOption(QStringList{"h", "help"}, QStringLiteral("Print these options and exit."));
}

// --images DIR: the folder of the real photographs, $KV_TEST_IMAGES or build/test-images by default.
inline QCommandLineOption imagesOption()
{
    return QCommandLineOption(QStringLiteral("images"),
                              QStringLiteral("Folder of the real photographs (default $KV_TEST_IMAGES, else "
                                             "build/test-images)."),
                              QStringLiteral("dir"), KVTest::imagesDir());
}

// The option's value as a whole number of at least inMin in *outValue; false when it is not one.
inline bool wholeNumber(const QCommandLineParser& inParser, const QCommandLineOption& inOption, int inMin, int* outValue)
{
    bool ok = false;
    *outValue = inParser.value(inOption).toInt(&ok);
    return ok && *outValue >= inMin;
}

// Parses inArguments with the parser's options (inHelp among them) and no positional argument.
// The exit code when the run ends here, else -1 and the parser holds the values.
inline int parseCommandLine(QCommandLineParser& ioParser, const QCommandLineOption& inHelp, const QStringList& inArguments,
                            const char* inProgram)
{
    if (!ioParser.parse(inArguments))
        return usageError(inProgram, ioParser.errorText());
    if (ioParser.isSet(inHelp)) {
        std::fputs(qPrintable(ioParser.helpText()), stdout);
        return 0;
    }
    if (!ioParser.positionalArguments().isEmpty())
        return usageError(inProgram, QStringLiteral("unexpected argument '%1'").arg(ioParser.positionalArguments().first()));
    return -1;
}

// For a benchmark whose only option is --quick: parses inArguments, sets outQuick. The exit code
// when the run ends here, else -1.
inline int parseQuickOnly(const QStringList& inArguments, const char* inProgram, const QString& inDescription,
                          const QString& inQuickHelp, bool* outQuick)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(inDescription);
    const QCommandLineOption help = helpOption();
    const QCommandLineOption quick(QStringLiteral("quick"), inQuickHelp);
    parser.addOptions({help, quick});
    const int ended = parseCommandLine(parser, help, inArguments, inProgram);
    *outQuick = parser.isSet(quick);
    return ended;
}

} // namespace KVBench
