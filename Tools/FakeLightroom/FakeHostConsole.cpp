/*
 * Turns typed text into calls on a FakeLightroom host and reports the outcome through two writers,
 * one for results and one for errors. Bytes enter at feed(), which cuts them into lines; runLine()
 * splits off the first word, and runWords() picks the branch or handler for it. The handlers check
 * their arguments first and call the host's setters and senders only once the input has passed.
 * Between calls the console itself remembers just the unfinished line and whether it is skipping
 * an oversized one; selection, module and faults live in the host.
 */
#include "FakeHostConsole.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <limits>

namespace fakelr {

namespace {

// Appended by error() to every error text, which is why those texts end without a full stop.
const QString kHint = QStringLiteral("; type help for the list of commands");

// A late answer may wait this long at most (a day), an oversized one be this large at most: the
// host builds the line in memory.
constexpr qint64 kMaxLateMs = 24LL * 60 * 60 * 1000;
constexpr qint64 kMaxOversizeBytes = 256LL * 1024 * 1024;
// Both split limits, like kMaxLateMs (86400000), fit an int, to which parseFault() narrows the
// parsed numbers. A limit raised above 2147483647 would make those casts lose digits.
constexpr qint64 kMaxSplitPieces = 100000;
constexpr qint64 kMaxSplitGapMs = 60000;

// Pairs the word typed after "ports" with the fault handed to the host.
struct PortsFileFaultName {
    const char* name;
    PortsFileFault fault;
};

// writePortsFile() looks names up here and rejects others. The help spells the same names out by
// hand, so a new row needs its name added there too.
const PortsFileFaultName kPortsFileFaults[] = {
    {"good", PortsFileFault::None},
    {"wrong-port", PortsFileFault::WrongPort},
    {"zero-port", PortsFileFault::ZeroPort},
    {"out-of-range", PortsFileFault::OutOfRange},
    {"missing-member", PortsFileFault::MissingMember},
    {"not-json", PortsFileFault::NotJson},
    {"empty", PortsFileFault::Empty},
    {"too-big", PortsFileFault::TooBig},
    {"world-writable", PortsFileFault::WorldWritable},
};

// The help: every command with what it does and an example.
struct HelpEntry {
    // An empty syntax marks a row that continues the description above it; two leading spaces
    // indent a mode of "fault" below its command.
    const char* syntax;
    const char* what;
    const char* example;
};

// Used for printing only: runWords() and parseFault() do their own matching, so a new command or
// mode must be added both here and there.
const HelpEntry kHelp[] = {
    {"source FOLDER", "make the folder the active source", "source Bursts"},
    {"source {json}", "send \"active_source_changed\" with the object",
     "source {\"source_type\":\"LrFolder\",\"source_name\":\"Bursts\",\"source_path\":\"/photos/Bursts\"}"},
    {"target PHOTO", "make the photo the target (and the selection)", "target rocket-1.jpg"},
    {"target {json}", "send \"target_photo_changed\" with the members",
     "target {\"photo_id\":\"UUID\",\"module_name\":\"develop\"}"},
    {"select PHOTO|FOLDER...", "select photos and every photo below each folder (. all);", "select Bursts Travel Nature"},
    {"", "the target stays if selected, else the first; a name that", "select rocket-1.jpg rocket-2.jpg"},
    {"", "names a photo and a folder means the photo, FOLDER/ the folder", ""},
    {"module NAME", "switch the host to develop or library", "module develop"},
    {"settings {json}", "send \"target_settings_changed\" with the members",
     "settings {\"photo_id\":\"UUID\",\"settings\":{\"Exposure\":0.5}}"},
    {"message {json}", "send the object as it is", "message {\"message\":\"export_complete\",\"job_id\":\"J1\"}"},
    {"photos", "list the catalog's photos", "photos"},
    {"state", "print the host's state", "state"},
    {"fault COMMAND MODE [ARG]", "answer COMMAND (* for every one) with a fault:", "fault get_view_info stall"},
    {"  late MS", "the answer goes out MS ms late; later ones wait behind it", "fault set_view late 31000"},
    {"  stall", "no answer (for an asynchronous command: no completion)", "fault export_photos stall"},
    {"  split PIECES [MS]", "the answer in PIECES writes, MS (30) ms apart", "fault * split 3"},
    {"  merge [LINE]", "the answer and LINE ({} if left out) in one write", "fault undo merge {\"extra\":1}"},
    {"  oversize BYTES", "a valid JSON line of BYTES bytes", "fault get_view_info oversize 70000000"},
    {"  invalid", "a line that is not JSON", "fault get_looks invalid"},
    {"  raw TEXT", "TEXT as it is (\\n for a newline)", "fault undo raw {\"a\":\\n"},
    {"  close SOCKET", "close the command, reply or message socket", "fault set_module close message"},
    {"clear [COMMAND]", "remove the faults (of one command)", "clear"},
    {"flood N KIND", "send N messages of a kind as fast as Kavora reads", "flood 100000 target_photo_changed"},
    {"close SOCKET", "close Kavora's command, reply or message socket", "close message"},
    {"ports [FAULT]", "write the ports file again, or broken: wrong-port, zero-port,", "ports not-json"},
    {"", "out-of-range, missing-member, not-json, empty, too-big, world-writable", ""},
    {"help", "this list", "help"},
    {"quit", "stop the host (Ctrl-D at a terminal too)", "quit"},
};

// A piece of what the user typed, short enough to quote in a message.
QString quoted(const QString& inText)
{
    // Counted in QString's 16-bit units, before the dots and the quotation marks: a text of 60 is
    // shown whole, one of 61 as its first 60 followed by "...".
    constexpr int kMaxQuoted = 60;
    const QString text = inText.size() > kMaxQuoted ? inText.left(kMaxQuoted) + QStringLiteral("...") : inText;
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The first word and the rest of a text, both trimmed.
QPair<QString, QString> splitFirst(const QString& inText)
{
    // Trimming first means the first whitespace found really ends a word, and it also drops the
    // carriage return of a line ending in CR LF. The rest keeps its inner spacing: " fault  undo
    // late 5 " gives "fault" and "undo  late 5".
    const QString text = inText.trimmed();
    const qsizetype space = text.indexOf(QRegularExpression(QStringLiteral("\\s")));
    if (space < 0)
        return {text, QString()};
    return {text.left(space), text.mid(space + 1).trimmed()};
}

// A whole number in [inMin, inMax].
bool parseCount(const QString& inText, qint64 inMin, qint64 inMax, qint64* outValue)
{
    // toLongLong() clears ok for empty text, for trailing letters as in "30ms" and for numbers
    // beyond 64 bits, so all of these fail like a number out of range. On failure outValue keeps
    // its old value, which lets a caller preset a default.
    bool ok = false;
    const qint64 value = inText.toLongLong(&ok);
    if (!ok || value < inMin || value > inMax)
        return false;
    *outValue = value;
    return true;
}

// Matches the exact spelling of socketName(), case included. On failure outSocket is not written;
// callers pass an uninitialised variable and may read it only after a true result.
bool parseSocket(const QString& inName, Socket* outSocket)
{
    for (Socket socket : {Socket::Command, Socket::Reply, Socket::Message}) {
        if (inName == socketName(socket)) {
            *outSocket = socket;
            return true;
        }
    }
    return false;
}

// "\n", "\r", "\t" and "\\" as the bytes they name; any other backslash stays.
QByteArray unescaped(const QString& inText)
{
    // Working on bytes is sound because in UTF-8 a backslash byte never occurs inside a longer
    // character.
    const QByteArray text = inText.toUtf8();
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The '\0' stands in for "nothing follows", so a backslash at the very end matches no
        // escape and is copied as it is.
        const char next = i + 1 < text.size() ? text.at(i + 1) : '\0';
        if (text.at(i) == '\\' && (next == 'n' || next == 'r' || next == 't' || next == '\\')) {
            bytes += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : '\\';
            // Skips the second character of the pair, so it can't start another escape: a typed
            // \\n becomes a backslash and the letter n, not a backslash and a newline.
            ++i;
        } else {
            bytes += text.at(i);
        }
    }
    return bytes;
}

// A name typed with or without double quotes around it.
QString unquoted(const QString& inText)
{
    // The length check keeps a single quotation mark from counting as both the opening and the
    // closing one. A typed "" becomes an empty name, which the callers treat as a missing one.
    if (inText.size() >= 2 && inText.startsWith(QLatin1Char('"')) && inText.endsWith(QLatin1Char('"')))
        return inText.mid(1, inText.size() - 2);
    return inText;
}

} // namespace

// The newline isn't counted, so a line of exactly 1048576 bytes still runs. feed() applies the
// limit both to complete lines and to an unfinished one, which bounds what is kept between calls.
const qsizetype FakeHostConsole::kMaxLineBytes = 1024 * 1024;

// inQuit is called without a check when "quit" is typed, so it must hold a function: calling an
// empty std::function throws std::bad_function_call.
FakeHostConsole::FakeHostConsole(FakeLightroom& ioHost, Writer inOut, Writer inErr, std::function<void()> inQuit)
    : mHost(ioHost)
    , mOut(std::move(inOut))
    , mErr(std::move(inErr))
    , mQuit(std::move(inQuit))
{
}

// Takes input in pieces of any size: one call may finish several lines or none. "sta" followed by
// "te\nhelp\n" runs "state" and then "help", both during the second call.
void FakeHostConsole::feed(const QByteArray& inBytes)
{
    mBuffer += inBytes;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = mBuffer.indexOf('\n', start);
        if (end < 0)
            break;
        // This newline ends a line whose beginning was already dropped and reported. Its tail must
        // not run as a command, so only the flag is cleared, and the next line is handled
        // normally.
        if (mDiscarding)
            mDiscarding = false;
        else if (end - start > kMaxLineBytes)
            error(QStringLiteral("a line of over %1 bytes, ignored").arg(kMaxLineBytes));
        else
            runLine(mBuffer.mid(start, end - start));
        // Steps over the newline. The buffer is cut once after the loop rather than for each line,
        // so the remaining bytes are moved a single time.
        start = end + 1;
    }
    mBuffer.remove(0, start);
    // Without this check a line that never ends would grow the buffer without limit. The flag also
    // makes the error appear once per line, however many further pieces of that line arrive.
    if (!mDiscarding && mBuffer.size() > kMaxLineBytes) {
        error(QStringLiteral("a line of over %1 bytes, ignored").arg(kMaxLineBytes));
        mDiscarding = true;
    }
    // Runs on every call while the line is being skipped, so its later pieces aren't collected
    // either.
    if (mDiscarding)
        mBuffer.clear();
}

// A blank line, or one of spaces only, has no first word and is passed over without an error.
void FakeHostConsole::runLine(const QByteArray& inLine)
{
    const auto [word, rest] = splitFirst(QString::fromUtf8(inLine));
    if (!word.isEmpty())
        runWords(word, rest);
}

QByteArray FakeHostConsole::helpText()
{
    QString text = QStringLiteral("A PHOTO is a file name, a path inside the catalog or a uuid; a FOLDER is a path inside\n"
                                  "the catalog (. for the catalog itself). Commands, with an example of each:\n");
    for (const HelpEntry& entry : kHelp) {
        // A negative width pads on the right, which lines up the columns at 24 and 62 characters;
        // longer texts are not cut and push the next column along. The calls to arg() are chained,
        // so a help text must not hold a marker such as %2, which a later call would replace.
        QString line = QStringLiteral("  %1 %2 %3")
                           .arg(QLatin1String(entry.syntax), -24)
                           .arg(QLatin1String(entry.what), -62)
                           .arg(QLatin1String(entry.example));
        // Rows without an example would otherwise end in the padding of their columns.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        text += line + QLatin1Char('\n');
    }
    return text.toUtf8();
}

// Words are matched exactly, case included. Each branch either reports by itself or leaves that to
// its handler; "quit" prints nothing.
void FakeHostConsole::runWords(const QString& inWord, const QString& inRest)
{
    if (inWord == QLatin1String("help")) {
        mOut(helpText());
    } else if (inWord == QLatin1String("quit")) {
        mQuit();
    } else if (inWord == QLatin1String("state")) {
        mOut(QJsonDocument(mHost.state()).toJson(QJsonDocument::Indented));
    } else if (inWord == QLatin1String("photos")) {
        for (const QString& uuid : mHost.photoIds())
            say(uuid + QLatin1Char(' ') + mHost.photoRelativePath(uuid));
    } else if (inWord == QLatin1String("source")) {
        chooseSource(inRest);
    } else if (inWord == QLatin1String("target") || inWord == QLatin1String("select")) {
        choosePhotos(inWord, inRest);
    } else if (inWord == QLatin1String("settings") || inWord == QLatin1String("message")) {
        sendObject(inWord, inRest);
    } else if (inWord == QLatin1String("module")) {
        if (inRest != QLatin1String("develop") && inRest != QLatin1String("library"))
            return error(QStringLiteral("module takes develop or library"));
        // The module is set before the announcement, so the host is already in the new module when
        // it announces the target photo.
        mHost.setModuleName(inRest);
        mHost.announceTargetPhoto();
        say(QStringLiteral("module: ") + inRest);
    } else if (inWord == QLatin1String("fault")) {
        setFault(inRest);
    } else if (inWord == QLatin1String("clear")) {
        // A bare "clear" drops all faults, while "clear *" passes the empty name under which
        // setFault() stores a fault for every command.
        if (inRest.isEmpty())
            mHost.clearFaults();
        else
            mHost.clearFault(inRest == QLatin1String("*") ? QString() : inRest);
        say(QStringLiteral("faults cleared"));
    } else if (inWord == QLatin1String("flood")) {
        startFlood(inRest);
    } else if (inWord == QLatin1String("close")) {
        Socket socket;
        if (!parseSocket(inRest, &socket))
            return error(QStringLiteral("close takes command, reply or message"));
        mHost.closeSocket(socket);
        say(QStringLiteral("closed Kavora's %1 socket").arg(inRest));
    } else if (inWord == QLatin1String("ports")) {
        writePortsFile(inRest);
    } else {
        error(QStringLiteral("unknown command %1").arg(quoted(inWord)));
    }
}

void FakeHostConsole::chooseSource(const QString& inRest)
{
    // Only a leading brace selects JSON, so a folder whose name starts with one can still be given
    // in quotes: "{old}" begins with a quotation mark and is looked up as the folder {old}.
    if (inRest.startsWith(QLatin1Char('{'))) {
        sendObject(QStringLiteral("source"), inRest);
        return;
    }
    const QString name = unquoted(inRest);
    if (name.isEmpty())
        return error(QStringLiteral("source takes a folder of the catalog or a JSON object"));
    const QString folder = mHost.catalogFolderNamed(name);
    // An unknown name and a folder the host refuses give the same message.
    if (folder.isEmpty() || !mHost.setActiveSourceFolder(folder))
        return error(QStringLiteral("no folder %1 inside the catalog %2").arg(quoted(name), mHost.catalogFolder()));
    say(QStringLiteral("active source: %1").arg(folder));
}

// Serves both "target" and "select". All names are resolved before the host is asked to select, so
// one wrong name among several leaves the selection as it was.
void FakeHostConsole::choosePhotos(const QString& inWord, const QString& inRest)
{
    if (inWord == QLatin1String("target") && inRest.startsWith(QLatin1Char('{'))) {
        sendObject(inWord, inRest);
        return;
    }
    // "target" names one photo (spaces and all); "select" several photos and folders, quoted
    // when they hold spaces.
    const bool isTarget = inWord == QLatin1String("target");
    // splitCommand() honours double quotes: "My Trip" rocket-1.jpg gives two names. It returns an
    // empty list for empty input, whereas "target" gives a list with one empty name, hence the two
    // tests that follow.
    const QStringList names = isTarget ? QStringList{unquoted(inRest)} : QProcess::splitCommand(inRest);
    if (names.isEmpty() || names.first().isEmpty())
        return error(isTarget ? QStringLiteral("target takes a photo of the catalog or a JSON object")
                              : QStringLiteral("select takes photos and folders of the catalog"));
    QStringList uuids;
    for (const QString& name : names) {
        // A failed lookup shows as an empty list from photosToSelect() or as one empty string from
        // photoNamed(). Both have already printed the reason, so the return below is silent.
        const QStringList named = isTarget ? QStringList{photoNamed(name)} : photosToSelect(name);
        if (named.isEmpty() || named.first().isEmpty())
            return;
        uuids.append(named);
    }
    if (!mHost.setSelectedPhotos(uuids))
        return error(QStringLiteral("the photos could not be selected"));
    mHost.announceTargetPhoto();
    // Read back after the selection because the host decides the target: for "select" it may be
    // the earlier target rather than the first name typed.
    const QJsonObject state = mHost.state();
    const QString target = state.value(QStringLiteral("target_photo_id")).toString();
    const QString targetText = QStringLiteral("target photo: %1 (%2)").arg(mHost.photoRelativePath(target), target);
    if (isTarget)
        return say(targetText);
    // Counted from the host's state, not from uuids, which holds a photo twice when it is named
    // both by itself and through its folder.
    const qsizetype count = state.value(QStringLiteral("selected_photo_ids")).toArray().size();
    const QString selected = count == 1 ? QStringLiteral("1 photo") : QStringLiteral("%1 photos").arg(count);
    say(QStringLiteral("selected %1; %2").arg(selected, targetText));
}

// Tries the name as a photo first and as a folder only if no photo matches. An empty result means
// that an error has been printed.
QStringList FakeHostConsole::photosToSelect(const QString& inName)
{
    // A folder whose name a photo's file name shares is reached by its trailing "/".
    if (!inName.endsWith(QLatin1Char('/'))) {
        const QStringList uuids = mHost.photoIdsNamed(inName);
        if (uuids.size() == 1)
            return uuids;
        // An ambiguous photo name stops here instead of falling through to a folder of the same
        // name.
        if (uuids.size() > 1) {
            severalPhotos(inName, uuids);
            return {};
        }
    }
    const QString folder = mHost.catalogFolderNamed(inName);
    if (folder.isEmpty()) {
        error(QStringLiteral("no photo or folder %1 in the catalog (photos lists the photos)").arg(quoted(inName)));
        return {};
    }
    const QStringList uuids = mHost.photoIdsInFolder(folder);
    if (uuids.isEmpty())
        error(QStringLiteral("the folder %1 holds no photos").arg(quoted(inName)));
    return uuids;
}

// Returns an empty string, with the error already printed, unless exactly one photo has the name.
QString FakeHostConsole::photoNamed(const QString& inName)
{
    const QStringList uuids = mHost.photoIdsNamed(inName);
    if (uuids.size() == 1)
        return uuids.first();
    if (uuids.isEmpty())
        error(QStringLiteral("no photo %1 in the catalog (photos lists them)").arg(quoted(inName)));
    else
        severalPhotos(inName, uuids);
    return QString();
}

// Lists the relative path of every match, so that the user can copy one of them into the next
// command.
void FakeHostConsole::severalPhotos(const QString& inName, const QStringList& inUuids)
{
    QStringList paths;
    for (const QString& uuid : inUuids)
        paths.append(mHost.photoRelativePath(uuid));
    error(QStringLiteral("%1 names %2 photos (%3); give its path").arg(quoted(inName)).arg(inUuids.size()).arg(paths.join(QStringLiteral(", "))));
}

// inWord selects the host call and also names the command in the error. Members aren't checked
// here: any JSON object is passed on.
void FakeHostConsole::sendObject(const QString& inWord, const QString& inRest)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(inRest.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        // Text such as [1] parses without error but holds an array, so the parser has no reason to
        // offer and one is supplied.
        const QString why = parseError.error != QJsonParseError::NoError ? parseError.errorString() : QStringLiteral("not an object");
        return error(QStringLiteral("%1 takes a JSON object: %2").arg(inWord, why));
    }
    const QJsonObject object = doc.object();
    QString sent;
    if (inWord == QLatin1String("target")) {
        mHost.sendTargetPhotoChanged(object);
        sent = QStringLiteral("target_photo_changed");
    } else if (inWord == QLatin1String("settings")) {
        mHost.sendTargetSettingsChanged(object);
        sent = QStringLiteral("target_settings_changed");
    } else if (inWord == QLatin1String("source")) {
        mHost.sendActiveSourceChanged(object);
        sent = QStringLiteral("active_source_changed");
    } else {
        // Reached for "message", the one remaining word the callers pass. An object without a text
        // member "message" is sent all the same and reported as sent "".
        mHost.sendMessage(object);
        sent = object.value(QStringLiteral("message")).toString();
    }
    say(QStringLiteral("sent %1").arg(quoted(sent)));
}

// Reads a mode and its argument: "split 3 50" gives the mode "split" and the argument "3 50",
// which is split again into 3 pieces and a gap of 50 ms. On success outFault is set; on failure
// only outError is, and printing it is left to the caller.
bool FakeHostConsole::parseFault(const QString& inText, Fault* outFault, QString* outError)
{
    const auto [mode, argument] = splitFirst(inText);
    qint64 number = 0;
    // Shared by the modes without an argument, so that "stall 5" is refused rather than having its
    // 5 ignored.
    auto noArgument = [&](const Fault& inFault) {
        if (!argument.isEmpty()) {
            *outError = QStringLiteral("%1 takes nothing after it").arg(mode);
            return false;
        }
        *outFault = inFault;
        return true;
    };
    if (mode == QLatin1String("stall"))
        return noArgument(Fault::stalled());
    if (mode == QLatin1String("invalid"))
        return noArgument(Fault::invalid());
    if (mode == QLatin1String("late")) {
        if (!parseCount(argument, 0, kMaxLateMs, &number)) {
            *outError = QStringLiteral("late takes milliseconds, 0 to %1").arg(kMaxLateMs);
            return false;
        }
        *outFault = Fault::delayed(int(number));
        return true;
    }
    if (mode == QLatin1String("split")) {
        const auto [pieces, gap] = splitFirst(argument);
        // Stays at 30 when no gap is typed, since parseCount() is then not called for it. A gap
        // that is typed but invalid fails the whole command.
        qint64 gapMs = 30;
        if (!parseCount(pieces, 1, kMaxSplitPieces, &number) || (!gap.isEmpty() && !parseCount(gap, 0, kMaxSplitGapMs, &gapMs))) {
            *outError = QStringLiteral("split takes a count of pieces, 1 to %1, and milliseconds between them, 0 to %2")
                            .arg(kMaxSplitPieces)
                            .arg(kMaxSplitGapMs);
            return false;
        }
        *outFault = Fault::split(int(number), int(gapMs));
        return true;
    }
    if (mode == QLatin1String("merge")) {
        // The added line has to end in a newline to be a complete line of its own. One typed at
        // the end as \n is kept and not doubled.
        QByteArray second = argument.isEmpty() ? QByteArrayLiteral("{}") : unescaped(argument);
        if (!second.endsWith('\n'))
            second += '\n';
        *outFault = Fault::merged(second);
        return true;
    }
    if (mode == QLatin1String("oversize")) {
        if (!parseCount(argument, 1, kMaxOversizeBytes, &number)) {
            *outError = QStringLiteral("oversize takes a size in bytes, 1 to %1").arg(kMaxOversizeBytes);
            return false;
        }
        *outFault = Fault::oversized(number);
        return true;
    }
    if (mode == QLatin1String("raw")) {
        if (argument.isEmpty()) {
            *outError = QStringLiteral("raw takes the text to write");
            return false;
        }
        *outFault = Fault::raw(unescaped(argument));
        // Unlike "merge", no newline is added, so text typed without \n goes out as an unfinished
        // line. Spaces around the text were trimmed by splitFirst(); a tab or newline at either
        // end survives only when typed as an escape.
        return true;
    }
    if (mode == QLatin1String("close")) {
        Socket socket;
        if (!parseSocket(argument, &socket)) {
            *outError = QStringLiteral("close takes command, reply or message");
            return false;
        }
        *outFault = Fault::closing(socket);
        return true;
    }
    *outError = mode.isEmpty() ? QStringLiteral("a fault needs a mode") : QStringLiteral("unknown fault %1").arg(quoted(mode));
    return false;
}

// The checks run from the command to the mode to whether the two fit together; the last needs the
// parsed kind of fault, so it can't come earlier. A failed check leaves the faults already set
// untouched.
void FakeHostConsole::setFault(const QString& inRest)
{
    const auto [command, faultText] = splitFirst(inRest);
    if (command.isEmpty())
        return error(QStringLiteral("fault takes a command (or *), a mode and its argument"));
    // The star isn't a command name, so it has to bypass the vocabulary check. It reaches the host
    // as an empty name.
    if (command != QLatin1String("*") && FakeLightroom::wayOf(command) == Way::Unknown)
        return error(QStringLiteral("%1 is not a command of the host").arg(quoted(command)));
    Fault fault;
    QString parseError;
    if (!parseFault(faultText, &fault, &parseError))
        return error(parseError);
    // Nothing is ever written back for a write-only command: only closing a socket shows.
    if (FakeLightroom::wayOf(command) == Way::WriteOnly && fault.kind != Fault::Kind::CloseSocket)
        return error(QStringLiteral("%1 gets no answer; only close applies to it").arg(command));
    mHost.setFault(command == QLatin1String("*") ? QString() : command, fault);
    say(QStringLiteral("fault for %1: %2").arg(command == QLatin1String("*") ? QStringLiteral("every command") : command, faultText));
}

void FakeHostConsole::startFlood(const QString& inRest)
{
    const auto [countText, kind] = splitFirst(inRest);
    qint64 count = 0;
    // The count is limited only by its 64-bit type. The test for a space refuses a second word, as
    // in "flood 10 undo redo", which would otherwise become part of the kind.
    if (!parseCount(countText, 1, std::numeric_limits<qint64>::max(), &count) || kind.isEmpty() || kind.contains(QLatin1Char(' ')))
        return error(QStringLiteral("flood takes a count and one message kind"));
    mHost.flood(count, mHost.incomingMessage(kind));
    say(QStringLiteral("flooding Kavora with %1 %2 messages").arg(count).arg(quoted(kind)));
}

void FakeHostConsole::writePortsFile(const QString& inRest)
{
    // A bare "ports" thus restores the good file after a broken one was written.
    const QString name = inRest.isEmpty() ? QStringLiteral("good") : inRest;
    for (const PortsFileFaultName& entry : kPortsFileFaults) {
        if (name == QLatin1String(entry.name)) {
            // A failed write reports the host's own error text, and the success line names the
            // path, so the user can find the file.
            if (!mHost.writePortsFile(entry.fault))
                return error(mHost.errorString());
            say(QStringLiteral("wrote the ports file (%1): %2").arg(name, mHost.portsFilePath()));
            return;
        }
    }
    error(QStringLiteral("unknown ports file fault %1").arg(quoted(name)));
}

// Errors go to their own writer, so that the results of commands can be captured without them.
void FakeHostConsole::error(const QString& inText)
{
    mErr((inText + kHint + QLatin1Char('\n')).toUtf8());
}

void FakeHostConsole::say(const QString& inText)
{
    mOut((inText + QLatin1Char('\n')).toUtf8());
}

} // namespace fakelr
