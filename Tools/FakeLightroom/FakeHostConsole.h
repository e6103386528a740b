#pragma once

// The stand-in host's command line: the lines a person types (or a script pipes) to play the
// host's events (a folder or photo chosen, a module switched), to inject faults and floods, and
// to look at the catalog and the state. Runs on the thread that reads standard input.

#include "FakeLightroom.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace fakelr {

class FakeHostConsole
{
public:
    using Writer = std::function<void(const QByteArray& inText)>;

    static const qsizetype kMaxLineBytes; // a longer line is refused whole

    // inOut gets answers, inErr errors; inQuit is called for "quit".
    FakeHostConsole(FakeLightroom& ioHost, Writer inOut, Writer inErr, std::function<void()> inQuit);

    // Takes input as it comes and runs each complete line.
    void feed(const QByteArray& inBytes);
    // Runs one line (without its newline).
    void runLine(const QByteArray& inLine);

    static QByteArray helpText();
    // A fault from what follows the command name on a "fault" line ("late 31000", "split 3 20",
    // ...). False with outError for text that names no fault.
    static bool parseFault(const QString& inText, Fault* outFault, QString* outError);

private:
    void runWords(const QString& inWord, const QString& inRest);
    void chooseSource(const QString& inRest);
    void choosePhotos(const QString& inWord, const QString& inRest);
    void setFault(const QString& inRest);
    void startFlood(const QString& inRest);
    void writePortsFile(const QString& inRest);
    // The one photo a name stands for; empty after an error.
    QString photoNamed(const QString& inName);
    // What one name of a "select" line stands for: the photo it names, else every photo below
    // the folder it names ("FOLDER/" only ever a folder); empty after an error.
    QStringList photosToSelect(const QString& inName);
    void severalPhotos(const QString& inName, const QStringList& inUuids); // the error for a shared file name
    void sendObject(const QString& inWord, const QString& inRest);
    void error(const QString& inText);
    void say(const QString& inText);

    FakeLightroom& mHost;
    Writer mOut;
    Writer mErr;
    std::function<void()> mQuit;
    QByteArray mBuffer;
    bool mDiscarding = false; // inside a line that went over the cap
};

} // namespace fakelr
