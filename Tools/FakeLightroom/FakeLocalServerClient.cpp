/*
 * Sends one HTTP GET over a fresh loopback socket and blocks until the response is complete, the
 * connection ends or the time runs out. The bytes read pile up in one buffer, and each pass of the
 * read loop looks at that buffer again before it waits for more. The header block decides how the
 * end of the body is found: by chunks, by a length or by the closing of the connection. Nothing is
 * kept between calls.
 */
#include "FakeLocalServerClient.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

namespace fakelr {

namespace {

// Starts again from the first chunk on each call, so the caller passes the whole body read so far.
// For "5\r\nhello\r\n0\r\n\r\n" the first size line ends at 1, "hello" is taken from 3, and the
// next size line starts at 10, where the 0 ends the body. When data runs short, the chunks decoded
// so far are returned with outComplete false.
QByteArray decodeChunked(const QByteArray& inBody, bool* outComplete)
{
    QByteArray out;
    qsizetype at = 0;
    *outComplete = false;
    for (;;) {
        const qsizetype lineEnd = inBody.indexOf("\r\n", at);
        if (lineEnd < 0)
            return out;
        bool ok = false;
        const qint64 size = inBody.mid(at, lineEnd - at).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok)
            return out;
        if (size == 0) {
            *outComplete = true;
            return out;
        }
        // A chunk counts only once its closing line break is there too; until then it waits for a
        // later call.
        if (lineEnd + 2 + size + 2 > inBody.size())
            return out;
        out += inBody.mid(lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
}

} // namespace

ServerResponse FakeLocalServerClient::get(quint16 inPort, const QString& inCmd,
                                          const QList<QPair<QString, QString>>& inParams, int inTimeoutMs)
{
    ServerResponse response;
    const quint16 port = inPort;
    if (port == 0) {
        response.error = QStringLiteral("Kavora has announced no server port");
        return response;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("cmd"), inCmd);
    for (const auto& param : inParams)
        query.addQueryItem(param.first, param.second);
    const QByteArray target = "/kavora?" + query.toString(QUrl::FullyEncoded).toUtf8();

    // One time budget covers connecting, writing and reading, so each step gets only what the
    // earlier ones left.
    QDeadlineTimer deadline(inTimeoutMs);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) {
        response.error = socket.errorString();
        return response;
    }
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                 "\r\nConnection: close\r\n\r\n");
    if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) {
        response.error = socket.errorString();
        return response;
    }

    QByteArray data;
    qsizetype headerEnd = -1;
    qint64 contentLength = -1;
    bool chunked = false;
    for (;;) {
        if (headerEnd < 0) {
            headerEnd = data.indexOf("\r\n\r\n");
            if (headerEnd >= 0) {
                const QList<QByteArray> lines = data.left(headerEnd).split('\n');
                const QList<QByteArray> status = lines.first().trimmed().split(' ');
                // "HTTP/1.1 200 OK" gives 200. The status does not affect ok: a complete 404
                // response is still ok.
                response.httpStatus = status.size() > 1 ? status.at(1).toInt() : 0;
                for (const QByteArray& line : lines.mid(1)) {
                    const qsizetype colon = line.indexOf(':');
                    const QByteArray name = line.left(colon).trimmed().toLower();
                    const QByteArray value = line.mid(colon + 1).trimmed();
                    if (name == "content-length")
                        contentLength = value.toLongLong();
                    else if (name == "transfer-encoding" && value.toLower().contains("chunked"))
                        chunked = true;
                }
            }
        }
        if (headerEnd >= 0) {
            const QByteArray body = data.mid(headerEnd + 4);
            if (chunked) {
                bool complete = false;
                response.body = decodeChunked(body, &complete);
                if (complete) {
                    response.ok = true;
                    return response;
                }
            } else if (contentLength >= 0 && body.size() >= contentLength) {
                // Bytes past the announced length are cut off.
                response.body = body.left(contentLength);
                response.ok = true;
                return response;
            } else {
                response.body = body;
            }
        }
        // The buffer was examined above in this same pass, so a response whose last bytes came
        // with the disconnect has already been recognised.
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0) {
            // Without a length the body ends with the connection.
            response.ok = headerEnd >= 0 && contentLength < 0 && !chunked;
            if (!response.ok)
                response.error = QStringLiteral("the connection closed before the response was complete");
            return response;
        }
        if (deadline.hasExpired()) {
            response.error = QStringLiteral("no complete response in time");
            return response;
        }
        // Waits at most 100 ms at a time, so the connection state and the deadline are checked
        // again even when nothing arrives.
        if (socket.bytesAvailable() == 0)
            socket.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 100)));
        data += socket.readAll();
    }
}

} // namespace fakelr
