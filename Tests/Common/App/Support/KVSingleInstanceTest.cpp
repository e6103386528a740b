#include "Common/App/Support/KVSingleInstance.h"

#include "HXCore/HXProduct.h"
#include "Support/KVTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

const char* const kHolderVariable = "KV_SINGLE_INSTANCE_HOLDER";
const char* const kHolderReady = "held";
const char* const kForwardedPrefix = "forwarded:";

// In a copy of this program started with kHolderVariable set to a runtime folder, claims the
// guard there, reports every forwarded command line on standard output and waits to be killed.
// (The copy's test main has pointed XDG_RUNTIME_DIR at a sandbox of its own; the variable puts
// it back where the parent wants it.)
class HolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(kHolderVariable))
            return;
        qputenv("XDG_RUNTIME_DIR", qgetenv(kHolderVariable));
        auto* guard = new KVSingleInstance();   // held until the process is killed
        guard->setForwardHandler([](const QString& inCommandLine) {
            printf("%s%s\n", kForwardedPrefix, inCommandLine.toUtf8().constData());
            fflush(stdout);
        });
        const bool running = guard->isAlreadyRunning(kHXProductKavora, QStringLiteral("holder"), false);
        printf("%s %d\n", kHolderReady, running ? 1 : 0);
        fflush(stdout);
        for (;;)
            pause();
    }
};

[[maybe_unused]] ::testing::Environment* const gHolder = ::testing::AddGlobalTestEnvironment(new HolderEnvironment);

QString runtimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

// A copy of this test program holding the guard, for as long as the object lives.
class HolderProcess {
public:
    explicit HolderProcess(const QString& inRuntimeFolder = runtimeFolder())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kHolderVariable), inRuntimeFolder);
        mProcess.setProcessEnvironment(environment);
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=KVSingleInstance.UnknownProductStartsNormally")});
    }
    ~HolderProcess()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(10000);
        }
    }

    // The next line of the holder's output that starts with inPrefix (earlier lines are
    // gtest's banner); empty when the holder ends or stays silent too long.
    QByteArray waitForLine(const char* inPrefix)
    {
        for (;;) {
            while (mProcess.canReadLine()) {
                const QByteArray line = mProcess.readLine().trimmed();
                if (line.startsWith(inPrefix))
                    return line;
            }
            if (!mProcess.waitForReadyRead(20000))
                return QByteArray();
        }
    }

    void killHard()
    {
        mProcess.kill();   // SIGKILL: no destructor, no clean-up of any kind
        mProcess.waitForFinished(10000);
    }

private:
    QProcess mProcess;
};

struct Received {
    QMutex mutex;
    QStringList lines;
    void add(const QString& inLine)
    {
        QMutexLocker lock(&mutex);
        lines.append(inLine);
    }
    QStringList get()
    {
        QMutexLocker lock(&mutex);
        return lines;
    }
};

} // namespace

TEST(KVSingleInstance, UnknownProductStartsNormally)
{
    KVSingleInstance guard;
    EXPECT_FALSE(guard.isAlreadyRunning(CFSTR("NoSuchProduct"), QStringLiteral("x"), false));
}

TEST(KVSingleInstance, GuardNameCarriesKeyAndVersion)
{
    HXProductRef product = HXProductGetProduct(kHXProductKavora, 0);
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(KVSingleInstance::guardName(kHXProductKavora, product),
              QStringLiteral("halvex.Kavora.") + HXCFStringGetQString(HXProductGetVersion(product)));
}

TEST(KVSingleInstance, SecondStartForwardsItsCommandLineOnceAndAnswersRunning)
{
    Received received;
    KVSingleInstance first;
    first.setForwardHandler([&received](const QString& inLine) { received.add(inLine); });
    ASSERT_FALSE(first.isAlreadyRunning(kHXProductKavora, QStringLiteral("first"), false));
    // The same guard asked again is still the running instance, not a second one.
    EXPECT_FALSE(first.isAlreadyRunning(kHXProductKavora, QStringLiteral("first"), false));

    const QString commandLine = QStringLiteral(R"(/opt/Kavora/Kavora --set-graphics-engine=vulkan "a b" ü&arg=1%20+x)");
    KVSingleInstance second;
    EXPECT_TRUE(second.isAlreadyRunning(kHXProductKavora, commandLine, false));
    // The running instance answered only after it took the request, so it is there now.
    EXPECT_EQ(received.get(), QStringList{commandLine});

    // The socket and the guard are private to this user.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString socket = runtime + QLatin1Char('/')
                           + KVSingleInstance::guardName(kHXProductKavora, HXProductGetProduct(kHXProductKavora, 0))
                           + QStringLiteral(".sock");
    ASSERT_TRUE(QFile::exists(socket));
    EXPECT_EQ(QFile::permissions(runtime) & (QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                             | QFileDevice::ExeOther),
              QFileDevice::Permissions());
}

TEST(KVSingleInstance, ForwardRequestRoundTripsAndRejectsOtherRequests)
{
    for (const QString& line : {QString(), QStringLiteral("Kavora"), QStringLiteral("a b\r\n\r\nGET /kavora"),
                                QStringLiteral("ß ✓ %41 & = ?")}) {
        QString parsed = QStringLiteral("unchanged");
        EXPECT_TRUE(KVSingleInstance::parseForwardRequest(KVSingleInstance::forwardRequest(line), parsed));
        EXPECT_EQ(parsed, line);
    }
    const QByteArray others[] = {
        "GET /kavora?arg=x HTTP/1.1\r\n\r\n",
        "GET /layers/instance?arg=x&other=y HTTP/1.1\r\n\r\n",
        "POST /layers/instance?arg=x HTTP/1.1\r\n\r\n",
        "GET /layers/instance?arg=x HTTP/1.1\r\n",
        "",
    };
    for (const QByteArray& request : others) {
        QString parsed;
        EXPECT_FALSE(KVSingleInstance::parseForwardRequest(request, parsed)) << request.constData();
    }
}

TEST(KVSingleInstance, ReleaseFlagGivesTheGuardUpAtOnce)
{
    Received received;
    KVSingleInstance released;
    released.setForwardHandler([&received](const QString& inLine) { received.add(inLine); });
    EXPECT_FALSE(released.isAlreadyRunning(kHXProductKavora, QStringLiteral("one"), true));
    KVSingleInstance next;
    EXPECT_FALSE(next.isAlreadyRunning(kHXProductKavora, QStringLiteral("two"), false));
    EXPECT_TRUE(received.get().isEmpty());
}

TEST(KVSingleInstance, OtherProcessIsFoundAndItsGuardDiesWithIt)
{
    HolderProcess holder;
    ASSERT_EQ(holder.waitForLine(kHolderReady), QByteArray("held 0"));

    KVSingleInstance whileHeld;
    EXPECT_TRUE(whileHeld.isAlreadyRunning(kHXProductKavora, QStringLiteral("second start"), false));
    EXPECT_EQ(holder.waitForLine(kForwardedPrefix), QByteArray("forwarded:second start"));

    // Killed without any chance to clean up: the next start must not be blocked by what it left.
    holder.killHard();
    Received received;
    KVSingleInstance afterCrash;
    afterCrash.setForwardHandler([&received](const QString& inLine) { received.add(inLine); });
    EXPECT_FALSE(afterCrash.isAlreadyRunning(kHXProductKavora, QStringLiteral("after crash"), false));
    // And it takes forwarded starts on the socket the dead one left behind.
    KVSingleInstance third;
    EXPECT_TRUE(third.isAlreadyRunning(kHXProductKavora, QStringLiteral("third"), false));
    EXPECT_EQ(received.get(), QStringList{QStringLiteral("third")});
}

TEST(KVSingleInstance, AnotherUsersInstanceDoesNotBlockThisOne)
{
    // Another user's instance lives in that user's runtime folder.
    const QString otherRuntime = KVTest::makeTempDir(QStringLiteral("other-user-runtime"));
    QFile::setPermissions(otherRuntime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    HolderProcess otherUser(otherRuntime);
    ASSERT_EQ(otherUser.waitForLine(kHolderReady), QByteArray("held 0"));

    KVSingleInstance mine;
    EXPECT_FALSE(mine.isAlreadyRunning(kHXProductKavora, QStringLiteral("mine"), false));

    // Seen from the other user's runtime folder, that instance does run.
    const QByteArray own = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(otherRuntime));
    KVSingleInstance asOtherUser;
    const bool otherRuns = asOtherUser.isAlreadyRunning(kHXProductKavora, QStringLiteral("as other user"), false);
    qputenv("XDG_RUNTIME_DIR", own);
    EXPECT_TRUE(otherRuns);
    EXPECT_EQ(otherUser.waitForLine(kForwardedPrefix), QByteArray("forwarded:as other user"));
}
