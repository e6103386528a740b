// Temporary folders on Windows: a lock file inside, opened without sharing, holds the folder;
// the system closes it when its process ends, however it ends.

#include "HXTempFolder.h"

#include "HXCore/HXLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <windows.h>

namespace {

const wchar_t* const kHoldName = L"\\.hold";

// Share mode 0 makes any second open of the file fail with ERROR_SHARING_VIOLATION while this
// handle lives, in this process or another; removeLeftovers tells folders in use by that.
HANDLE openHold(const QString& inFolder, DWORD inDisposition)
{
    const std::wstring path = QDir::toNativeSeparators(inFolder).toStdWString() + kHoldName;
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, inDisposition,
                       FILE_ATTRIBUTE_HIDDEN, nullptr);
}

} // namespace

HXTempFolder::HXTempFolder(const QString& inPrefix)
{
    QTemporaryDir made(QDir::tempPath() + QLatin1Char('/') + inPrefix + QStringLiteral("XXXXXX"));
    if (!made.isValid()) {
        mError = made.errorString();
        return;
    }
    HANDLE hold = openHold(made.path(), CREATE_NEW);
    if (hold == INVALID_HANDLE_VALUE) {
        mError = QStringLiteral("the folder cannot be held");
        return;
    }
    // Until here an early return lets QTemporaryDir delete the folder again; from here on the
    // destructor has to.
    made.setAutoRemove(false);
    mHold = int(reinterpret_cast<intptr_t>(hold));
    mPath = made.path();
}

HXTempFolder::~HXTempFolder()
{
    if (mPath.isEmpty())
        return;
    // Closed first, because Windows does not delete a file that is open without delete sharing,
    // and the removal would fail on it.
    CloseHandle(reinterpret_cast<HANDLE>(intptr_t(mHold)));
    if (!QDir(mPath).removeRecursively())
        HXLog(HXLogLevel::Warning, QStringLiteral("Could not remove the temporary folder %1").arg(mPath));
}

int HXTempFolder::removeLeftovers(const QString& inPrefix, const QString& inFolder)
{
    const QString folder = inFolder.isEmpty() ? QDir::tempPath() : inFolder;
    // The prefix is escaped to match literally: "hx." takes "hx.a1B2c3" but neither "hxxa1B2c3"
    // nor the seven-character ending of "hx.a1B2c34".
    const QRegularExpression pattern(QStringLiteral("^%1[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(inPrefix)));
    int removed = 0;
    for (const QFileInfo& item : QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!pattern.match(item.fileName()).hasMatch() || item.isSymLink() || item.isJunction())
            continue;
        // A hold that can be opened is nobody's: the run that made it has ended.
        HANDLE hold = openHold(item.filePath(), OPEN_EXISTING);
        // Only a sharing violation marks a folder as in use. A folder without a hold file fails to
        // open differently and goes on to removal.
        if (hold == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION)
            continue;
        // The probe's own handle would keep the hold file, and so the folder, from being deleted.
        if (hold != INVALID_HANDLE_VALUE)
            CloseHandle(hold);
        if (QDir(item.filePath()).removeRecursively())
            ++removed;
    }
    if (removed > 0)
        HXLog(HXLogLevel::Info, QStringLiteral("Removed %1 leftover folder(s) \"%2*\" of an earlier run from %3")
                                    .arg(removed)
                                    .arg(inPrefix, folder));
    return removed;
}
