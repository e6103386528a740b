/*
 * Holds a path as text with forward slashes, takes it apart, and carries out file operations on
 * such paths. setPath brings the text into one form, so that fileName, baseName, suffix and parent
 * can work by searching for the last slash or dot without touching the disk. Moves and copies
 * first pass checkSourceAndTarget, then run through QFile, or through QSaveFile where a target may
 * be replaced. Their failures end in fileFailure, which logs the path and reason and returns the
 * status. Functions that return a path give an empty one when they cannot work it out.
 */
#include "HXQtPath.h"

#include "HXCore/HXPrivateFiles.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>

#include <functional>

void HXQtPath::setPath(const QString& inPath)
{
    if (inPath.isEmpty()) {
        mPath.clear();
        return;
    }
    QString p = QDir::fromNativeSeparators(inPath);
    // Trailing slashes go, so "/photos//" becomes "/photos" and fileName finds "photos" rather
    // than an empty name. The roots stay whole: "/" is protected by the size test, "C:/" by the
    // test for three characters with a colon.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')) && !(p.size() == 3 && p[1] == QLatin1Char(':')))
        p.chop(1);
    mPath = p;
}

int HXQtPath::setPath(CFURLRef inUrl, bool inIsDirectory, int inFlags)
{
    Q_UNUSED(inIsDirectory);
    Q_UNUSED(inFlags);
    const QUrl url = HXCFURLGetQUrl(inUrl);
    // A URL that is not a local file empties the path, so a caller that ignores the status does
    // not go on with the earlier path.
    if (!url.isLocalFile()) {
        mPath.clear();
        return kHXStatusBadInput;
    }
    setPath(url.toLocalFile());
    return kHXStatusOK;
}

QString HXQtPath::nativePath() const
{
    return QDir::toNativeSeparators(mPath);
}

QString HXQtPath::fileName() const
{
    const int slash = mPath.lastIndexOf(QLatin1Char('/'));
    // Without a slash the whole text is the name; the root "/" gives an empty name.
    return slash < 0 ? mPath : mPath.mid(slash + 1);
}

QString HXQtPath::baseName() const
{
    const QString name = fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 starts a hidden file's name and not a suffix: ".profile" stays whole,
    // while "a.tar.gz" gives "a.tar". suffix uses the same test, so the two agree.
    return dot <= 0 ? name : name.left(dot);
}

QString HXQtPath::suffix() const
{
    const QString name = fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : name.mid(dot + 1);
}

HXQtPath HXQtPath::parent() const
{
    // "/a/b" gives "/a", "/a" gives "/", and both "/" and a bare name give an empty path. A loop
    // that climbs through parents can therefore stop at the empty path.
    const int slash = mPath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return HXQtPath();
    if (slash == 0)
        return mPath.size() > 1 ? HXQtPath(QStringLiteral("/")) : HXQtPath();
    return HXQtPath(mPath.left(slash));
}

HXQtPath HXQtPath::child(const QString& inName) const
{
    // Joining an empty path with a slash would turn a relative name into an absolute one. The next
    // test keeps a child of "/" from starting with two slashes.
    if (mPath.isEmpty())
        return HXQtPath(inName);
    if (mPath.endsWith(QLatin1Char('/')))
        return HXQtPath(mPath + inName);
    return HXQtPath(mPath + QLatin1Char('/') + inName);
}

bool HXQtPath::exists() const
{
    return !mPath.isEmpty() && QFileInfo::exists(mPath);
}

bool HXQtPath::isFile() const
{
    return !mPath.isEmpty() && QFileInfo(mPath).isFile();
}

bool HXQtPath::isDirectory() const
{
    return !mPath.isEmpty() && QFileInfo(mPath).isDir();
}

namespace {

// The camera raw formats by suffix, lower case.
const QSet<QString> kRawSuffixes = {
    QStringLiteral("3fr"), QStringLiteral("arw"), QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("crw"),
    QStringLiteral("dcr"), QStringLiteral("dng"), QStringLiteral("erf"), QStringLiteral("fff"), QStringLiteral("iiq"),
    QStringLiteral("kdc"), QStringLiteral("mef"), QStringLiteral("mos"), QStringLiteral("mrw"), QStringLiteral("nef"),
    QStringLiteral("nrw"), QStringLiteral("orf"), QStringLiteral("pef"), QStringLiteral("raf"), QStringLiteral("raw"),
    QStringLiteral("rw2"), QStringLiteral("rwl"), QStringLiteral("sr2"), QStringLiteral("srf"), QStringLiteral("srw"),
    QStringLiteral("x3f"),
};
// The other still-image formats a catalog holds, lower case.
const QSet<QString> kPlainPhotoSuffixes = {
    QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"), QStringLiteral("png"), QStringLiteral("tif"),
    QStringLiteral("tiff"), QStringLiteral("psd"), QStringLiteral("psb"), QStringLiteral("heic"), QStringLiteral("heif"),
    QStringLiteral("hif"),
};

} // namespace

bool HXQtPath::isRawPhoto() const
{
    // Judges by the name alone and does not open the file. The sets hold lower-case entries, so
    // "IMG_1.NEF" is looked up as "nef".
    return kRawSuffixes.contains(suffix().toLower());
}

bool HXQtPathFilter::isPhoto(const HXQtPath& inPath)
{
    const QString suffix = inPath.suffix().toLower();
    return kRawSuffixes.contains(suffix) || kPlainPhotoSuffixes.contains(suffix);
}

int HXQtPath::createDirectory() const
{
    if (mPath.isEmpty())
        return kHXStatusBadInput;
    return HXCreatePrivateFolder(mPath);
}

namespace HXQtPathUtils {

HXQtPath getUserAppDataPathForProductPath(CFStringRef inProductKey)
{
    const QString folder = HXProductUserAppDataFolder(inProductKey);
    return folder.isEmpty() ? HXQtPath() : HXQtPath(folder);
}

HXQtPath getSystemDataPathForProduct(CFStringRef inProductKey)
{
    const QString key = HXCFStringGetQString(inProductKey);
    // applicationDirPath needs the application object, so before that exists the answer is an
    // empty path, as it is for an empty key.
    if (key.isEmpty() || !QCoreApplication::instance())
        return HXQtPath();
    // cleanPath folds the ".." away as text: a program in /opt/x/bin with the key "abc" gets
    // /opt/x/share/abc.
    return HXQtPath(QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/") + key));
}

HXQtPath getExtrasFolderPath(bool inCreate)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return HXQtPath();
    const HXQtPath folder = HXQtPath(base).child(QStringLiteral("Halvex")).child(QStringLiteral("Extras"));
    if (inCreate)
        folder.createDirectory();   // a folder that cannot be made shows when it is used
    return folder;
}

QString setAsideName(const QString& inPath)
{
    // Works out a name and changes nothing on disk. For "a.db" it tries "a.db.damaged", then
    // "a.db.damaged-2", "a.db.damaged-3" and so on. The separate link test is needed because
    // exists follows links and is false for one whose target is gone.
    QString candidate = inPath + QStringLiteral(".damaged");
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = inPath + QStringLiteral(".damaged-%1").arg(n);
    return candidate;
}

HXQtPath getHomePath()
{
    return HXQtPath(QDir::homePath());
}

HXQtPath getTempPath()
{
    return HXQtPath(QDir::tempPath());
}

namespace {

int fileFailure(int inStatus, const QString& inWhat, const HXQtPath& inPath, const QString& inWhy = QString())
{
    // The line reads like "Move /a/b.jpg: no path", with the colon left out when there is no
    // reason. Returning the status lets a caller log and fail in one statement.
    HXLog(HXLogLevel::Warning, QStringLiteral("%1 %2%3").arg(inWhat, inPath.path(), inWhy.isEmpty() ? QString() : ": " + inWhy));
    HX_LOG_STATUS(inStatus);
    return inStatus;
}

// The checks every operation makes before it touches anything.
int checkSourceAndTarget(const char* inWhat, const HXQtPath& inSource, const HXQtPath& inTarget, bool inMayReplace)
{
    const QString what = QString::fromLatin1(inWhat);
    if (inSource.isEmpty() || inTarget.isEmpty())
        return fileFailure(kHXStatusBadInput, what, inSource, QStringLiteral("no path"));
    // isFile follows links, so a link to a file is accepted as source. A folder gives
    // kHXStatusNotFound, just as a missing file does.
    if (!QFileInfo(inSource.path()).isFile())
        return fileFailure(kHXStatusNotFound, what, inSource);
    // A link in the target's place counts as a file there, whatever it points to.
    const QFileInfo target(inTarget.path());
    if (target.exists() || target.isSymLink()) {
        // Permission to replace covers a plain file only; a folder or a link in the target's place
        // is refused even then.
        if (!inMayReplace || !target.isFile() || target.isSymLink())
            return fileFailure(kHXStatusBadInput, what, inTarget, QStringLiteral("already exists"));
    }
    return kHXStatusOK;
}

// Moves or copies through inOperation, which never replaces a file (QFile::rename and QFile::copy
// refuse an existing target: rename with renameat2 and RENAME_NOREPLACE, or a hard link and an
// unlink; copy through a temporary file beside the target that is then named the same way).
int withoutReplacing(const char* inWhat, const HXQtPath& inSource, const HXQtPath& inTarget,
                     const std::function<bool(QFile&, const QString&)>& inOperation)
{
    HX_CHECK(checkSourceAndTarget(inWhat, inSource, inTarget, false));
    QFile file(inSource.path());
    // The target may have appeared since the check, in which case the operation refuses it.
    // Looking again tells that case (kHXStatusBadInput) from a real read or write failure
    // (kHXStatusIOError).
    if (!inOperation(file, inTarget.path()))
        return fileFailure(QFileInfo::exists(inTarget.path()) ? kHXStatusBadInput : kHXStatusIOError,
                           QString::fromLatin1(inWhat), inSource, file.errorString());
    return kHXStatusOK;
}

} // namespace

int moveFile(const HXQtPath& inSource, const HXQtPath& inTarget)
{
    // Between two file systems QFile::rename falls back on copying the file and removing the
    // source, so a move can take as long as a copy.
    HX_CHECK(withoutReplacing("Move", inSource, inTarget,
                              [](QFile& inFile, const QString& inTo) { return inFile.rename(inTo); }));
    return kHXStatusOK;
}

int copyFile(const HXQtPath& inSource, const HXQtPath& inTarget)
{
    HX_CHECK(withoutReplacing("Copy", inSource, inTarget,
                              [](QFile& inFile, const QString& inTo) { return inFile.copy(inTo); }));
    return kHXStatusOK;
}

int copyFileReplacing(const HXQtPath& inSource, const HXQtPath& inTarget)
{
    HX_CHECK(checkSourceAndTarget("Copy", inSource, inTarget, true));
    QFile source(inSource.path());
    if (!source.open(QIODevice::ReadOnly))
        return fileFailure(kHXStatusIOError, QStringLiteral("Copy"), inSource, source.errorString());
    // QSaveFile writes to a temporary file and puts it in the target's place at commit, so until
    // then the target keeps its old contents.
    QSaveFile target(inTarget.path());
    if (!target.open(QIODevice::WriteOnly))
        return fileFailure(kHXStatusIOError, QStringLiteral("Copy to"), inTarget, target.errorString());
    QByteArray chunk;
    // Reads 1 MiB at a time to keep memory use small: a file of 2.5 MiB comes as two full chunks
    // and a half one, and the empty read after them ends the loop.
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        if (target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return fileFailure(kHXStatusIOError, QStringLiteral("Copy to"), inTarget, target.errorString());
        }
    }
    // An empty read means either the end of the file or an error. This must be settled before
    // commit, or a copy cut short would replace the target.
    if (source.error() != QFileDevice::NoError) {
        target.cancelWriting();
        return fileFailure(kHXStatusIOError, QStringLiteral("Copy"), inSource, source.errorString());
    }
    if (!target.commit())
        return fileFailure(kHXStatusIOError, QStringLiteral("Copy to"), inTarget, target.errorString());
    return kHXStatusOK;
}

int deleteItem(const HXQtPath& inPath)
{
    const QFileInfo info(inPath.path());
    // exists is false for a link whose target is gone, so links are tested separately and can
    // still be deleted.
    if (inPath.isEmpty() || (!info.exists() && !info.isSymLink()))
        return fileFailure(kHXStatusNotFound, QStringLiteral("Delete"), inPath);
    // Only a real folder is refused. A link to a folder passes, and remove then takes away the
    // link and leaves the folder alone.
    if (info.isDir() && !info.isSymLink())
        return fileFailure(kHXStatusBadInput, QStringLiteral("Delete"), inPath, QStringLiteral("a folder"));
    QFile file(inPath.path());
    if (!file.remove())
        return fileFailure(kHXStatusIOError, QStringLiteral("Delete"), inPath, file.errorString());
    return kHXStatusOK;
}

int getFolderPath(HXFolderType inType, const QString& inName, HXQtPath& outPath)
{
    // Emptied first, so a failure never leaves the caller's earlier path in place.
    outPath = HXQtPath();
    // The name must be a single path component, which keeps the result directly inside the
    // documents folder: "Albums" is accepted, "../Albums" and "a/b" are not. The folder is not
    // created here.
    if (inType != kHXFolderTypeUserDocuments || inName.isEmpty() || inName == QLatin1String(".") ||
        inName == QLatin1String("..") || inName.contains(QLatin1Char('/')) || inName.contains(QLatin1Char('\\')))
        return kHXStatusBadInput;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        return kHXStatusNotFound;
    outPath = HXQtPath(folder).child(inName);
    return kHXStatusOK;
}

int createFolder(const HXQtPath& inPath)
{
    return inPath.createDirectory();
}

int makePrivate(const HXQtPath& inPath)
{
    return HXMakePrivate(inPath.path());
}

int createPrivateTree(const HXQtPath& inFolder, QString* outError)
{
    if (inFolder.isEmpty())
        return kHXStatusBadInput;
    HX_CHECK(HXCreatePrivateFolder(inFolder.path(), outError));
    // The status is held back from HX_CHECK until outError has its text. outError may be null.
    const int status = HXMakePrivate(inFolder.path());
    if (status != kHXStatusOK && outError)
        *outError = QStringLiteral("%1: its files cannot be made private").arg(inFolder.path());
    HX_CHECK(status);
    return kHXStatusOK;
}

int writeFileContents(const HXQtPath& inPath, const QByteArray& inBytes)
{
    if (inPath.isEmpty())
        return kHXStatusIOError;
    QSaveFile file(inPath.path());
    // The steps run in order and stop at the first failure; without a commit the temporary file is
    // dropped and an existing file keeps its contents. Empty bytes are valid and give an empty
    // file.
    if (!file.open(QIODevice::WriteOnly) || file.write(inBytes) != inBytes.size() || !file.commit())
        return kHXStatusIOError;
    return kHXStatusOK;
}

} // namespace HXQtPathUtils

namespace HXQtStringUtils {

QString createQStringFromCFStringRef(CFStringRef inString)
{
    return HXCFStringGetQString(inString);
}

std::string createUnicodeStdString(const QString& inString)
{
    // The result is UTF-8, so its size counts bytes and not characters: "ä" takes two.
    return inString.toStdString();
}

CFStringRef createCFStringRefFromQString(const QString& inString)
{
    return HXCFStringCreate(inString);
}

QString createUniqueID()
{
    // A new random UUID on each call, as 36 characters of lower-case hexadecimal digits and
    // hyphens.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void HXLogQString(const QString& inText)
{
    HXLog(inText);
}

} // namespace HXQtStringUtils
