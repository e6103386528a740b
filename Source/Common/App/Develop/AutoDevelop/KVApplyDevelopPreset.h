#pragma once

#include "Common/App/Develop/KVStyleChange.h"

#include <QString>

class KVDatabase;
class KVDevelopPhoto;
class KVDevelopPreset;
class KVPluginAPI;
class KVStyleSettings;
class QWidget;

// Applies a style (or a one-mask or black-and-white variant of the photo's own) to the photo in
// Lightroom: brings the develop record's ML results up to what the style needs, works out the
// develop settings, AI masks, black-and-white preset and crop that change, sends them in one
// "apply_style", records the masks Lightroom created and stores the record. One object serves
// one application; GUI thread (the ML and send steps run behind modal progress dialogs).
class KVApplyDevelopPreset {
public:
    KVApplyDevelopPreset(KVPluginAPI* inPluginAPI, KVDatabase* inDatabase, QWidget* inParent);
    virtual ~KVApplyDevelopPreset();
    KVApplyDevelopPreset(const KVApplyDevelopPreset&) = delete;
    KVApplyDevelopPreset& operator=(const KVApplyDevelopPreset&) = delete;

    // inTitle titles the dialog of the send step ("Apply Preset", "Create Mask"); with
    // inTakeStyleID the record takes the preset's style id. The record changes only after
    // Lightroom has taken the change (or when there was nothing to send) and is then stored;
    // the store's failure is returned. When the ML step the style needs fails, nothing is sent,
    // what it computed is stored all the same and its status returned. A failure of
    // "apply_style" leaves the record as it was; a failure of "update_ai_settings" after it
    // keeps and stores the ids of the masks Lightroom created (so that a retry does not create
    // them twice) and returns the failure.
    int apply(KVDevelopPhoto* ioRecord, const KVDevelopPreset& inPreset, const QString& inTitle, bool inTakeStyleID);

    // The change of the last application.
    const KVStyleChange& styleChange() const { return mChange; }

protected:
    // The tone and white-balance settings and the crop of the change, running the ML steps the
    // preset needs first. Their failure is returned at once: the copy keeps the results computed
    // so far and its own switches.
    int updateToneWhiteBalanceBatchSettings(KVDevelopPhoto* ioCopy, const KVDevelopPreset& inPreset,
                                            KVStyleSettings& outSettings);

private:
    // The masks to create and to remove, in mask-table order.
    void updateMasks(KVDevelopPhoto* ioCopy, const KVDevelopPreset& inPreset);
    // The whole change; true when there is something to send. A failed ML step sends nothing:
    // false, with its status in outStatus.
    bool buildStyleChange(KVDevelopPhoto* ioCopy, const KVDevelopPreset& inPreset, int* outStatus);
    // The ML tone or crop and level results the preset needs, behind a progress dialog.
    int computeResults(KVDevelopPhoto* ioCopy, const KVDevelopPreset& inPreset);

    KVPluginAPI* mPluginAPI;   // not owned
    KVDatabase* mDatabase;     // not owned
    QWidget* mParent;
    KVStyleChange mChange;
};
