#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <utility>

// The start-up parameters of the photo index: named values in the order they were added,
// and the host's two callbacks.
class HXExploreParams {
public:
    static const char* const kIgnoreMetadataPaths;          // QList<HXQtPath>
    static const char* const kEnableWatchedFolders;
    static const char* const kTagsmith_Enabled;
    static const char* const kTagsmith_WriteToXmp;
    static const char* const kTagsmith_UseGPS;
    static const char* const kTagsmith_AddSeasons;
    static const char* const kTagsmith_HomeHemisphere;
    static const char* const kTagsmith_ScanPhotographicProperties;
    static const char* const kTagsmith_ScanFaces;
    static const char* const kTagsmith_ScanHistogramProperties;
    static const char* const kTagsmith_ScanObjects;
    static const char* const kTagsmith_EstimateAge;
    static const char* const kTagsmith_EstimateGender;
    static const char* const kTagsmith_ScanFolderNames;
    static const char* const kTagsmith_AddRelatedTerms;
    static const char* const kTagsmith_AddResultsToStandardKeywords;
    static const char* const kTimeBetweenWatchedFolderScanMS;
    static const char* const kDatastore;
    static const char* const kDatastoreType;
    static const char* const kRunConsistencyCheck;
    static const char* const kMetadataFileExtensions;     // QStringList
    static const char* const kDatastoreLocation;          // HXQtPath

    // True to recover a damaged index from its backup, false to give up (start-up ends).
    // Called on the thread that initialises the index.
    using RecoveryQuestion = std::function<bool()>;
    // Re-reads the sidecar of the photo at the path; outUpdated tells whether anything changed.
    using SidecarUpdate = std::function<int(const QString& inPhotoPath, bool& outUpdated)>;

    // A second value under the same name replaces the first and keeps its place.
    void setValue(const char* inName, const QVariant& inValue);
    QVariant value(const char* inName, const QVariant& inDefault = QVariant()) const;
    bool contains(const char* inName) const;
    QStringList names() const;   // in the order added

    void setRecoveryQuestion(RecoveryQuestion inQuestion) { mRecoveryQuestion = std::move(inQuestion); }
    const RecoveryQuestion& recoveryQuestion() const { return mRecoveryQuestion; }
    void setSidecarUpdate(SidecarUpdate inUpdate) { mSidecarUpdate = std::move(inUpdate); }
    const SidecarUpdate& sidecarUpdate() const { return mSidecarUpdate; }

private:
    QVector<std::pair<QString, QVariant>> mValues;
    RecoveryQuestion mRecoveryQuestion;
    SidecarUpdate mSidecarUpdate;
};
