#pragma once

#include <QString>

// Helpers shared by the test programs.
namespace KVTest {

// The temporary folder that HOME and the XDG folders point into for this test program.
QString sandboxRoot();
// A fresh empty folder inside the sandbox.
QString makeTempDir(const QString& inPrefix = QStringLiteral("t"));
// The committed test data folder (Tests/Data).
QString dataDir();

} // namespace KVTest
