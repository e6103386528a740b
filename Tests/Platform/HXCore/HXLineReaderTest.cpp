// The loopback socket layer and the line reader against a plain listening socket.

#include "HXCore/HXLineReader.h"
#include "HXCore/HXLog.h"
#include "HXCore/HXSocket.h"
#include "HXCore/HXStatus.h"

#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

// A connected pair: our HXSocket and the raw descriptor of the server's end.
class SocketPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        mListener = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(mListener, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(mListener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(mListener, 4), 0);
        socklen_t len = sizeof addr;
        ::getsockname(mListener, reinterpret_cast<sockaddr*>(&addr), &len);
        mPort = ntohs(addr.sin_port);

        HXSocketRef socket = nullptr;
        ASSERT_EQ(HXSocketCreate(&socket), kHXStatusOK);
        mSocket = HXSocketHandle::adopt(socket);
        ASSERT_EQ(HXSocketSetAddress(socket, CFSTR("127.0.0.1"), mPort), kHXStatusOK);
        ASSERT_EQ(HXSocketOpen(socket), kHXStatusOK);
        mPeer = ::accept(mListener, nullptr, nullptr);
        ASSERT_GE(mPeer, 0);
    }
    void TearDown() override
    {
        if (mPeer >= 0)
            ::close(mPeer);
        if (mListener >= 0)
            ::close(mListener);
    }
    void peerWrite(const QByteArray& inBytes) { ASSERT_EQ(::write(mPeer, inBytes.constData(), size_t(inBytes.size())), inBytes.size()); }
    void closePeer() { ::close(mPeer); mPeer = -1; }

    int mListener = -1;
    int mPeer = -1;
    unsigned short mPort = 0;
    HXSocketHandle mSocket;
};

} // namespace

TEST_F(SocketPair, LinesAreSplitWhateverTheChunks)
{
    HXLineReader reader(mSocket.get());
    peerWrite("{\"a\":1}\n{\"b\":2}\n{\"c\"");
    QByteArray line;
    ASSERT_EQ(reader.readLine(line, 2000), kHXStatusOK);
    EXPECT_EQ(line, "{\"a\":1}");
    ASSERT_EQ(reader.readLine(line, 2000), kHXStatusOK);
    EXPECT_EQ(line, "{\"b\":2}");
    // The third line is incomplete: nothing more arrives within the time-out.
    EXPECT_EQ(reader.readLine(line, 50), kHXStatusTimeout);
    peerWrite(":3}\n");
    ASSERT_EQ(reader.readLine(line, 2000), kHXStatusOK);
    EXPECT_EQ(line, "{\"c\":3}");
}

TEST_F(SocketPair, LongLineIsRefusedAndTheNextOneRead)
{
    HXLogCapture log;
    HXLineReader reader(mSocket.get(), 16);
    // Once as a complete line in one chunk, once growing past the cap before its newline.
    peerWrite(QByteArray(40, 'x') + "\nok\n");
    QByteArray line;
    EXPECT_EQ(reader.readLine(line, 2000), kHXStatusTooLarge);
    ASSERT_EQ(reader.readLine(line, 2000), kHXStatusOK);
    EXPECT_EQ(line, "ok");
    peerWrite(QByteArray(20, 'y'));
    EXPECT_EQ(reader.readLine(line, 2000), kHXStatusTooLarge);
    peerWrite(QByteArray(30, 'y') + "\nnext\n");
    ASSERT_EQ(reader.readLine(line, 2000), kHXStatusOK);
    EXPECT_EQ(line, "next");
    EXPECT_EQ(log.countStatus(kHXStatusTooLarge), 2);
}

TEST_F(SocketPair, EndOfStreamIsAnError)
{
    HXLineReader reader(mSocket.get());
    peerWrite("last\npartial");
    closePeer();
    QByteArray line;
    ASSERT_EQ(reader.readLine(line, 2000), kHXStatusOK);
    EXPECT_EQ(line, "last");
    EXPECT_EQ(reader.readLine(line, -1), kHXStatusClosed);
    EXPECT_EQ(reader.readLine(line, -1), kHXStatusClosed);
}

TEST_F(SocketPair, CloseWakesABlockedReader)
{
    int status = -1;
    std::thread reader([&] {
        HXLineReader lines(mSocket.get());
        QByteArray line;
        status = lines.readLine(line, -1);
    });
    // The reader may or may not be blocked yet; either way it must end with kHXStatusClosed.
    EXPECT_EQ(HXSocketClose(mSocket.get()), kHXStatusOK);
    reader.join();
    EXPECT_EQ(status, kHXStatusClosed);
    EXPECT_FALSE(HXSocketIsOpen(mSocket.get()));
}

TEST_F(SocketPair, WritingToADeadPeerFailsWithoutASignal)
{
    closePeer();
    const QByteArray bytes(256 * 1024, 'z');
    int status = kHXStatusOK;
    // The first write may still be accepted by the kernel; the reset shows on a later one.
    for (int i = 0; i < 20 && status == kHXStatusOK; ++i) {
        size_t count = size_t(bytes.size());
        status = HXSocketWriteChunk(mSocket.get(), bytes.constData(), &count);
    }
    EXPECT_EQ(status, kHXStatusClosed);
}

TEST_F(SocketPair, LargeWritesAreCompleted)
{
    const QByteArray bytes(4 * 1024 * 1024, 'w');
    QByteArray received;
    std::thread drain([&] {
        char buffer[65536];
        while (received.size() < bytes.size()) {
            const ssize_t n = ::read(mPeer, buffer, sizeof buffer);
            if (n <= 0)
                break;
            received.append(buffer, n);
        }
    });
    size_t count = size_t(bytes.size());
    EXPECT_EQ(HXSocketWriteChunk(mSocket.get(), bytes.constData(), &count), kHXStatusOK);
    EXPECT_EQ(count, size_t(bytes.size()));
    drain.join();
    EXPECT_EQ(received, bytes);
}

TEST_F(SocketPair, PendingBytesAreSeenWithoutWaitingOrConsuming)
{
    HXLineReader reader(mSocket.get(), 16);
    EXPECT_FALSE(reader.hasPendingBytes());
    peerWrite("one\nhalf");
    QByteArray line;
    ASSERT_EQ(reader.readLine(line, 2000), kHXStatusOK);
    EXPECT_EQ(line, "one");
    // The partial line is buffered: pending, and still read whole once it ends.
    EXPECT_TRUE(reader.hasPendingBytes());
    peerWrite("-rest\n");
    ASSERT_EQ(reader.readLine(line, 2000), kHXStatusOK);
    EXPECT_EQ(line, "half-rest");
    EXPECT_FALSE(reader.hasPendingBytes());
    // Bytes still in the socket count; so does the rest of a refused line.
    peerWrite("late\n");
    // Loopback delivery is not instant: poll for a bounded while.
    bool seen = false;
    for (int i = 0; i < 200 && !seen; ++i) {
        seen = reader.hasPendingBytes();
        if (!seen)
            QThread::msleep(10);
    }
    EXPECT_TRUE(seen);
    ASSERT_EQ(reader.readLine(line, 2000), kHXStatusOK);
    EXPECT_EQ(line, "late");
    peerWrite(QByteArray(40, 'x'));
    EXPECT_EQ(reader.readLine(line, 2000), kHXStatusTooLarge);
    EXPECT_TRUE(reader.hasPendingBytes());
}

TEST(HXSocket, OnlyLoopbackAddressesAndRealPorts)
{
    HXSocketRef socket = nullptr;
    ASSERT_EQ(HXSocketCreate(&socket), kHXStatusOK);
    const HXSocketHandle handle = HXSocketHandle::adopt(socket);
    EXPECT_EQ(HXSocketSetAddress(socket, CFSTR("192.168.1.1"), 80), kHXStatusBadInput);
    EXPECT_EQ(HXSocketSetAddress(socket, CFSTR("localhost.example"), 80), kHXStatusBadInput);
    EXPECT_EQ(HXSocketSetAddress(socket, CFSTR("127.0.0.1"), 0), kHXStatusBadInput);
    EXPECT_EQ(HXSocketOpen(socket), kHXStatusBadInput);
    size_t count = 4;
    EXPECT_EQ(HXSocketWriteChunk(socket, "abc\n", &count), kHXStatusClosed);
}
