#pragma once

#include "Common/App/Support/KVCullGradeSettings.h"
#include "HXCoreFoundation/HXCoreFoundation.h"
#include "HXQtCore/Graphics/HXCoreGraphicsDeviceID.h"
#include "HXWidgets/IHalvexPanePreferences.h"
#include "HXWidgets/IHalvexTabbedWidgetPreferences.h"

#include <QDateTime>
#include <QLocale>
#include <QPoint>
#include <QSettings>
#include <QSize>
#include <QString>
#include <QVariant>

#include <memory>

// Every key of the preferences store. The texts live in one table in KVSettings.cpp; callers
// that handle a key by name take its text from KVSettings::key.
enum KVSettingsKey : int {
    kKVSettingCropAspectRatio,
    kKVSettingBringKavoraForward,
    kKVSettingShowDebug,
    kKVSettingShowWarnAnalyze,
    kKVSettingAnalyticsUUIDV2,
    kKVSettingAnalyticsPrivacyState,
    kKVSettingCullRecurse,
    kKVSettingCullGradeSettings,
    kKVSettingCullDetectEyesClosedAndBlurryPhoto,
    kKVSettingFaceColumnCount,
    kKVSettingAutoDevelopDefaultAmount,
    kKVSettingAutoDevelopDefaultContrastBias,
    kKVSettingAutoDevelopDefaultTemperatureBias,
    kKVSettingAutoDevelopDefaultVibranceBias,
    kKVSettingCullVisualSimilarity,
    kKVSettingCullTimeBetweenPhotos,
    kKVSettingAIAcceleratorVenderID,
    kKVSettingAIAcceleratorDeviceID,
    kKVSettingAIAcceleratorNumber,
    kKVSettingMainWindowPositionV4,
    kKVSettingMainWindowSizeV4,
    kKVSettingMainWindowStateV4,
    kKVSettingUserApplicationTheme,
    kKVSettingTagsmithAddRelatedTerms,
    kKVSettingTagsmithScanFolderNames,
    kKVSettingTagsmithAddResultsToStandardKeywords,
    kKVSettingTagsmithScanObjects,
    kKVSettingTagsmithScanHistogramProperties,
    kKVSettingTagsmithEstimateGender,
    kKVSettingTagsmithEstimateAge,
    kKVSettingTagsmithHomeHemisphere,
    kKVSettingTagsmithAddSeasons,
    kKVSettingTagsmithScanFaces,
    kKVSettingTagsmithScanPhotographicProperties,
    kKVSettingTagsmithUseGPS,
    kKVSettingTimeBetweenPolledScans,
    kKVSettingRunExploreServiceConsistencyCheck,
    kKVSettingWriteTagsmithToXmp,
    kKVSettingDownloadVersion,            // in the UpdateV2 group
    kKVSettingLastModifiedDateTime,       // in the UpdateV2 group
    kKVSettingLastPubDate,                // in the UpdateV2 group
    kKVSettingNextUpdateCheckDateTime,    // in the UpdateV2 group
    kKVSettingFeedServerEnum,             // in the UpdateV2 group
    kKVSettingCheckForUpdatesOnLaunch,
    kKVSettingLanguageCode,
    kKVSettingStackRenderTestPhoto,
    kKVSettingMakerWebSite,               // scheme and host of the maker's web pages
    kKVSettingLinkReplyTimeout,           // seconds the link waits for each reply of the host
    kKVSettingKeyCount
};

// Kavora's user preferences: an INI file in the user scope, reached through one lazily made
// singleton. Typed accessors read each key with its fixed default; the few callers that
// handle a key by name use mSettings with KVSettings::key and KVSettings::defaultValue.
// Also the widget kit's store for pane and tabbed-widget state. GUI thread only.
class KVSettings : public IHalvexPanePreferences, public IHalvexTabbedWidgetPreferences {
public:
    // Borrowed; created on the first call and never destroyed.
    static KVSettings* sharedInstance();

    // The key's text, without its group.
    static QString key(KVSettingsKey inKey);
    // The settings group the key lives in ("UpdateV2"), or empty for the top level.
    static QString group(KVSettingsKey inKey);
    // The value a key reads as when nothing is stored. Defaults that are made on the first
    // read (the analytics UUID, the next update check) come back as a null variant here.
    static QVariant defaultValue(KVSettingsKey inKey);

    // Access by name: the stored value or the key's default, inside the key's group.
    QVariant value(KVSettingsKey inKey) const;
    void setValue(KVSettingsKey inKey, const QVariant& inValue);
    bool contains(KVSettingsKey inKey) const;
    void sync();

    bool bringKavoraForward() const;
    bool showDebug() const;
    // Writes the effective ShowDebug value back and flushes the whole store.
    void storeShowDebug();
    bool cullRecurse() const;
    bool cullDetectEyesClosedAndBlurryPhoto() const;
    int cullVisualSimilarity() const;
    int cullTimeBetweenPhotos() const;          // seconds
    // Always 1, 2 or 3: a hand-edited value outside that range is brought into it here, because
    // the Faces pane divides by it.
    int faceColumnCount() const;
    void setFaceColumnCount(int inCount);
    // 0 sharing allowed, 1 refused, 2 never asked. The setter takes only 0 and 1.
    int analyticsPrivacyState() const;
    void setAnalyticsPrivacyState(int inState);
    QString analyticsUUIDV2();
    float autoDevelopDefaultAmount() const;
    float autoDevelopDefaultContrastBias() const;
    float autoDevelopDefaultTemperatureBias() const;
    float autoDevelopDefaultVibranceBias() const;
    QPoint mainWindowPositionV4() const;
    void setMainWindowPositionV4(const QPoint& inPosition);
    QSize mainWindowSizeV4() const;
    void setMainWindowSizeV4(const QSize& inSize);
    QString userApplicationTheme() const;
    // The base address of the maker's web pages (job tracking, looks, support); callers add the
    // page's path.
    QString makerWebSite() const;
    QLocale::Language languageCode() const;
    // Milliseconds; the old 60000 is replaced by 300000, written back and returned.
    int timeBetweenPolledScans();
    // Milliseconds the link waits for a reply of the host: "LinkReplyTimeout" in seconds
    // (default 30), kept within 1 to 600 s; a value that is no number reads as the default.
    int linkReplyTimeoutMs() const;
    HXCoreGraphicsDeviceID aiAccelerator() const;
    void setAIAccelerator(const HXCoreGraphicsDeviceID& inDevice);
    KVCullGradeSettings cullGradeSettings() const;
    void setCullGradeSettings(const KVCullGradeSettings& inSettings);

    // In UTC. When nothing valid is stored, now + 1 day is stored and returned.
    QDateTime nextUpdateCheckDateTime();
    void setNextUpdateCheckDateTime(const QDateTime& inDateTime);

    // DownloadVersion, LastModifiedDateTime and LastPubDate. Each output is a new string the
    // caller releases, or null when the stored text is empty or absent.
    void updateFeedState(CFStringRef& outDownloadVersion, CFStringRef& outLastModified,
                         CFStringRef& outLastPubDate) const;
    // Borrowed strings; a null one is stored as an empty text.
    void setUpdateFeedState(CFStringRef inDownloadVersion, CFStringRef inLastModified, CFStringRef inLastPubDate);

    // IHalvexPanePreferences; the writes flush the store at once.
    bool isUserHidden(const QString& inPaneName) override;
    void setUserHidden(const QString& inPaneName, bool inHidden) override;
    void setExpanded(const QString& inPaneName, const QString& inSubPaneName, bool inExpanded) override;
    bool getExpanded(const QString& inPaneName, const QString& inSubPaneName, bool& outExpanded) override;

    // IHalvexTabbedWidgetPreferences; the writes wait for the deferred flush.
    void setSortOrder(const QString& inWidgetName, const QStringList& inOrder) override;
    bool getSortOrder(const QString& inWidgetName, QStringList& outOrder) override;
    void setSelectionOrder(const QString& inWidgetName, const QStringList& inOrder) override;
    bool getSelectionOrder(const QString& inWidgetName, QStringList& outOrder) override;
    void setUserHiddenTabs(const QString& inWidgetName, const QStringList& inTabs) override;
    bool getUserHiddenTabs(const QString& inWidgetName, QStringList& outTabs) override;

    static QString subPaneKey(const QString& inFirst, const QString& inSecond, const QString& inLeaf);

    // The store itself, for the callers that read and write a key by name.
    std::unique_ptr<QSettings> mSettings;

private:
    KVSettings();
    ~KVSettings() override;

    bool readStringList(const QString& inKey, QStringList& outList) const;
};
