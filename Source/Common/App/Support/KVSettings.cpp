/*
 * Keeps the program's settings in one INI file per user and gives typed access to them. Most
 * accessors go through value and setValue, which take a key's spelling and group from the kKeys
 * table and its fallback from defaultValue. Pane and widget states have no table row; their keys
 * are built from the caller's names and go straight to the store. A few getters also write, to
 * create an id or to replace a missing or outdated value. Some setters sync at once, while the
 * others leave the saving to QSettings.
 */
#include "KVSettings.h"

#include "Common/App/Support/KVHostConfig.h"
#include "HXCore/HXProduct.h"
#include "HXQtCore/HXQtLocale.h"
#include "HXQtCore/HXQtPath.h"
#include "HXQtCore/HXQtSysInfo.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTime>
#include <QUuid>

#include <algorithm>

namespace {

// One row of the key table. A new setting needs an enumerator, a row at the same position and a
// case in defaultValue.
struct KeyInfo {
    // Repeats the row's own index, so that info can check that the table follows the order of the
    // enum.
    KVSettingsKey key;
    const char* text;
    // True for keys stored under the "UpdateV2" group: DownloadVersion is found at
    // "UpdateV2/DownloadVersion", CullRecurse at the top level.
    bool inUpdateGroup;
};

// The whole vocabulary of the store; each key is spelled here and nowhere else.
const KeyInfo kKeys[] = {
    {kKVSettingCropAspectRatio, "CropAspectRatio", false},
    {kKVSettingBringKavoraForward, "BringKavoraForward", false},
    {kKVSettingShowDebug, "ShowDebug", false},
    {kKVSettingShowWarnAnalyze, "ShowWarnAnalyze", false},
    {kKVSettingAnalyticsUUIDV2, "AnalyticsUUIDV2", false},
    {kKVSettingAnalyticsPrivacyState, "AnalyticsPrivacyState", false},
    {kKVSettingCullRecurse, "CullRecurse", false},
    {kKVSettingCullGradeSettings, "CullGradeSettings", false},
    {kKVSettingCullDetectEyesClosedAndBlurryPhoto, "CullDetectEyesClosedAndBlurryPhoto", false},
    {kKVSettingFaceColumnCount, "FaceColumnCount", false},
    {kKVSettingAutoDevelopDefaultAmount, "AutoDevelopDefaultAmount", false},
    {kKVSettingAutoDevelopDefaultContrastBias, "AutoDevelopDefaultContrastBias", false},
    {kKVSettingAutoDevelopDefaultTemperatureBias, "AutoDevelopDefaultTemperatureBias", false},
    {kKVSettingAutoDevelopDefaultVibranceBias, "AutoDevelopDefaultVibranceBias", false},
    {kKVSettingCullVisualSimilarity, "CullVisualSimilarity", false},
    {kKVSettingCullTimeBetweenPhotos, "CullTimeBetweenPhotos", false},
    {kKVSettingAIAcceleratorVenderID, "AIAcceleratorVenderID", false},
    {kKVSettingAIAcceleratorDeviceID, "AIAcceleratorDeviceID", false},
    {kKVSettingAIAcceleratorNumber, "AIAcceleratorNumber", false},
    {kKVSettingMainWindowPositionV4, "MainWindowPositionV4", false},
    {kKVSettingMainWindowSizeV4, "MainWindowSizeV4", false},
    {kKVSettingMainWindowStateV4, "MainWindowStateV4", false},
    {kKVSettingUserApplicationTheme, "UserApplicationTheme", false},
    {kKVSettingTagsmithAddRelatedTerms, "Tagsmith_AddRelatedTerms", false},
    {kKVSettingTagsmithScanFolderNames, "Tagsmith_ScanFolderNames", false},
    {kKVSettingTagsmithAddResultsToStandardKeywords, "Tagsmith_AddResultsToStandardKeywords", false},
    {kKVSettingTagsmithScanObjects, "Tagsmith_ScanObjects", false},
    {kKVSettingTagsmithScanHistogramProperties, "Tagsmith_ScanHistogramProperties", false},
    {kKVSettingTagsmithEstimateGender, "Tagsmith_EstimateGender", false},
    {kKVSettingTagsmithEstimateAge, "Tagsmith_EstimateAge", false},
    {kKVSettingTagsmithHomeHemisphere, "Tagsmith_HomeHemisphere", false},
    {kKVSettingTagsmithAddSeasons, "Tagsmith_AddSeasons", false},
    {kKVSettingTagsmithScanFaces, "Tagsmith_ScanFaces", false},
    {kKVSettingTagsmithScanPhotographicProperties, "Tagsmith_ScanPhotographicProperties", false},
    {kKVSettingTagsmithUseGPS, "Tagsmith_UseGPS", false},
    {kKVSettingTimeBetweenPolledScans, "TimeBetweenPolledScans", false},
    {kKVSettingRunExploreServiceConsistencyCheck, "RunExploreServiceConsistencyCheck", false},
    {kKVSettingWriteTagsmithToXmp, "WriteTagsmithToXmp", false},
    {kKVSettingDownloadVersion, "DownloadVersion", true},
    {kKVSettingLastModifiedDateTime, "LastModifiedDateTime", true},
    {kKVSettingLastPubDate, "LastPubDate", true},
    {kKVSettingNextUpdateCheckDateTime, "NextUpdateCheckDateTime", true},
    {kKVSettingFeedServerEnum, "FeedServerEnum", true},
    {kKVSettingCheckForUpdatesOnLaunch, "CheckForUpdatesOnLaunch", false},
    {kKVSettingLanguageCode, "LanguageCode", false},
    {kKVSettingStackRenderTestPhoto, "StackRenderTestPhoto", false},
    {kKVSettingMakerWebSite, "MakerWebSite", false},
    {kKVSettingLinkReplyTimeout, "LinkReplyTimeout", false},
};
// Catches a missing or surplus row when compiling, but not two rows in the wrong order; the
// assertion in info covers that.
static_assert(sizeof(kKeys) / sizeof(kKeys[0]) == kKVSettingKeyCount, "one table row per key");

const char* const kUpdateGroup = "UpdateV2";
const char* const kUserHidden = "UserHidden";
const char* const kExpanded = "Expanded";
const char* const kSortOrder = "SortOrder";
const char* const kSelectionOrder = "SelectionOrder";

// The stored update-check time: month-day-year and a 24-hour time, always meant as UTC.
const char* const kUpdateDateFormat = "M-d-yyyy";
// Without an AM/PM mark in the format, Qt reads and writes hh as 00 to 23.
const char* const kUpdateTimeFormat = "hh:mm:ss";

// One minute. A stored value equal to this is treated as the former default, even if the user
// typed it, and becomes five minutes.
const int kOldPolledScanInterval = 60000;   // ms; replaced by the current default
const int kPolledScanInterval = 300000;     // ms

// These three are in seconds; linkReplyTimeoutMs turns them into milliseconds. The largest result,
// 600 * 1000 = 600000, fits easily in an int.
const int kDefaultReplyTimeoutSeconds = 30;
const int kMinReplyTimeoutSeconds = 1;
const int kMaxReplyTimeoutSeconds = 600;

const int kMinFaceColumns = 1;
const int kMaxFaceColumns = 3;

// The enum value is used directly as the table index, so the rows must stand in enum order.
// kKVSettingKeyCount is no key and must not be passed. The assertion is checked only in builds
// that keep Q_ASSERT.
const KeyInfo& info(KVSettingsKey inKey)
{
    Q_ASSERT(inKey >= 0 && inKey < kKVSettingKeyCount && kKeys[inKey].key == inKey);
    return kKeys[inKey];
}

// The languages the program's texts and the update service support; any other is English.
bool isSupportedLanguage(QLocale::Language inLanguage)
{
    switch (inLanguage) {
    case QLocale::Chinese:
    case QLocale::Dutch:
    case QLocale::English:
    case QLocale::French:
    case QLocale::German:
    case QLocale::Italian:
    case QLocale::Japanese:
    case QLocale::Korean:
    case QLocale::Portuguese:
    case QLocale::Russian:
    case QLocale::Spanish:
        return true;
    default:
        return false;
    }
}

// Reads the stored text as UTC fields. Building the date and time apart, rather than letting
// QDateTime read the whole text in local time, keeps a time that falls into a local
// daylight-saving gap valid.
QDateTime parseUpdateDateTime(const QString& inText)
{
    // Skipping empty parts allows several spaces between date and time. An empty text gives no
    // parts and so an invalid result, which the caller takes as nothing stored.
    const QStringList parts = inText.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return QDateTime();
    const QDate date = QDate::fromString(parts[0], QLatin1String(kUpdateDateFormat));
    const QTime time = QTime::fromString(parts[1], QLatin1String(kUpdateTimeFormat));
    // Both halves are tested because QDateTime turns an invalid time with a valid date into
    // midnight; a damaged time would otherwise pass as a real one.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

// A string returned here belongs to the caller, who must release it. Empty text becomes null, so
// that "nothing known" has a single form.
CFStringRef createStringOrNull(const QString& inText)
{
    return inText.isEmpty() ? nullptr : HXQtStringUtils::createCFStringRefFromQString(inText);
}

} // namespace

KVSettings* KVSettings::sharedInstance()
{
    // The instance is never deleted, so its last changes reach the file through sync or the saving
    // QSettings does from the event loop, not through a destructor.
    static KVSettings* sInstance = nullptr;
    if (!sInstance)
        sInstance = new KVSettings();
    return sInstance;
}

KVSettings::KVSettings()
{
    // The product decides the folder and name of the settings file, and it is read only here. The
    // host configuration must therefore be complete before the first call of sharedInstance; a
    // product set later does not move the store.
    HXProductRef product = gKVHostConfig.product();
    if (!product)
        product = HXProductGetProduct(kHXProductKavora, 0);
    const QString organisation = HXQtStringUtils::createQStringFromCFStringRef(HXProductGetPrefFolder(product));
    const QString application = HXQtStringUtils::createQStringFromCFStringRef(HXProductGetPrefName(product));
    // The INI format gives a plain file on every platform, where the native format would use the
    // registry on Windows. The code below relies on there being a file.
    mSettings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, organisation, application);
    // The store keeps its file's mode when it rewrites it; the file (analytics id, photo paths)
    // is the user's alone from the start. The folder is shared with the maker's other products.
    const HXQtPath file(mSettings->fileName());
    // The empty file is made before QSettings first writes, so its access rights can be narrowed
    // while it holds nothing.
    if (!file.exists() && QDir().mkpath(file.parent().path())) {
        QFile created(file.path());
        // NewOnly makes the open fail if another process has created the file since the check
        // above, instead of emptying it.
        if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            created.close();
    }
    // Also applied to a file from an earlier run. If the file could not be created, this is
    // skipped and the settings object is still usable.
    if (file.exists())
        HXQtPathUtils::makePrivate(file);
}

KVSettings::~KVSettings() = default;

QString KVSettings::key(KVSettingsKey inKey)
{
    return QString::fromLatin1(info(inKey).text);
}

// An empty result means the top level of the store; value, setValue and contains test for it
// before opening a group.
QString KVSettings::group(KVSettingsKey inKey)
{
    return info(inKey).inUpdateGroup ? QString::fromLatin1(kUpdateGroup) : QString();
}

// Worked out anew on each call, because some defaults depend on the build, the host configuration
// or the system language. The type matters too: it should suit the conversion that the typed
// accessor applies.
QVariant KVSettings::defaultValue(KVSettingsKey inKey)
{
    switch (inKey) {
    case kKVSettingCropAspectRatio: return 0;
    case kKVSettingBringKavoraForward: return true;
    case kKVSettingShowDebug: return HXQtSysInfo::isDebugBuild() ? 1 : 0;
    case kKVSettingShowWarnAnalyze: return true;
    // No default here: analyticsUUIDV2 makes a random id itself when none is stored.
    case kKVSettingAnalyticsUUIDV2: return QVariant();
    // setAnalyticsPrivacyState stores only 0 and 1, so 2 shows that neither has been set through
    // it.
    case kKVSettingAnalyticsPrivacyState: return 2;
    case kKVSettingCullRecurse: return true;
    case kKVSettingCullGradeSettings: return KVCullGradeSettings().toJson();
    case kKVSettingCullDetectEyesClosedAndBlurryPhoto: return true;
    case kKVSettingFaceColumnCount: return 1;
    case kKVSettingAutoDevelopDefaultAmount: return 1.0f;
    case kKVSettingAutoDevelopDefaultContrastBias:
    case kKVSettingAutoDevelopDefaultTemperatureBias:
    case kKVSettingAutoDevelopDefaultVibranceBias: return 0.0f;
    case kKVSettingCullVisualSimilarity: return 1;
    case kKVSettingCullTimeBetweenPhotos: return 60;
    case kKVSettingAIAcceleratorVenderID:
    case kKVSettingAIAcceleratorDeviceID:
    case kKVSettingAIAcceleratorNumber: return qint64(0);
    case kKVSettingMainWindowPositionV4: return QPoint(-1, -1);
    // Qt counts this size as invalid, so a caller can recognize with isValid that no size has been
    // stored.
    case kKVSettingMainWindowSizeV4: return QSize(-1, -1);
    case kKVSettingMainWindowStateV4: return 2u;
    case kKVSettingUserApplicationTheme: return QStringLiteral("base-blue");
    case kKVSettingTagsmithAddRelatedTerms:
    case kKVSettingTagsmithScanFolderNames:
    case kKVSettingTagsmithScanObjects:
    case kKVSettingTagsmithScanHistogramProperties:
    case kKVSettingTagsmithEstimateAge:
    case kKVSettingTagsmithAddSeasons:
    case kKVSettingTagsmithScanFaces:
    case kKVSettingTagsmithScanPhotographicProperties: return true;
    case kKVSettingTagsmithAddResultsToStandardKeywords:
    case kKVSettingTagsmithEstimateGender:
    case kKVSettingTagsmithUseGPS: return false;
    case kKVSettingTagsmithHomeHemisphere: return QString();
    case kKVSettingTimeBetweenPolledScans: return kPolledScanInterval;
    case kKVSettingRunExploreServiceConsistencyCheck: return 0;
    case kKVSettingWriteTagsmithToXmp: return gKVHostConfig.capability10();
    case kKVSettingDownloadVersion:
    case kKVSettingLastModifiedDateTime:
    case kKVSettingLastPubDate: return QString();
    // An invalid value reads as empty text, which makes nextUpdateCheckDateTime choose and store a
    // time of its own.
    case kKVSettingNextUpdateCheckDateTime: return QVariant();
    case kKVSettingFeedServerEnum: return 0;
    case kKVSettingCheckForUpdatesOnLaunch: return true;
    // May name a language the program has no texts for; languageCode then falls back to English.
    case kKVSettingLanguageCode: return QLocale::languageToCode(HXQtLocale::preferredLanguage());
    case kKVSettingStackRenderTestPhoto: return QString();
    // A reserved example host: the real site is configured by whoever ships the program.
    case kKVSettingMakerWebSite: return QStringLiteral("https://www.example.com");
    case kKVSettingLinkReplyTimeout: return kDefaultReplyTimeoutSeconds;
    // Listed in place of a default label, so that a compiler which checks switches over enums can
    // report a key without a case.
    case kKVSettingKeyCount: break;
    }
    return QVariant();
}

QVariant KVSettings::value(KVSettingsKey inKey) const
{
    const QString keyGroup = group(inKey);
    if (keyGroup.isEmpty())
        return mSettings->value(key(inKey), defaultValue(inKey));
    // Each beginGroup needs its endGroup before the method returns. A group left open would be put
    // in front of every later key, and CullRecurse would be looked up as "UpdateV2/CullRecurse".
    mSettings->beginGroup(keyGroup);
    const QVariant result = mSettings->value(key(inKey), defaultValue(inKey));
    mSettings->endGroup();
    return result;
}

// Changes the store in memory only; callers that need the value in the file at once call sync
// afterwards.
void KVSettings::setValue(KVSettingsKey inKey, const QVariant& inValue)
{
    const QString keyGroup = group(inKey);
    if (!keyGroup.isEmpty())
        mSettings->beginGroup(keyGroup);
    mSettings->setValue(key(inKey), inValue);
    if (!keyGroup.isEmpty())
        mSettings->endGroup();
}

// Tells a stored value from a default, which value cannot do because it fills in the default
// silently.
bool KVSettings::contains(KVSettingsKey inKey) const
{
    const QString keyGroup = group(inKey);
    if (keyGroup.isEmpty())
        return mSettings->contains(key(inKey));
    mSettings->beginGroup(keyGroup);
    const bool result = mSettings->contains(key(inKey));
    mSettings->endGroup();
    return result;
}

// Writes pending changes to the file and also takes in changes that other processes have made to
// it.
void KVSettings::sync()
{
    mSettings->sync();
}

bool KVSettings::bringKavoraForward() const
{
    return value(kKVSettingBringKavoraForward).toBool();
}

QString KVSettings::makerWebSite() const
{
    return value(kKVSettingMakerWebSite).toString();
}

bool KVSettings::showDebug() const
{
    return value(kKVSettingShowDebug).toInt() != 0;
}

// Writes the value in effect, so a default becomes an explicit entry in the file. With nothing
// stored, a debug build writes 1 and other builds 0; from then on the entry wins over the build's
// default.
void KVSettings::storeShowDebug()
{
    setValue(kKVSettingShowDebug, showDebug() ? 1 : 0);
    mSettings->sync();
}

bool KVSettings::cullRecurse() const
{
    return value(kKVSettingCullRecurse).toBool();
}

bool KVSettings::cullDetectEyesClosedAndBlurryPhoto() const
{
    return value(kKVSettingCullDetectEyesClosedAndBlurryPhoto).toBool();
}

int KVSettings::cullVisualSimilarity() const
{
    return value(kKVSettingCullVisualSimilarity).toInt();
}

int KVSettings::cullTimeBetweenPhotos() const
{
    return value(kKVSettingCullTimeBetweenPhotos).toInt();
}

int KVSettings::faceColumnCount() const
{
    // Limited on reading because setFaceColumnCount stores any number and the file can be edited
    // by hand. A stored 7 gives 3, and text that is no number reads as 0 and gives 1.
    return std::clamp(value(kKVSettingFaceColumnCount).toInt(), kMinFaceColumns, kMaxFaceColumns);
}

void KVSettings::setFaceColumnCount(int inCount)
{
    setValue(kKVSettingFaceColumnCount, inCount);
}

int KVSettings::analyticsPrivacyState() const
{
    return value(kKVSettingAnalyticsPrivacyState).toInt();
}

void KVSettings::setAnalyticsPrivacyState(int inState)
{
    // Other values are ignored without notice, so the default of 2 cannot be stored again through
    // this setter.
    if (inState != 0 && inState != 1)
        return;
    setValue(kKVSettingAnalyticsPrivacyState, inState);
}

// Not const, since the first call stores the id. The file is not synced here.
QString KVSettings::analyticsUUIDV2()
{
    // A new id is made on every call and offered as the default. Getting the same id back means
    // that nothing was stored, and only then is it written; otherwise it is thrown away. Two
    // random ids do not coincide in practice, so the comparison stands in for a separate contains
    // call.
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString stored = mSettings->value(key(kKVSettingAnalyticsUUIDV2), fresh).toString();
    if (stored == fresh)
        setValue(kKVSettingAnalyticsUUIDV2, fresh);
    return stored;
}

float KVSettings::autoDevelopDefaultAmount() const
{
    return value(kKVSettingAutoDevelopDefaultAmount).toFloat();
}

float KVSettings::autoDevelopDefaultContrastBias() const
{
    return value(kKVSettingAutoDevelopDefaultContrastBias).toFloat();
}

float KVSettings::autoDevelopDefaultTemperatureBias() const
{
    return value(kKVSettingAutoDevelopDefaultTemperatureBias).toFloat();
}

float KVSettings::autoDevelopDefaultVibranceBias() const
{
    return value(kKVSettingAutoDevelopDefaultVibranceBias).toFloat();
}

QPoint KVSettings::mainWindowPositionV4() const
{
    return value(kKVSettingMainWindowPositionV4).toPoint();
}

void KVSettings::setMainWindowPositionV4(const QPoint& inPosition)
{
    setValue(kKVSettingMainWindowPositionV4, inPosition);
}

QSize KVSettings::mainWindowSizeV4() const
{
    return value(kKVSettingMainWindowSizeV4).toSize();
}

void KVSettings::setMainWindowSizeV4(const QSize& inSize)
{
    setValue(kKVSettingMainWindowSizeV4, inSize);
}

QString KVSettings::userApplicationTheme() const
{
    return value(kKVSettingUserApplicationTheme).toString();
}

QLocale::Language KVSettings::languageCode() const
{
    const QString code = value(kKVSettingLanguageCode).toString();
    // Accepts two-letter and three-letter codes. "de" gives German. "sv" is known to Qt as Swedish
    // but is not in the supported list, so it ends as English, and so does a code Qt does not
    // know.
    const QLocale::Language language = QLocale::codeToLanguage(code, QLocale::AnyLanguageCode);
    return isSupportedLanguage(language) ? language : QLocale::English;
}

// Not const, because it replaces the former default in the store. After that the stored 300000 no
// longer matches the old value, so the replacement happens once. Any other number is returned as
// it is, without limits.
int KVSettings::timeBetweenPolledScans()
{
    const int interval = value(kKVSettingTimeBetweenPolledScans).toInt();
    if (interval != kOldPolledScanInterval)
        return interval;
    setValue(kKVSettingTimeBetweenPolledScans, kPolledScanInterval);
    return kPolledScanInterval;
}

int KVSettings::linkReplyTimeoutMs() const
{
    // Separates text that is no number from a number out of range. "abc" gives the default, 30000
    // ms; 0 is raised to one second, 1000 ms; 5000 is cut to 600 seconds, 600000 ms.
    bool isNumber = false;
    const int seconds = value(kKVSettingLinkReplyTimeout).toInt(&isNumber);
    return 1000 * (isNumber ? std::clamp(seconds, kMinReplyTimeoutSeconds, kMaxReplyTimeoutSeconds)
                            : kDefaultReplyTimeoutSeconds);
}

HXCoreGraphicsDeviceID KVSettings::aiAccelerator() const
{
    HXCoreGraphicsDeviceID device;
    // Each part has its own key and its own default of 0, so a store without any of them yields a
    // device whose three numbers are all zero.
    device.vendorID = value(kKVSettingAIAcceleratorVenderID).toLongLong();
    device.deviceID = value(kKVSettingAIAcceleratorDeviceID).toLongLong();
    device.number = value(kKVSettingAIAcceleratorNumber).toLongLong();
    return device;
}

void KVSettings::setAIAccelerator(const HXCoreGraphicsDeviceID& inDevice)
{
    setValue(kKVSettingAIAcceleratorVenderID, inDevice.vendorID);
    setValue(kKVSettingAIAcceleratorDeviceID, inDevice.deviceID);
    setValue(kKVSettingAIAcceleratorNumber, inDevice.number);
}

KVCullGradeSettings KVSettings::cullGradeSettings() const
{
    // Read without the default from defaultValue: with nothing stored, fromJson receives a null
    // document. The same happens when the stored text is not valid JSON.
    const QVariant stored = mSettings->value(key(kKVSettingCullGradeSettings));
    // Written as a JSON document value; a hand-edited file may hold the JSON as plain text.
    if (stored.typeId() == QMetaType::QString || stored.typeId() == QMetaType::QByteArray)
        return KVCullGradeSettings::fromJson(QJsonDocument::fromJson(stored.toByteArray()));
    return KVCullGradeSettings::fromJson(stored.toJsonDocument());
}

void KVSettings::setCullGradeSettings(const KVCullGradeSettings& inSettings)
{
    setValue(kKVSettingCullGradeSettings, QVariant::fromValue(inSettings.toJson()));
}

// A missing or unreadable time is replaced by one a day from now and stored, so later calls agree
// on it instead of moving it ahead each time. The first call returns the time with its
// milliseconds, which the stored text drops, so later calls can return a value up to 999 ms
// earlier.
QDateTime KVSettings::nextUpdateCheckDateTime()
{
    const QDateTime stored = parseUpdateDateTime(value(kKVSettingNextUpdateCheckDateTime).toString());
    if (stored.isValid())
        return stored;
    const QDateTime next = QDateTime::currentDateTimeUtc().addDays(1);
    setNextUpdateCheckDateTime(next);
    return next;
}

void KVSettings::setNextUpdateCheckDateTime(const QDateTime& inDateTime)
{
    // Whole seconds, as the text holds no more; a time given in another zone is stored as UTC.
    const QDateTime utc = inDateTime.toUTC();
    // Date and time are both taken from the converted value, since the conversion can change the
    // day: 23:30 in a zone two hours behind UTC is stored as 01:30:00 of the following day.
    const QString text = utc.date().toString(QLatin1String(kUpdateDateFormat)) + QLatin1Char(' ')
                         + utc.time().toString(QLatin1String(kUpdateTimeFormat));
    setValue(kKVSettingNextUpdateCheckDateTime, text);
}

// Each output is overwritten, so it must not hold a reference the caller still has to release.
// Afterwards the caller owns every string that is not null; null means that the entry is missing
// or empty.
void KVSettings::updateFeedState(CFStringRef& outDownloadVersion, CFStringRef& outLastModified,
                                 CFStringRef& outLastPubDate) const
{
    outDownloadVersion = createStringOrNull(value(kKVSettingDownloadVersion).toString());
    outLastModified = createStringOrNull(value(kKVSettingLastModifiedDateTime).toString());
    outLastPubDate = createStringOrNull(value(kKVSettingLastPubDate).toString());
}

// The three entries go into the update group one after another and are not synced here.
void KVSettings::setUpdateFeedState(CFStringRef inDownloadVersion, CFStringRef inLastModified,
                                    CFStringRef inLastPubDate)
{
    setValue(kKVSettingDownloadVersion, HXCFStringGetQString(inDownloadVersion));
    setValue(kKVSettingLastModifiedDateTime, HXCFStringGetQString(inLastModified));
    setValue(kKVSettingLastPubDate, HXCFStringGetQString(inLastPubDate));
}

bool KVSettings::isUserHidden(const QString& inPaneName)
{
    // The slash makes the pane's name a group, which becomes a section of the INI file. A pane
    // that was never stored counts as shown.
    return mSettings->value(inPaneName + QLatin1Char('/') + QLatin1String(kUserHidden), false).toBool();
}

void KVSettings::setUserHidden(const QString& inPaneName, bool inHidden)
{
    mSettings->setValue(inPaneName + QLatin1Char('/') + QLatin1String(kUserHidden), inHidden);
    // Saved at once, so the choice survives even if the program ends abnormally soon after.
    mSettings->sync();
}

void KVSettings::setExpanded(const QString& inPaneName, const QString& inSubPaneName, bool inExpanded)
{
    mSettings->setValue(subPaneKey(inPaneName, inSubPaneName, QLatin1String(kExpanded)), inExpanded);
    mSettings->sync();
}

bool KVSettings::getExpanded(const QString& inPaneName, const QString& inSubPaneName, bool& outExpanded)
{
    const QVariant stored = mSettings->value(subPaneKey(inPaneName, inSubPaneName, QLatin1String(kExpanded)));
    // An invalid value means that nothing was stored. outExpanded is then left alone, so a caller
    // can set its own default beforehand and ignore the return value.
    if (!stored.isValid())
        return false;
    outExpanded = stored.toBool();
    return true;
}

// The order of the list is the information kept here. It is not synced, unlike the pane states
// above.
void KVSettings::setSortOrder(const QString& inWidgetName, const QStringList& inOrder)
{
    mSettings->setValue(inWidgetName + QLatin1Char('/') + QLatin1String(kSortOrder), inOrder);
}

bool KVSettings::getSortOrder(const QString& inWidgetName, QStringList& outOrder)
{
    return readStringList(inWidgetName + QLatin1Char('/') + QLatin1String(kSortOrder), outOrder);
}

void KVSettings::setSelectionOrder(const QString& inWidgetName, const QStringList& inOrder)
{
    mSettings->setValue(inWidgetName + QLatin1Char('/') + QLatin1String(kSelectionOrder), inOrder);
}

bool KVSettings::getSelectionOrder(const QString& inWidgetName, QStringList& outOrder)
{
    return readStringList(inWidgetName + QLatin1Char('/') + QLatin1String(kSelectionOrder), outOrder);
}

// Uses the same last key part as setUserHidden, but for a list instead of a flag. A widget and a
// pane must therefore not have the same name, or each would overwrite the other's entry.
void KVSettings::setUserHiddenTabs(const QString& inWidgetName, const QStringList& inTabs)
{
    mSettings->setValue(inWidgetName + QLatin1Char('/') + QLatin1String(kUserHidden), inTabs);
}

bool KVSettings::getUserHiddenTabs(const QString& inWidgetName, QStringList& outTabs)
{
    return readStringList(inWidgetName + QLatin1Char('/') + QLatin1String(kUserHidden), outTabs);
}

// For "Cull", "Faces" and "Expanded" the key is "Cull/Faces/Expanded". In the file, the first part
// becomes the section and the others form the key inside it.
QString KVSettings::subPaneKey(const QString& inFirst, const QString& inSecond, const QString& inLeaf)
{
    return inFirst + QLatin1Char('/') + inSecond + QLatin1Char('/') + inLeaf;
}

bool KVSettings::readStringList(const QString& inKey, QStringList& outList) const
{
    const QVariant stored = mSettings->value(inKey);
    // outList keeps the caller's content when nothing is stored, as in getExpanded.
    if (!stored.isValid())
        return false;
    // A list with one entry comes back from an INI file as a plain string; toStringList makes it a
    // list of one again.
    outList = stored.toStringList();
    return true;
}
