#pragma once

#include "Common/App/Support/KVPixelLoader.h"

#include "HXCore/CBaseCore.h"
#include "HXCore/HXImage.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class KVDevelopPhoto;
class KVPluginAPI;
class KVStyleSettings;

// The ML auto tone and colour computation of develop records: Lightroom applies Kavora's
// default white balance and reports the as-shot white balance, exports a rendition of at most
// 1024 pixels, and the auto-develop model ("auto-develop-acr") turns each rendition into the
// ten raw results, stored in the record with the model version. Amounts, biases, rounding and
// clamping come later (KVDevelopPhoto::applyTone). One object serves one computation and one
// thread at a time, never the GUI thread (the export waits for Lightroom's completion).
class KVComputeLAI : public QObject {
    Q_OBJECT
public:
    explicit KVComputeLAI(KVPluginAPI* inPluginAPI);
    ~KVComputeLAI() override;

    // Asks the inference service for the latest model version when gAutoDevelopModelVersion is
    // not known yet.
    static int initializeModelVersion();
    // The installed versions, as (display name, version) in the service's order; empty on failure.
    static int availableModels(QList<QPair<QString, int>>& outModels);

    // The batch sync applies the default white balance itself and clears this (set by default).
    void setApplyDefaultWhiteBalance(bool inApply) { mApplyDefaultWB = inApply; }
    bool applyDefaultWhiteBalance() const { return mApplyDefaultWB; }

    // Loads pixels (once per object) and computes every record that got pixels; records done
    // before a failure keep their results. An empty list does nothing.
    int compute(const QList<KVDevelopPhoto*>& inRecords);
    // The default white balance step (when set), the export and the registration of each
    // record that has pixels (one reference each). Pixels are loaded once per object.
    int loadPixels(const QList<KVDevelopPhoto*>& inRecords);
    // One inference on one rendition into the settings' ten tone and colour keys; the white
    // balance only for raw records, 0 otherwise.
    int computeImage(HXImageRef inImage, const KVDevelopPhoto* inRecord, KVStyleSettings& outSettings);

    // What loadPixels registered, by photo id (borrowed).
    const QHash<QString, HXRef<KVDevelopPhoto>>& records() const { return mRecords; }

private:
    KVPluginAPI* mPluginAPI;   // not owned
    bool mApplyDefaultWB = true;
    QHash<QString, KVPixelLoaderImage> mImages;
    QHash<QString, HXRef<KVDevelopPhoto>> mRecords;   // one reference each
};
