/*
 * Keeps the books of the wire. Each line in or out gets a serial and a transcript entry, and an
 * outgoing one also counts as unwritten until stampWritten() or forgetUnwritten() takes it off
 * again. Faults are handed out here too, one command at a time.
 */
#include "FakeHostShared.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace fakelr {

QByteArray frameLine(const QJsonValue& inValue)
{
    QJsonDocument doc;
    if (inValue.isArray())
        doc = QJsonDocument(inValue.toArray());
    else
        doc = QJsonDocument(inValue.toObject());
    return doc.toJson(QJsonDocument::Compact) + '\n';
}

qint64 FakeHostShared::record(Socket inSocket, bool inReceived, const QByteArray& inLine, qint64 inRepeat)
{
    TranscriptEntry entry;
    entry.socket = inSocket;
    entry.received = inReceived;
    entry.line = inLine;
    entry.msecsSinceStart = clock.isValid() ? clock.elapsed() : 0;
    entry.serial = mNextSerial++;
    // A flood makes one entry and raises unwritten by one, whatever inRepeat is, to match the
    // single serial that is stamped for it later.
    entry.repeat = inRepeat;
    transcript.append(entry);
    if (inReceived)
        received[indexOf(inSocket)].append(inLine);
    else
        ++unwritten[indexOf(inSocket)];
    if (transcriptFile.isOpen()) {
        transcriptFile.write(QByteArray::number(entry.msecsSinceStart) + ' ' + socketName(inSocket).toLatin1() +
                             (inReceived ? " < " : " > ") + inLine +
                             (inRepeat > 1 ? " (" + QByteArray::number(inRepeat) + " times)" : QByteArray()) + '\n');
        transcriptFile.flush();
    }
    changed.notify_all();
    return entry.serial;
}

QList<qint64> FakeHostShared::recordSent(Socket inSocket, const QByteArray& inBytes)
{
    QList<qint64> serials;
    qsizetype start = 0;
    while (start < inBytes.size()) {
        // "a\nb" is recorded as "a" and "b"; after "a\n" start is 2, the size, so no empty line
        // follows.
        qsizetype end = inBytes.indexOf('\n', start);
        if (end < 0)
            end = inBytes.size();
        serials.append(record(inSocket, false, inBytes.mid(start, end - start)));
        start = end + 1;
    }
    return serials;
}

void FakeHostShared::stampWritten(Socket inSocket, const QList<qint64>& inSerials)
{
    if (inSerials.isEmpty())
        return;
    const qint64 now = clock.isValid() ? clock.elapsed() : 0;
    // The lines written are among the latest; a cleared transcript simply has no entry left.
    for (qsizetype i = transcript.size() - 1; i >= 0; --i) {
        TranscriptEntry& entry = transcript[i];
        // Serials grow along the transcript, so the first older one ends the search; inSerials
        // must start with its lowest.
        if (entry.serial < inSerials.first())
            break;
        if (inSerials.contains(entry.serial))
            entry.msecsWritten = now;
    }
    unwritten[indexOf(inSocket)] = qMax(0, unwritten[indexOf(inSocket)] - int(inSerials.size()));
    changed.notify_all();
}

void FakeHostShared::forgetUnwritten(Socket inSocket, int inCount)
{
    unwritten[indexOf(inSocket)] = qMax(0, unwritten[indexOf(inSocket)] - inCount);
    changed.notify_all();
}

Fault FakeHostShared::takeFault(const QString& inCmd)
{
    auto it = faults.find(inCmd);
    // A command without a fault of its own falls back to the one stored under the empty name.
    if (it == faults.end())
        it = faults.find(QString());
    if (it == faults.end())
        return Fault();
    // Copied first, because erase() invalidates the iterator. A times of 2 serves two commands and
    // is then gone; a negative one is never counted down.
    const Fault fault = it.value();
    if (it->times > 0 && --it->times == 0)
        faults.erase(it);
    return fault;
}

void FakeHostShared::saveState()
{
    stateWriter.changed(state.toJson());
}

} // namespace fakelr
