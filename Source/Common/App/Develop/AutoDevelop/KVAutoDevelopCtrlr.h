#pragma once

#include "Common/App/Develop/KVDevelopPhoto.h"
#include "Common/App/PluginAPI/KVTargetPhotoChangedMsg.h"
#include "Common/App/PluginAPI/KVTargetPhotoSettingsChangedMsg.h"
#include "Common/App/Support/KVDevelopDefaults.h"

#include "HXCore/CBaseCore.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class KVDatabase;
class KVDevelopPreset;
class KVPluginAPI;
class QWidget;

// The auto-develop controller: the develop record of the host's target photo, kept in step with
// what the host reports, the ML computations it needs (behind modal progress dialogs), every
// Auto Develop choice of the pane and the Develop menu sent to the host, the record stored after
// each change the host has taken, and Sync Selected. Created and deleted by the application
// controller; GUI thread only.
//
// Operations that send or store need the link and the database (kHXStatusBadInput before the
// link is up). A send the host does not take leaves the record (in memory and stored) as it was
// before the operation. A long ML run lets queued reports through: when the target photo
// changes meanwhile, the computed record is stored and the operation ends there
// (kHXStatusCancelled), sending nothing meant for the old photo to the new one.
class KVAutoDevelopCtrlr : public QObject {
    Q_OBJECT
public:
    KVAutoDevelopCtrlr();
    ~KVAutoDevelopCtrlr() override;

    // Caches the latest version of the auto-develop model; its failure stops start-up.
    int initialize();
    // The cached version, negative until initialize has fetched it.
    static int autoDevelopModelVersion();
    // Set by the application controller once the link has connected; emits apiConnectionDidComplete.
    void setPluginAPI(KVPluginAPI* inPluginAPI, KVDatabase* inDatabase);
    KVPluginAPI* pluginAPI() const { return mPluginAPI; }

    // The host's target photo (develop module): its stored record, or a new one, merged with
    // what the message reports; a message that names no existing photo file clears it. Emits
    // targetPhotoDidChange with the message's id unless the database fails. Stores nothing.
    int setTargetPhoto(const KVTargetPhotoChangedMsg& inMsg);
    // Drops the current record (the Develop tab was hidden).
    void clearTargetPhoto();
    // The host's report of the target photo's settings, merged when it is the current photo's;
    // emits targetPhotoSettingsDidChange. Stores nothing.
    void updateTargetPhotoSettings(const KVTargetPhotoSettingsChangedMsg& inMsg);

    // The current record (borrowed; null while there is no target photo).
    KVDevelopPhoto* currentPhoto() const { return mCurrentPhoto.get(); }
    // What the Develop menu shows of the current record; all false while there is none.
    struct MenuState {
        bool photo = false;   // there is a current record
        bool autoTone = false;
        // Only a raw photo's white balance is Kavora's to set: the switch is off and not to be
        // used for any other photo, in the menu as in the pane.
        bool whiteBalanceAvailable = false;
        bool autoWhiteBalance = false;
        bool blackAndWhite = false;
    };
    MenuState menuState() const;

    // The Auto Develop pane's operations; amounts are fractions (1.0 = 100 %). Without a current
    // record those that change it return 0 and do nothing, except the mask operations (and
    // the two ML runs), which return kHXStatusBadInput.
    int setAutoTone(bool inOn);
    // The amount is stored in the record; its values go to the host while auto tone is on.
    int previewAutoToneAmount(float inAmount);
    int setAutoToneAmount(float inAmount);
    int setAutoWhiteBalance(bool inOn);
    int previewAutoWhiteBalanceAmount(float inAmount);
    int setAutoWhiteBalanceAmount(float inAmount);
    // The installed models as (display name, version).
    int availableModels(QList<QPair<QString, int>>& outModels);
    int setModelVersion(int inVersion);
    int setAutoCropLevel(bool inOn);
    // inIndex is a key of kCropAspectRatios; another is kHXStatusBadInput.
    int setCropAspectRatio(int inIndex);
    // Slots 0 to 7 (kMaskPresets); the amount operations need a slot with a mask.
    int setMaskEnabled(int inIndex, bool inOn);
    int previewMaskAmount(int inIndex, double inAmount);
    int setMaskAmount(int inIndex, double inAmount);
    int deleteMask(int inIndex);
    int applyPreset(const KVDevelopPreset& inPreset);
    int syncSettingsToSelected();

    // The ML computations of the current record behind their progress dialogs; the record is
    // stored afterwards. kHXStatusNotFound when the run left the record without a result.
    int runLAICurrentPhotoWithProgress();
    int runAutoCropLevelCurrentPhotoWithProgress();

    // Set by the application controller right after construction.
    QWidget* mMainWindow = nullptr;      // parent of the controller's dialogs; not owned

public slots:
    // The Develop menu's commands. Each acts on the current record and does nothing without one.
    int toggleAutoTone();
    int toggleAutoWB();
    void toggleBlackAndWhite();
    void syncSettings();
    int resetPhoto();

signals:
    void targetPhotoDidChange(QString inPhotoID);
    void targetPhotoSettingsDidChange();
    void apiConnectionDidComplete();
    void laiChanged();

private:
    // kHXStatusBadInput (logged) while the link or the database is missing.
    int requireLink() const;
    // The current record when inIndex names a mask slot (else null, kHXStatusBadInput logged).
    KVDevelopPhoto* maskRecord(int inIndex, int& outStatus) const;
    int sendSettings(const KVStyleSettings& inSettings);
    int save(const KVDevelopPhoto* inRecord);
    // After an ML run: kHXStatusCancelled when the target photo changed during it.
    int stillCurrent(const KVDevelopPhoto* inRecord) const;
    // The record back to inBefore after a send the host did not take (and stored, with inStore).
    void restore(KVDevelopPhoto* ioRecord, const KVDevelopPhoto& inBefore, bool inStore);
    // The tone (or white balance) values of the record's switch, on or off; a failed send
    // restores inBefore (stored too with inStore).
    int sendSwitch(KVDevelopPhoto* ioRecord, const KVDevelopPhoto& inBefore, bool inStore, bool inWhiteBalance);
    // Auto tone (or auto white balance) on or off, computing the ML result first when needed.
    int setSwitch(bool inWhiteBalance, bool inOn);
    // The record's crop, or the full frame; a failed send restores inBefore, stored.
    int sendCrop(KVDevelopPhoto* ioRecord, const KVDevelopPhoto& inBefore);
    int changeAmount(bool inWhiteBalance, float inAmount, bool inStore);
    int changeMaskAmount(int inIndex, double inAmount, bool inStore);
    int applyStyle(const KVDevelopPreset& inPreset, const QString& inTitle, bool inTakeStyleID);
    int runWithProgress(const QString& inTitle, bool inCrop);

    KVPluginAPI* mPluginAPI = nullptr;   // borrowed; null until the link is up
    KVDatabase* mDatabase = nullptr;     // borrowed; null until the link is up
    HXRef<KVDevelopPhoto> mCurrentPhoto;
    // The record a pool thread works on while the GUI thread waits in a progress dialog: the
    // host's reports of its settings are not merged meanwhile.
    const KVDevelopPhoto* mBusyRecord = nullptr;
};
