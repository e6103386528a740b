// The look commands that work on look files: delete, rename, export, import and the icon.

#include "KVLookCtrlr.h"

#include "KVLookSettingsText.h"
#include "KVRenameLookDlg.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/PluginAPI/KVExportResults.h"
#include "Common/App/PluginAPI/KVExportSettings.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"
#include "Common/App/Support/KVPixelLoader.h"
#include "Common/App/Support/KVUtils.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexFileDialog.h"
#include "HXWidgets/HalvexLineEdit.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// The folder of the last export or import; the documents folder until there is one. Shared by
// both for the life of the process.
QString sLastFolder;

const QString& lastFolder()
{
    if (sLastFolder.isEmpty())
        sLastFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return sLastFolder;
}

const char* const kLookFileFilter = QT_TRANSLATE_NOOP("KVLookCtrlr", "Look file (*.db)");

// "Set Icon" asks the host for the target photo at this size.
constexpr int kIconExportSize = 512;
// Bytes an exported icon may take once decoded.
constexpr int kIconAllocationMiB = 64;

} // namespace

int KVLookCtrlr::deleteLook(const QString& inName)
{
    if (isLookBusy(inName))
        return kHXStatusOK;
    if (!KVUtils::warningOkCancel(tr("Do you want to remove the look name %1?").arg(inName)))
        return kHXStatusOK;
    const HXRef<KVLookDBInfo> look = HXRef<KVLookDBInfo>::retain(findLook(inName));
    if (!look)
        return kHXStatusOK;
    HX_CHECK(drainJobs(look.get()));
    removeLook(look.get());
    look->close();
    const int status = deleteLookFile(look->path());
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        return status;
    }
    emit didDeleteLook(inName);
    return kHXStatusOK;
}

int KVLookCtrlr::renameLook(const QString& inName)
{
    int status = kHXStatusOK;
    const HXRef<KVLookDBInfo> look = idleLook(inName, &status);
    if (!look)
        return status;
    KVRenameLookDlg dialog(gKVCtrlr.mMainWindow);
    dialog.form().mLineEditLookName->setText(inName);
    dialog.form().mLineEditLookName->selectAll();
    if (dialog.exec() != QDialog::Accepted)
        return kHXStatusOK;
    const QString newName = dialog.form().lookName();
    // The dialog has refused what it must; this only guards the file system.
    if (checkLookName(newName) != NameProblem::None) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    HX_CHECK(drainJobs(look.get()));
    // On failure the look keeps its name, file and database, and its place in the list.
    HX_CHECK(look->rename(newName));
    removeLook(look.get());
    addLook(look.get());
    emit didRenameLook(inName);
    return kHXStatusOK;
}

int KVLookCtrlr::exportLook(const QString& inName)
{
    int status = kHXStatusOK;
    const HXRef<KVLookDBInfo> look = idleLook(inName, &status);
    if (!look)
        return status;
    const QString chosen =
        HalvexFileDialog::getSaveFileName(gKVCtrlr.mMainWindow, tr("Choose the location to export"),
                                          QDir(lastFolder()).filePath(KVLookDBInfo::fileNameFor(inName)), tr(kLookFileFilter));
    if (chosen.isEmpty())
        return kHXStatusOK;
    // Copying a file onto itself would leave nothing of it, and onto another look's file would
    // replace that look under its open database: neither is done.
    const QString target = QFileInfo(chosen).canonicalFilePath();
    const bool ontoALook = std::any_of(mLooks.cbegin(), mLooks.cend(), [&target](const HXRef<KVLookDBInfo>& inLook) {
        const QString file = QFileInfo(inLook->path().path()).canonicalFilePath();
        return !file.isEmpty() && file == target;
    });
    if (ontoALook) {
        HXLog(HXLogLevel::Warning, QStringLiteral("Export of look %1 onto a look's own file refused").arg(inName));
        status = kHXStatusBadInput;
    } else {
        // Written under a temporary name, then given the chosen one: a file already there stays
        // whole until the copy is complete.
        status = HXQtPathUtils::copyFileReplacing(look->path(), HXQtPath(chosen));
    }
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        warn(tr("Failed to export look %1 because of error %2").arg(inName).arg(status));
        return status;
    }
    return kHXStatusOK;
}

int KVLookCtrlr::importLooks()
{
    const QStringList files = HalvexFileDialog::getOpenFileNames(gKVCtrlr.mMainWindow, tr("Choose the looks to import"),
                                                                 lastFolder(), tr(kLookFileFilter));
    int status = kHXStatusOK;
    bool copied = false;
    for (const QString& file : files) {
        bool copiedThis = false;
        const int fileStatus = importLook(file, &copiedThis);
        if (copiedThis || fileStatus != kHXStatusOK)
            status = fileStatus;
        copied = copied || copiedThis;
        sLastFolder = QFileInfo(file).absolutePath();
    }
    if (copied) {
        loadLooks(mLooksFolder);
        emit didImportLooks();
    }
    return status;
}

int KVLookCtrlr::importLook(const QString& inFile, bool* outCopied)
{
    *outCopied = false;
    const HXQtPath source(QFileInfo(inFile).absoluteFilePath());
    const QString name = source.baseName();
    // The file's name becomes the look's: it meets the rules of a name typed in the dialogs.
    const NameProblem problem = checkLookName(name);
    if (problem == NameProblem::Taken) {
        warn(tr("A look with the name %1 already exists").arg(name));
        return kHXStatusOK;
    }
    if (problem != NameProblem::None) {
        warn(tr("The file %1 can not be imported because its name is not allowed as a look's name. %2")
                 .arg(source.fileName(), nameProblemText(problem)));
        return kHXStatusOK;
    }
    const QString notALook = tr("The file %1 does not appear to be a look file and can not be imported").arg(source.fileName());
    // The copy is what gets checked, under a name no scan lists, so the file checked is the
    // file kept whatever happens to the original meanwhile. Its read-only open gives a file in
    // WAL mode a rollback journal, so the look file kept has no WAL files beside it.
    const HXQtPath temporary = mLooksFolder.child(QStringLiteral(".import-%1.tmp").arg(HXQtStringUtils::createUniqueID()));
    int status = HXQtPathUtils::copyFile(source, temporary);
    if (status == kHXStatusOK)
        status = HXQtPathUtils::makePrivate(temporary);
    if (status == kHXStatusOK) {
        auto check = HXRef<KVLookDBInfo>::make(temporary, true);
        status = check->open();
        if (status == kHXStatusOK)
            status = check->database()->forEachValue([](const QByteArray&, const QByteArray& inValue) {
                return KVLookSettingsText::check(inValue);
            });
        check.reset();
        // Never over a look: a file of that name that came meanwhile stays and this one goes.
        if (status == kHXStatusOK)
            status = HXQtPathUtils::moveFile(temporary, lookFilePath(name));
    }
    // Nothing of the check stays, whichever way it went.
    deleteCompanions(temporary);
    if (QFileInfo::exists(temporary.path()))
        HXQtPathUtils::deleteItem(temporary);
    if (status != kHXStatusOK) {
        HX_LOG_STATUS(status);
        warn(notALook);
        return status;
    }
    *outCopied = true;
    return kHXStatusOK;
}

int KVLookCtrlr::setLookIcon(const QString& inName)
{
    int status = kHXStatusOK;
    const HXRef<KVLookDBInfo> look = idleLook(inName, &status);
    if (!look)
        return status;
    if (gKVCtrlr.mTargetPhotoID.isEmpty()) {
        warn(tr("There needs to be a selected photo"));
        return kHXStatusOK;
    }
    if (!mPluginAPI) {
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return kHXStatusServiceNotRunning;
    }
    // The host writes the export into a folder made for it alone; only what is inside it is
    // opened, and the folder goes with everything in it when this returns.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/KavoraLookIcon-XXXXXX"));
    if (!folder.isValid()) {
        HXLog(HXLogLevel::Error, QStringLiteral("Set Icon: no temporary folder: %1").arg(folder.errorString()));
        HX_LOG_STATUS(kHXStatusIOError);
        return kHXStatusIOError;
    }
    KVPluginAPI* link = mPluginAPI;
    QImage icon;
    status = KVUtils::runFunctionWithProgress(tr("Set Icon"), gKVCtrlr.mMainWindow, [&](HalvexProgressMgr*) {
        KVExportSettings settings;
        settings.folder.setPath(folder.path());
        settings.max_size = kIconExportSize;
        settings.format = KVExportSettings::kFormatJPEG;
        settings.depth = 8;
        settings.resize_long_edge = true;
        KVWhichPhotosDesc desc;
        desc.which_photos = KVWhichPhotosDesc::kTargetPhoto;
        KVExportResults exported;
        HX_CHECK(link->exportPhotos(settings, desc, &exported));
        if (exported.entries().isEmpty())
            return int(kHXStatusOK);
        const QString file = exported.entries().cbegin()->path;
        if (!KVPixelLoader::isInsideFolder(file, folder.path())) {
            HXLog(HXLogLevel::Error, QStringLiteral("Set Icon: refused exported file outside the export folder: %1").arg(file));
            HX_LOG_STATUS(kHXStatusBadInput);
            return int(kHXStatusBadInput);
        }
        QImageReader reader(file);
        reader.setAllocationLimit(kIconAllocationMiB);
        reader.setAutoTransform(true);
        if (!reader.read(&icon)) {
            HXLog(HXLogLevel::Error, QStringLiteral("Set Icon: %1: %2").arg(file, reader.errorString()));
            HX_LOG_STATUS(kHXStatusUnreadable);
            return int(kHXStatusUnreadable);
        }
        return int(kHXStatusOK);
    });
    if (status != kHXStatusOK || icon.isNull()) {
        HX_LOG_STATUS(status);
        return status;
    }
    HX_CHECK(drainJobs(look.get()));
    HX_CHECK(look->setReadOnly(false));
    HXImageRef image = HXImageCreateWithQImage(icon);
    status = look->database()->writeThumbnailImage(image);
    HXImageRelease(image);
    const int back = look->setReadOnly(true);
    HX_CHECK(status);
    HX_CHECK(back);
    look->setIcon(icon);
    return kHXStatusOK;
}
