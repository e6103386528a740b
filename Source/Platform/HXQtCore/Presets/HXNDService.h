#pragma once

#include "HXCore/CBaseCore.h"
#include "HXQtCore/HXSharedService.h"
#include "HXCore/HXProgress.h"
#include "HXQtCore/HXQtPath.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <string>

class HXNDPresetCategory;
class HXNDPresetWrapper;
class HXNDServiceParams;
class HXSqliteDb;
class IHXNDServicePresetIterator;
struct HXNDSearchParams;

// The non-destructive settings and presets service: categories of presets (the develop
// styles are one), the presets with their opaque data blocks, and the settings of single
// photos, kept in one SQLite file ("Presets.db") in the service folder of its parameters.
// Every change is one statement or one transaction, so a failed write leaves the store as it
// was; names, uuids and paths are bound as SQL parameters and never become file names.
//
// One process-wide object (HXSharedService: running from a successful initialize to
// shutdown). Every operation may be called from any thread.
//
// Statuses: kHXStatusServiceNotRunning before initialize; kHXStatusBadInput for a null or
// nameless preset or category; kHXStatusEmptyID for an empty uuid; kHXStatusNotFound for a
// uuid the store does not have; kHXStatusNotSupported for a refused delete of a factory
// preset or any write to a read-only store; kHXStatusStore when SQLite fails.
class HXNDService : public HXSharedService<HXNDService> {
public:
    static const char* const kConfigNdService;   // its group in HXConfig
    static const char* const kPresetFileSuffix;  // preset files that ingestPresets reads: "halvexpreset"
    static constexpr qint64 kMaxPresetFileBytes = 16 * 1024 * 1024;

    // Opens the store. A store file that SQLite finds damaged is renamed aside
    // ("Presets.db.damaged", never deleted), logged, and replaced by an empty store. Keeps a
    // reference to the parameters. A second call while running gives kHXStatusBadInput.
    int initialize(HXNDServiceParams* inParams);
    int shutdown();
    void loadConfig(const QVariantMap& inConfig);
    static void loadConfigFromShared();

    // Reads every preset file in the factory, common and user presets folders.
    // inForce is reserved. The last failure (each is logged and skipped), else 0.
    int ingestPresets(bool inForce);
    // Reads one preset file: a JSON object with "uuid", "name", optional "usage" (default 3),
    // "categories" and "pluginIDs" (arrays of texts), "data" (base64) and an optional
    // "category" object ("uuid", "name", "type") that is stored as well. A preset from the
    // user presets folder is a user preset, from anywhere else a factory one. outCount is the
    // number of presets stored (0 or 1).
    int ingestPreset(const QString& inPath, int& outCount);

    // The category of the usage and type that belongs to the product (an empty plug-in list
    // belongs to every product); *outCategory null and 0 when there is none.
    int getCategoryCopy(int inUsage, const QString& inType, const QString& inPersonalityID,
                        HXNDPresetCategory** outCategory);
    // Stores (or replaces) the category; one without a uuid is given one. inReserved unused.
    int saveCategory(HXNDPresetCategory* inCategory, const QString& inReserved);
    // The presets that belong to the category; inUserOnly leaves out the factory presets.
    int presetsByCategoryCopy(HXNDPresetCategory* inCategory, bool inUserOnly, IHXNDServicePresetIterator** outIterator);
    int getPresetCopy(const std::string& inUUID, HXNDPresetWrapper** outPreset);
    // Stores (or replaces) the preset; one without a uuid is given one (written back into
    // inPreset). The time it was first stored is kept. inNotify and inReserved do not change
    // what is stored.
    int savePreset(HXNDPresetWrapper* inPreset, bool inNotify, const QString& inReserved);
    // With inUserOnly a factory preset is refused (kHXStatusNotSupported).
    int deletePreset(const std::string& inUUID, bool inUserOnly, const QString& inReserved);
    // The presets whose name contains the text. inProgress may be null; a cancelled progress
    // gives kHXStatusCancelled.
    int searchPresets(const HXNDSearchParams& inParams, IHXNDServicePresetIterator** outIterator,
                      HXProgressRef inProgress);

    // The settings of a photo: *outSettings null and 0 when the photo has none (or only
    // settings of another product). inReserved unused.
    int getSettingForPhotoCopy(const QString& inPhotoPath, HXNDPresetWrapper** outSettings,
                               const QString& inPluginID, bool inReserved);
    int setSettingForPhoto(const QString& inPhotoPath, const QByteArray& inData, const QString& inPluginID);
    // Re-reads the photo's sidecar file (where the host's resolver, or the default rule, puts
    // it) into the store. No sidecar: 0 and outUpdated false. A sidecar that is not a JSON
    // object with a "settings" member: kHXStatusBadInput, and the store keeps what it had.
    int updateFromSidecarByPhotoPath(const QString& inPhotoPath, bool& outUpdated);
    // Forgets the settings the store took from sidecar files. The sidecar files themselves
    // are never touched.
    int deleteAllSidecarMetadata();

    HXQtPath storePath() const;
    HXQtPath sidecarPathForPhoto(const QString& inPhotoPath) const;

private:
    friend class HXSharedService<HXNDService>;
    HXNDService();
    ~HXNDService() override;

    int requireRunning() const;
    int requireWritable() const;
    int openStore(const HXQtPath& inFolder);
    int writePreset(HXNDPresetWrapper* inPreset, const QString& inSource);
    int writeCategory(HXNDPresetCategory* inCategory);
    int ingestFolder(const HXQtPath& inFolder, int& ioLastFailure);

    std::unique_ptr<HXSqliteDb> mDb;
    mutable QMutex mMutex;             // params and config
    HXNDServiceParams* mParams = nullptr;   // one reference while running
    QVariantMap mConfig;
};

// A preset uuid as the service takes it.
std::string QStringToNdServiceUuid(const QString& inUUID);
