// Kavora's local server and its request handler, over real HTTP on the loopback interface.

#include "Support/KVLinkTestSupport.h"

#include "Common/App/Support/KVServer.h"

#include "HXCore/HXProduct.h"
#include "HXQtCore/Server/HXQtServer.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpSocket>

using namespace KVLinkTest;

namespace {

// One raw exchange: writes inRequest and reads until the server closes the connection.
// inBindAddress: the local address to connect from (null: any).
QByteArray rawExchange(quint16 inPort, const QByteArray& inRequest, const QHostAddress& inBindAddress = QHostAddress())
{
    QTcpSocket socket;
    // Port 0 lets the system pick a free local port. The bound address is the one the server sees
    // as its peer.
    if (!inBindAddress.isNull() && !socket.bind(inBindAddress, 0))
        return "bind failed";
    socket.connectToHost(QHostAddress::LocalHost, inPort);
    if (!socket.waitForConnected(kWaitMs))
        return "not connected";
    socket.write(inRequest);
    socket.waitForBytesWritten(kWaitMs);
    QByteArray data;
    QDeadlineTimer deadline(kWaitMs);
    // The short waits let the deadline be checked regularly, so a server that never closes the
    // connection costs at most about kWaitMs here.
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(100);
        data += socket.readAll();
    }
    // If the server had already closed before the loop was first tested, its answer is still in
    // the socket's buffer and only this read collects it.
    data += socket.readAll();
    return data;
}

// The server is started once for the whole suite, while the signal connections and recorded values
// belong to a single test. Signals arrive on the server's thread and are read on the test's, hence
// the atomic counter and the mutex around the lists.
class KVServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        HXQtServer* server = HXQtServer::sharedInstance();
        ASSERT_EQ(KVServer::shared().start(server, kHXProductKavora), kHXStatusOK);
        // Port 0 would mean that the server is not listening, and the requests in the tests would
        // have nowhere to go.
        ASSERT_NE(server->listeningPort(), 0);
    }
    static void TearDownTestSuite() { EXPECT_EQ(HXQtServer::sharedInstance()->shutdown(), kHXStatusOK); }

    void SetUp() override
    {
        mPort = HXQtServer::sharedInstance()->listeningPort();
        // Counted where they are emitted (the server's thread).
        KVServer* server = &KVServer::shared();
        // A direct connection runs the lambda inside the emit. A queued one would leave the count
        // waiting for an event loop, and the checks made right after a response could miss it.
        mConnections << QObject::connect(server, &KVServer::exportComplete, server, [this] { ++mExportComplete; },
                                         Qt::DirectConnection);
        mConnections << QObject::connect(server, &KVServer::exportComplete2, server,
                                         [this](const QString& inJobID) {
                                             QMutexLocker lock(&mMutex);
                                             mJobIDs << inJobID;
                                         },
                                         Qt::DirectConnection);
        mConnections << QObject::connect(server, &KVServer::targetPhotoChange, server,
                                         [this](const QString& inID) {
                                             QMutexLocker lock(&mMutex);
                                             mPhotoIDs << inID;
                                         },
                                         Qt::DirectConnection);
    }
    void TearDown() override
    {
        // The lambdas capture this fixture, but the shared server outlives it. A connection left
        // in place would write into a destroyed object on the next signal.
        for (const QMetaObject::Connection& c : std::as_const(mConnections))
            QObject::disconnect(c);
    }
    // Adds up all three signals, so 0 proves that none of them was emitted.
    int signalCount()
    {
        QMutexLocker lock(&mMutex);
        return mExportComplete.load() + int(mJobIDs.size() + mPhotoIDs.size());
    }

    fakelr::FakeLightroom mHost{fakelr::FakeLightroom::Options{}};
    quint16 mPort = 0;
    QList<QMetaObject::Connection> mConnections;
    std::atomic<int> mExportComplete{0};
    QMutex mMutex;
    QStringList mJobIDs;
    QStringList mPhotoIDs;
};

} // namespace

TEST_F(KVServerTest, EachCommandGetsItsAnswerAndSignal)
{
    // Each row gives a command, its parameters, the expected body and the signals expected from
    // it. A missing parameter still emits the signal with an empty string, so {""} means one
    // emission and {} means none. Command names are case-sensitive, and an unknown one is answered
    // with status 200, an empty body and no signal. The id with a space, "&", "=", "+" and "é"
    // must survive URL encoding and decoding unchanged.
    const struct {
        const char* cmd;
        QList<QPair<QString, QString>> params;
        QByteArray body;
        int exportComplete;
        QStringList jobIDs;
        QStringList photoIDs;
    } table[] = {
        {"export_complete", {}, "Output:Pong", 1, {}, {}},
        {"export_complete2", {{"job_id", "J1"}}, "", 0, {"J1"}, {}},
        {"export_complete2", {}, "", 0, {""}, {}},
        {"target_photo_change", {{"uuid", "U-1"}}, "Result:OK", 0, {}, {"U-1"}},
        {"target_photo_change", {}, "Result:OK", 0, {}, {""}},
        {"target_photo_change", {{"uuid", "a b&c=d+é"}}, "Result:OK", 0, {}, {"a b&c=d+é"}},
        {"Export_Complete", {}, "", 0, {}, {}},
        {"ping", {}, "", 0, {}, {}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.cmd);
        // The rows share one fixture, so what the previous row recorded has to go first.
        mExportComplete = 0;
        mJobIDs.clear();
        mPhotoIDs.clear();
        // The GUI thread is blocked here: answers never need it.
        const fakelr::ServerResponse response = mHost.sendServerRequest(row.cmd, row.params, kWaitMs, mPort);
        ASSERT_TRUE(response.ok) << response.error.toStdString();
        EXPECT_EQ(response.httpStatus, 200);
        EXPECT_EQ(response.body, row.body);
        EXPECT_EQ(mExportComplete.load(), row.exportComplete);
        EXPECT_EQ(mJobIDs, row.jobIDs);
        EXPECT_EQ(mPhotoIDs, row.photoIDs);
    }
}

TEST_F(KVServerTest, SignalsReachReceiversOnTheGuiThread)
{
    QObject receiver;
    QStringList ids;
    // No connection type is given, so Qt decides at each emit. The signal comes from the server's
    // thread while the receiver lives in the test's, so the call is queued to the receiver's
    // thread.
    QObject::connect(&KVServer::shared(), &KVServer::targetPhotoChange, &receiver, [&](const QString& inID) {
        EXPECT_EQ(QThread::currentThread(), receiver.thread());
        ids << inID;
    });
    const fakelr::ServerResponse response = mHost.sendServerRequest("target_photo_change", {{"uuid", "X"}}, kWaitMs, mPort);
    EXPECT_EQ(response.body, "Result:OK");
    // The response can arrive before the queued call has run, as that needs this thread's event
    // loop. The list is therefore polled, not checked once.
    EXPECT_TRUE(waitUntil([&] { return ids == QStringList{"X"}; }));
}

TEST_F(KVServerTest, OtherUrisAndMalformedRequestsGetNoContent)
{
    // Only a wrong method (405) or a malformed request line (400) gets an error status; the target
    // without a leading slash counts as malformed. A different path, including "/Kavora" in
    // another case or "/kavora/" with a slash, and a request without cmd get an empty 200.
    const struct {
        const char* request;
        const char* status;
    } table[] = {
        {"GET /Kavora?cmd=export_complete HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK"},
        {"GET /kavora/?cmd=export_complete HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK"},
        {"GET /other?cmd=export_complete HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK"},
        {"GET /kavora HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK"},
        {"GET /kavora?job_id=1 HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK"},
        {"POST /kavora?cmd=export_complete HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405"},
        {"GARBAGE\r\n\r\n", "HTTP/1.1 400"},
        {"GET kavora?cmd=export_complete HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.request);
        const QByteArray answer = rawExchange(mPort, row.request);
        EXPECT_TRUE(answer.startsWith(row.status)) << answer.toStdString();
        EXPECT_TRUE(answer.contains("Content-Length: 0\r\n")) << answer.toStdString();
    }
    // Checked once after all rows, since nothing resets the records in between: several rows carry
    // a valid export_complete command, and a single one taken as real would show here.
    EXPECT_EQ(signalCount(), 0);
}

TEST_F(KVServerTest, OversizedRequestsAndOtherPeersAreRefused)
{
    // The value alone fills the whole allowance, so the request line and headers around it are
    // sure to push the request over the limit.
    const QString big(HXQtServer::kMaxRequestBytes, QLatin1Char('x'));
    const fakelr::ServerResponse oversized = mHost.sendServerRequest("target_photo_change", {{"uuid", big}}, kWaitMs, mPort);
    // Refused with 413, or the connection is reset while the peer is still sending.
    EXPECT_TRUE(!oversized.ok || oversized.httpStatus == 413) << oversized.httpStatus;
    EXPECT_TRUE(oversized.body.isEmpty());
    EXPECT_EQ(signalCount(), 0);
    // A header block that never ends is cut at the cap as well.
    const QByteArray endless = "GET /kavora?cmd=export_complete HTTP/1.1\r\nX-Pad: " + QByteArray(20000, 'p');
    // No blank line ends these headers, so a server without a cap would go on waiting for the
    // rest. An empty answer is accepted too, because a reset can discard the 413 before it is
    // read.
    const QByteArray answer = rawExchange(mPort, endless);
    EXPECT_TRUE(answer.isEmpty() || answer.startsWith("HTTP/1.1 413")) << answer.left(40).toStdString();
    EXPECT_EQ(signalCount(), 0);

    // A connection whose peer is not a loopback address (here: this machine's own network
    // address, routed over loopback) is refused before its request is read.
    QHostAddress external;
    // Takes the first IPv4 address that is not loopback. A machine without one skips the exchange
    // below, and only the address table after it covers other peers.
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            external = address;
            break;
        }
    }
    if (!external.isNull()) {
        // The command itself is valid, so the 403 and the absent signal can only come from the
        // peer's address.
        const QByteArray refused = rawExchange(mPort, "GET /kavora?cmd=export_complete HTTP/1.1\r\n\r\n", external);
        EXPECT_TRUE(refused.startsWith("HTTP/1.1 403")) << refused.toStdString();
        EXPECT_EQ(signalCount(), 0);
    }
    const struct {
        const char* address;
        bool allowed;
    } peers[] = {{"127.0.0.1", true}, {"127.8.9.10", true}, {"::1", true}, {"::ffff:127.0.0.1", true},
                 {"192.0.2.7", false}, {"10.0.0.1", false}, {"fd00::2", false}, {"::ffff:10.0.0.1", false}};
    for (const auto& peer : peers)
        EXPECT_EQ(HXQtServer::isAllowedPeer(QHostAddress(QString::fromLatin1(peer.address))), peer.allowed) << peer.address;

    // The server still serves the next request.
    const fakelr::ServerResponse next = mHost.sendServerRequest("export_complete", {}, kWaitMs, mPort);
    EXPECT_EQ(next.body, "Output:Pong");
}
