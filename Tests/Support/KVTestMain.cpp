// Test main shared by every test program: a QApplication on the offscreen platform, with HOME
// and the XDG folders redirected into a temporary folder that is removed afterwards.
//
// CTest runs each program as one test and knows only its exit code: a program whose tests all
// passed but of which some skipped (no display, no photographs) ends with kSkipReturnCode, which
// Tests/CMakeLists.txt declares as the programs' SKIP_RETURN_CODE, so CTest shows it as skipped
// rather than passed. A failure still ends with GoogleTest's own failing code.

#include "KVTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace KVTest {
extern QString gSandboxRoot;
}

namespace {

// The automake convention, which CTest is told about.
constexpr int kSkipReturnCode = 77;

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 2;
    KVTest::gSandboxRoot = sandbox.path();
    const QByteArray root = sandbox.path().toUtf8();
    setenv("HOME", root.constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").constData(), 1);
    setenv("TMPDIR", (root + "/tmp").constData(), 1);
    for (const char* sub : {"/data", "/config", "/cache", "/runtime", "/tmp"})
        QDir().mkpath(QString::fromUtf8(root + sub));
    QFile::setPermissions(QString::fromUtf8(root + "/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("KavoraTests"));
    QCoreApplication::setApplicationName(QStringLiteral("KavoraTests"));
    const int status = RUN_ALL_TESTS();
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (status == 0 && run.skipped_test_count() > 0) {
        std::printf("%d of %d test(s) skipped: reported to CTest as skipped.\n", run.skipped_test_count(),
                    run.test_to_run_count());
        return kSkipReturnCode;
    }
    return status;
}
