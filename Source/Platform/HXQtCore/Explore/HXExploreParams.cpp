/*
 * Stores start-up parameters as a list of name and value pairs and finds them by comparing names
 * one after another. A list instead of a map keeps the order of insertion, which names() reports.
 * Lookups compare the text of a name, not its pointer, so any string equal to a constant finds the
 * same entry.
 */
#include "HXExploreParams.h"

// Each constant's text equals its own identifier. The text is the key, so two constants with the
// same text would share one entry.
const char* const HXExploreParams::kIgnoreMetadataPaths = "kIgnoreMetadataPaths";
const char* const HXExploreParams::kEnableWatchedFolders = "kEnableWatchedFolders";
const char* const HXExploreParams::kTagsmith_Enabled = "kTagsmith_Enabled";
const char* const HXExploreParams::kTagsmith_WriteToXmp = "kTagsmith_WriteToXmp";
const char* const HXExploreParams::kTagsmith_UseGPS = "kTagsmith_UseGPS";
const char* const HXExploreParams::kTagsmith_AddSeasons = "kTagsmith_AddSeasons";
const char* const HXExploreParams::kTagsmith_HomeHemisphere = "kTagsmith_HomeHemisphere";
const char* const HXExploreParams::kTagsmith_ScanPhotographicProperties = "kTagsmith_ScanPhotographicProperties";
const char* const HXExploreParams::kTagsmith_ScanFaces = "kTagsmith_ScanFaces";
const char* const HXExploreParams::kTagsmith_ScanHistogramProperties = "kTagsmith_ScanHistogramProperties";
const char* const HXExploreParams::kTagsmith_ScanObjects = "kTagsmith_ScanObjects";
const char* const HXExploreParams::kTagsmith_EstimateAge = "kTagsmith_EstimateAge";
const char* const HXExploreParams::kTagsmith_EstimateGender = "kTagsmith_EstimateGender";
const char* const HXExploreParams::kTagsmith_ScanFolderNames = "kTagsmith_ScanFolderNames";
const char* const HXExploreParams::kTagsmith_AddRelatedTerms = "kTagsmith_AddRelatedTerms";
const char* const HXExploreParams::kTagsmith_AddResultsToStandardKeywords = "kTagsmith_AddResultsToStandardKeywords";
const char* const HXExploreParams::kTimeBetweenWatchedFolderScanMS = "kTimeBetweenWatchedFolderScanMS";
const char* const HXExploreParams::kDatastore = "kDatastore";
const char* const HXExploreParams::kDatastoreType = "kDatastoreType";
const char* const HXExploreParams::kRunConsistencyCheck = "kRunConsistencyCheck";
const char* const HXExploreParams::kMetadataFileExtensions = "kMetadataFileExtensions";
const char* const HXExploreParams::kDatastoreLocation = "kDatastoreLocation";

void HXExploreParams::setValue(const char* inName, const QVariant& inValue)
{
    const QString name = QString::fromLatin1(inName);
    // Replacing in place keeps each name unique, which lets the lookups stop at the first match.
    // Setting A, B and then A again leaves the order A, B, with the new value in A.
    for (auto& entry : mValues) {
        if (entry.first == name) {
            entry.second = inValue;
            return;
        }
    }
    mValues.append({name, inValue});
}

QVariant HXExploreParams::value(const char* inName, const QVariant& inDefault) const
{
    const QString name = QString::fromLatin1(inName);
    // The default is used only when the name is absent. An entry stored with an invalid QVariant
    // is returned as it is; contains() tells the two cases apart.
    for (const auto& entry : mValues)
        if (entry.first == name)
            return entry.second;
    return inDefault;
}

bool HXExploreParams::contains(const char* inName) const
{
    const QString name = QString::fromLatin1(inName);
    // Only the name matters here, so an entry holding an invalid or empty value still counts as
    // present.
    for (const auto& entry : mValues)
        if (entry.first == name)
            return true;
    return false;
}

QStringList HXExploreParams::names() const
{
    QStringList names;
    for (const auto& entry : mValues)
        names.append(entry.first);
    return names;
}
