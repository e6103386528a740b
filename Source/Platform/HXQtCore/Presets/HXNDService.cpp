/*
 * Keeps presets, preset categories and the settings of single photos in one SQLite file, and hands
 * them out as copies or as snapshot lists. initialize opens the store, keeps the params and only
 * then marks the service running; the calls that use the store first pass requireRunning or
 * requireWritable. Two locks are in play: mMutex guards the params and the config, mDb->lock()
 * guards the database, and neither is taken here while the other is held. Presets arrive through
 * savePreset or from JSON files through ingestPresets, photo settings through setSettingForPhoto
 * or from a sidecar file. The write helpers writeCategory and writePreset expect the caller to
 * hold the database lock, so that ingestPreset can join both in one transaction.
 */
#include "HXNDService.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/HXConfig.h"
#include "HXNDPresetCategory.h"
#include "HXNDPresetWrapper.h"
#include "HXNDSearchParams.h"
#include "HXNDServiceParams.h"
#include "HXQtCore/HXSqliteDb.h"
#include "IHXNDServicePresetIterator.h"
#include "IHXNDSidecarPathResolver.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <vector>

const char* const HXNDService::kConfigNdService = "NDService";
// Without the dot; ingestFolder puts "*." in front to build its name filter.
const char* const HXNDService::kPresetFileSuffix = "halvexpreset";

namespace {

const char* const kStoreFile = "Presets.db";

// A snapshot of presets handed to a caller.
class PresetList : public IHXNDServicePresetIterator {
public:
    // Takes over the vector, so the list holds its own references and stays valid after the
    // database lock is released. Later changes to the store don't show up in it.
    explicit PresetList(std::vector<HXRef<HXNDPresetWrapper>> inPresets) : mPresets(std::move(inPresets)) {}
    bool next(HXNDPresetWrapper*& outPreset) override
    {
        // Cleared first, so the caller sees null at the end of the list. The pointer handed out is
        // borrowed: the list keeps the reference, and a caller that needs the preset for longer
        // than the list must add its own.
        outPreset = nullptr;
        if (mNext >= mPresets.size())
            return false;
        outPreset = mPresets[mNext++].get();
        return true;
    }
    // The size of the whole list, not what is left; it stays the same while next advances.
    int count() const override { return static_cast<int>(mPresets.size()); }

private:
    std::vector<HXRef<HXNDPresetWrapper>> mPresets;
    // Index of the preset that next returns; it only moves forward, so a second pass needs a new
    // list.
    size_t mNext = 0;
};

// Lists are stored as JSON text in a single column: the ids a and b become ["a","b"], an empty
// list becomes []. fromJsonList reads both forms back.
QString toJsonList(const std::list<QString>& inList)
{
    QJsonArray array;
    for (const QString& item : inList)
        array.append(item);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString toJsonList(const std::vector<std::string>& inList)
{
    QJsonArray array;
    for (const std::string& item : inList)
        array.append(QString::fromStdString(item));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QStringList fromJsonList(const QString& inText)
{
    // Text that isn't a JSON array gives an empty list rather than an error, and an element that
    // isn't a string gives an empty string. For plug-in ids an empty list has a meaning of its
    // own, see belongsTo.
    QStringList list;
    for (const QJsonValue& value : QJsonDocument::fromJson(inText.toUtf8()).array())
        list.append(value.toString());
    return list;
}

std::list<QString> toStdList(const QStringList& inList)
{
    return std::list<QString>(inList.begin(), inList.end());
}

bool belongsTo(const QStringList& inPluginIDs, const QString& inPluginID)
{
    // An empty id on the asking side means any product, and an empty list on the stored side means
    // the entry belongs to all products. A list with only X therefore matches X and the empty id,
    // but not Y.
    return inPluginID.isEmpty() || inPluginIDs.isEmpty() || inPluginIDs.contains(inPluginID);
}

QString newUUID()
{
    // Upper case without braces. The queries compare uuids as exact text, so the same uuid in
    // lower case would not find the row.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The order here fixes the column numbers that presetFromRow reads, 0 for uuid up to 9 for
// separator_after. A new column belongs at the end, together with a line in presetFromRow, in the
// CREATE TABLE and in writePreset.
const char* const kPresetColumns =
    "uuid, usage, factory, name, visible, data, categories, plugin_ids, created, separator_after";

// A preset from a row of kPresetColumns.
HXRef<HXNDPresetWrapper> presetFromRow(const HXSqliteDb::Statement& inRow)
{
    auto preset = HXRef<HXNDPresetWrapper>::make();
    preset->setUUID(inRow.text(0).toStdString());
    preset->setUsage(static_cast<int>(inRow.integer(1)));
    preset->setFactory(inRow.integer(2) != 0);
    preset->setName(inRow.text(3));
    preset->setVisibleToUser(inRow.integer(4) != 0);
    preset->setDataBytes(inRow.blob(5));
    std::vector<std::string> categories;
    for (const QString& uuid : fromJsonList(inRow.text(6)))
        categories.push_back(uuid.toStdString());
    preset->setCategoryMemberships(categories);
    preset->setPluginID(toStdList(fromJsonList(inRow.text(7))));
    // The store holds milliseconds since the epoch, as writePreset binds them; reading them as UTC
    // keeps the result independent of the machine's time zone.
    preset->setCreated(QDateTime::fromMSecsSinceEpoch(inRow.integer(8), Qt::UTC));
    preset->setSeparatorAfter(inRow.integer(9) != 0);
    return preset;
}

// A store made before a column of the presets table existed gets it, with its default, when it
// is opened. lock() held.
int addPresetColumnWhenMissing(HXSqliteDb& ioDb, const char* inColumn, const char* inAlter)
{
    // SQLite has no "add column if not exists", so the table's columns are listed first. In a new
    // store CREATE TABLE has already made the column, and the ALTER is skipped.
    bool found = false;
    {
        // Lives in a block of its own, so the statement that reads the table's layout is gone
        // before the ALTER changes that layout.
        HXSqliteDb::Statement columns(ioDb, "PRAGMA table_info(presets)");
        bool row = false;
        HX_CHECK(columns.step(row));
        while (row && !found) {
            // Column 1 of table_info is the column's name.
            found = columns.text(1) == QLatin1String(inColumn);
            HX_CHECK(columns.step(row));
        }
    }
    if (!found)
        HX_CHECK(ioDb.exec(inAlter));
    return kHXStatusOK;
}

bool isInside(const QString& inPath, const HXQtPath& inFolder)
{
    // No folder contains nothing. Without this test an empty path would become "/" below and match
    // absolute paths.
    if (inFolder.isEmpty())
        return false;
    // The slash at the end makes the match stop at a folder boundary: with the folder /a/Presets,
    // /a/Presets/x is inside and /a/PresetsOld/x is not. cleanPath also resolves "..", so
    // /a/Presets/../x counts as /a/x. The test is on the text alone; links are not followed and
    // letter case counts.
    const QString folder = QDir::cleanPath(inFolder.path()) + QLatin1Char('/');
    return QDir::cleanPath(inPath).startsWith(folder);
}

} // namespace

HXNDService::HXNDService() : mDb(std::make_unique<HXSqliteDb>())
{
}

HXNDService::~HXNDService()
{
    shutdown();
}

int HXNDService::initialize(HXNDServiceParams* inParams)
{
    // A running service refuses a second initialize; shutdown has to come first.
    if (!inParams || inParams->mServiceFolder.isEmpty() || isRunning()) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    HX_CHECK(openStore(inParams->mServiceFolder));
    // The new params gain their reference before the old ones lose theirs, so passing the same
    // object again can't destroy it in between.
    inParams->AddRef();
    {
        QMutexLocker lock(&mMutex);
        if (mParams)
            mParams->Release();
        mParams = inParams;
    }
    // Comes last, so a call that sees the service running finds the store open and the params set.
    // When openStore fails, the service stays stopped and the old params stay as they were.
    setRunning(true);
    return kHXStatusOK;
}

int HXNDService::openStore(const HXQtPath& inFolder)
{
    if (inFolder.createDirectory() != kHXStatusOK) {
        HX_LOG_STATUS(kHXStatusIOError);
        return kHXStatusIOError;
    }
    const QString path = inFolder.child(QString::fromLatin1(kStoreFile)).path();
    // Runs on a new store and on an existing one alike: IF NOT EXISTS leaves present tables alone,
    // and the column check brings an older presets table up to date. CREATE TABLE alone would not
    // add a column to a table that is already there.
    auto createSchema = [this] {
        HX_CHECK(mDb->exec("CREATE TABLE IF NOT EXISTS categories (uuid TEXT PRIMARY KEY, usage INTEGER, "
                           "name TEXT, type TEXT, user_presets INTEGER, plugin_ids TEXT)"));
        HX_CHECK(mDb->exec("CREATE TABLE IF NOT EXISTS presets (uuid TEXT PRIMARY KEY, usage INTEGER, "
                           "factory INTEGER, name TEXT, visible INTEGER, data BLOB, categories TEXT, "
                           "plugin_ids TEXT, created INTEGER, source TEXT, separator_after INTEGER DEFAULT 0)"));
        HX_CHECK(addPresetColumnWhenMissing(*mDb, "separator_after",
                                            "ALTER TABLE presets ADD COLUMN separator_after INTEGER DEFAULT 0"));
        HX_CHECK(mDb->exec("CREATE TABLE IF NOT EXISTS photo_settings (path TEXT PRIMARY KEY, plugin_id TEXT, "
                           "data BLOB, created INTEGER, from_sidecar INTEGER)"));
        return int(kHXStatusOK);
    };
    // Held over the whole opening, since addPresetColumnWhenMissing requires it.
    QMutexLocker dbLock(&mDb->lock());
    QString aside;
    // A damaged file is kept for whoever wants to rescue it; the service starts afresh.
    const int status = mDb->openReplacingDamaged(path, createSchema, {}, {}, &aside);
    // Reported before the status is checked, so the log names the file set aside even when opening
    // the fresh store failed too.
    if (!aside.isEmpty()) {
        HX_LOG_STATUS(kHXStatusDatabaseOpen);
        HXLog(HXLogLevel::Warning, QStringLiteral("Presets: damaged store kept as %1").arg(aside));
    }
    HX_CHECK(status);
    return kHXStatusOK;
}

int HXNDService::shutdown()
{
    // Cleared before the store closes, so new calls are turned away. The database lock then waits
    // for the call that is using the store at that moment.
    setRunning(false);
    {
        QMutexLocker dbLock(&mDb->lock());
        mDb->close();
    }
    QMutexLocker lock(&mMutex);
    if (mParams)
        mParams->Release();
    mParams = nullptr;
    return kHXStatusOK;
}

void HXNDService::loadConfig(const QVariantMap& inConfig)
{
    QMutexLocker lock(&mMutex);
    // Replaces the earlier config as a whole; when the key is missing, mConfig becomes an empty
    // map.
    mConfig = inConfig.value(QString::fromLatin1(kConfigNdService)).toMap();
}

void HXNDService::loadConfigFromShared()
{
    instance()->loadConfig(HXConfig::sharedInstance()->values());
}

int HXNDService::requireRunning() const
{
    return isRunning() ? int(kHXStatusOK) : int(kHXStatusServiceNotRunning);
}

int HXNDService::requireWritable() const
{
    // Tested first, so a stopped service reports that it isn't running rather than that it is
    // read-only.
    HX_CHECK(requireRunning());
    QMutexLocker lock(&mMutex);
    return mParams && mParams->mReadOnly ? int(kHXStatusNotSupported) : int(kHXStatusOK);
}

HXQtPath HXNDService::storePath() const
{
    QMutexLocker lock(&mMutex);
    // An empty path before the first initialize and after shutdown, when there are no params to
    // take the folder from.
    return mParams ? mParams->mServiceFolder.child(QString::fromLatin1(kStoreFile)) : HXQtPath();
}

int HXNDService::ingestPresets(bool inForce)
{
    // Has no effect: each call reads all the files again.
    Q_UNUSED(inForce);
    HX_CHECK(requireWritable());
    HXQtPath factory, common, user;
    {
        // The folders are copied out so that mMutex is free while files are read; ingestPreset
        // takes it again for each file.
        QMutexLocker lock(&mMutex);
        factory = mParams->mFactoryPresetsFolder;
        common = mParams->mCommonPresetsFolder;
        user = mParams->mUserPresetsFolder;
    }
    int lastFailure = kHXStatusOK;
    // The order matters when the same uuid turns up in several folders: writePreset replaces the
    // row, so the last file stored wins, the user's over the common one and that over the factory
    // one.
    for (const HXQtPath& folder : {factory, common, user})
        ingestFolder(folder, lastFailure);
    // The last failure, not the first. If the second of three files is damaged, the first and the
    // third are stored and the caller gets the second one's status.
    return lastFailure;
}

int HXNDService::ingestFolder(const HXQtPath& inFolder, int& ioLastFailure)
{
    // A folder that isn't set or doesn't exist is normal and counts as having no presets.
    if (inFolder.isEmpty() || !inFolder.isDirectory())
        return kHXStatusOK;
    const QStringList filter{QStringLiteral("*.") + QString::fromLatin1(kPresetFileSuffix)};
    QDirIterator it(inFolder.path(), filter, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        int count = 0;
        const int status = ingestPreset(it.next(), count);
        if (HXStatusIsFailure(status)) {
            HX_LOG_STATUS(status);
            // Noted for the caller while the loop goes on, so one bad file doesn't keep the others
            // out. The function itself returns OK in any case.
            ioLastFailure = status;
        }
    }
    return kHXStatusOK;
}

int HXNDService::ingestPreset(const QString& inPath, int& outCount)
{
    // Becomes 1 only after the commit, so on any failure the caller reads 0.
    outCount = 0;
    HX_CHECK(requireWritable());
    QFile file(inPath);
    if (!file.exists())
        return kHXStatusNotFound;
    // Checked before readAll, which takes the whole file into memory.
    if (file.size() > kMaxPresetFileBytes)
        return kHXStatusTooLarge;
    if (!file.open(QIODevice::ReadOnly))
        return kHXStatusUnreadable;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return kHXStatusBadInput;
    const QJsonObject object = doc.object();
    const QString uuid = object.value(QStringLiteral("uuid")).toString();
    const QString name = object.value(QStringLiteral("name")).toString();
    // The uuid is the key of the row and has to come from the file: one made up here would store
    // the preset again at each ingest instead of replacing it.
    if (uuid.isEmpty() || name.isEmpty())
        return kHXStatusBadInput;

    auto preset = HXRef<HXNDPresetWrapper>::make();
    preset->setUUID(uuid.toStdString());
    preset->setName(name);
    preset->setUsage(object.value(QStringLiteral("usage")).toInt(kHXNDUsageStyle));
    HXQtPath user;
    {
        QMutexLocker lock(&mMutex);
        user = mParams->mUserPresetsFolder;
    }
    // Anything outside the user's presets folder counts as factory, the common folder included.
    // With no user folder set, isInside is false and the preset is factory as well. deletePreset
    // and presetsByCategoryCopy act on this flag.
    preset->setFactory(!isInside(inPath, user));
    preset->setVisibleToUser(true);
    preset->setSeparatorAfter(object.value(QStringLiteral("separatorAfter")).toBool(false));
    // A missing "data" leaves the preset without a block, which is not an error.
    preset->setDataBytes(QByteArray::fromBase64(object.value(QStringLiteral("data")).toString().toLatin1()));
    for (const QJsonValue& category : object.value(QStringLiteral("categories")).toArray())
        preset->addCategoryMembership(category.toString().toStdString());
    QStringList pluginIDs;
    for (const QJsonValue& id : object.value(QStringLiteral("pluginIDs")).toArray())
        pluginIDs.append(id.toString());
    preset->setPluginID(toStdList(pluginIDs));

    // Optional: a file may carry the category it belongs to, which is then stored along with the
    // preset. Files that only list uuids under "categories" leave this null and write no category
    // row.
    HXRef<HXNDPresetCategory> category;
    if (object.value(QStringLiteral("category")).isObject()) {
        const QJsonObject c = object.value(QStringLiteral("category")).toObject();
        category = HXRef<HXNDPresetCategory>::make();
        category->setUUID(c.value(QStringLiteral("uuid")).toString().toStdString());
        category->mName = c.value(QStringLiteral("name")).toString();
        category->mType = c.value(QStringLiteral("type")).toString();
        category->mUsage = preset->usage();
        category->setPluginID(toStdList(pluginIDs));
        // Returned before the transaction starts, so an incomplete category keeps the preset out
        // as well.
        if (category->uuid().empty() || category->mType.isEmpty())
            return kHXStatusBadInput;
        preset->addCategoryMembership(category->uuid());
    }

    QMutexLocker dbLock(&mDb->lock());
    // Category and preset are written together or not at all. IMMEDIATE takes SQLite's write lock
    // at once, so another connection that is writing shows up here and not halfway through.
    HX_CHECK(mDb->exec("BEGIN IMMEDIATE"));
    int status = category ? writeCategory(category.get()) : int(kHXStatusOK);
    if (status == kHXStatusOK)
        status = writePreset(preset.get(), inPath);
    if (status == kHXStatusOK)
        status = mDb->exec("COMMIT");
    // Also reached when COMMIT itself failed; the transaction may still be open then, and the next
    // BEGIN on this connection would fail without the ROLLBACK.
    if (status != kHXStatusOK) {
        mDb->exec("ROLLBACK");
        HX_LOG_STATUS(status);
        return status;
    }
    outCount = 1;
    return kHXStatusOK;
}

int HXNDService::getCategoryCopy(int inUsage, const QString& inType, const QString& inPersonalityID,
                                 HXNDPresetCategory** outCategory)
{
    if (!outCategory)
        return kHXStatusBadInput;
    *outCategory = nullptr;
    // Finding no category is no error: the status is OK and the out pointer stays null, so callers
    // must test the pointer. getPresetCopy differs and returns kHXStatusNotFound.
    HX_CHECK(requireRunning());
    QMutexLocker dbLock(&mDb->lock());
    HXSqliteDb::Statement select(*mDb, "SELECT uuid, name, user_presets, plugin_ids FROM categories "
                                       "WHERE usage = ?1 AND type = ?2 ORDER BY rowid");
    select.bind(1, qint64(inUsage));
    select.bind(2, inType);
    bool hasRow = false;
    for (;;) {
        HX_CHECK(select.step(hasRow));
        if (!hasRow)
            return kHXStatusOK;
        const QStringList pluginIDs = fromJsonList(select.text(3));
        // The plug-in ids are JSON text inside one column, so the match is made here and not in
        // the SQL. The first fitting row in rowid order wins.
        if (!belongsTo(pluginIDs, inPersonalityID))
            continue;
        // The caller receives this reference and has to release it.
        auto* category = new HXNDPresetCategory;
        category->setUUID(select.text(0).toStdString());
        category->mUsage = inUsage;
        category->mName = select.text(1);
        category->mType = inType;
        category->mUserCanAddPresets = select.integer(2) != 0;
        category->setPluginID(toStdList(pluginIDs));
        *outCategory = category;
        return kHXStatusOK;
    }
}

int HXNDService::saveCategory(HXNDPresetCategory* inCategory, const QString& inReserved)
{
    Q_UNUSED(inReserved);
    if (!inCategory || inCategory->mType.isEmpty())
        return kHXStatusBadInput;
    HX_CHECK(requireWritable());
    // The new uuid is set on the caller's object, so saving the same object again replaces its row
    // instead of adding a second one.
    if (inCategory->uuid().empty())
        inCategory->setUUID(newUUID().toStdString());
    QMutexLocker dbLock(&mDb->lock());
    HX_CHECK(writeCategory(inCategory));
    return kHXStatusOK;
}

int HXNDService::writeCategory(HXNDPresetCategory* inCategory)
{
    // REPLACE deletes the old row and inserts a new one, which gets a new rowid: a category saved
    // again moves behind the others in the order that getCategoryCopy searches. All columns come
    // from the object, so a field left at its default overwrites the stored value.
    HXSqliteDb::Statement upsert(*mDb, "INSERT OR REPLACE INTO categories (uuid, usage, name, type, user_presets, "
                                       "plugin_ids) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    upsert.bind(1, QString::fromStdString(inCategory->uuid()));
    upsert.bind(2, qint64(inCategory->mUsage));
    upsert.bind(3, inCategory->mName);
    upsert.bind(4, inCategory->mType);
    upsert.bind(5, qint64(inCategory->mUserCanAddPresets ? 1 : 0));
    upsert.bind(6, toJsonList(inCategory->pluginIDs()));
    return upsert.run();
}

int HXNDService::presetsByCategoryCopy(HXNDPresetCategory* inCategory, bool inUserOnly,
                                       IHXNDServicePresetIterator** outIterator)
{
    if (!outIterator)
        return kHXStatusBadInput;
    *outIterator = nullptr;
    if (!inCategory || inCategory->uuid().empty())
        return kHXStatusBadInput;
    HX_CHECK(requireRunning());
    std::vector<HXRef<HXNDPresetWrapper>> presets;
    {
        QMutexLocker dbLock(&mDb->lock());
        // Reads the whole table, since the memberships are JSON text that the SQL doesn't look
        // into. Presets hidden from the user are included; leaving them out is up to the caller.
        const QByteArray sql = QByteArray("SELECT ") + kPresetColumns + " FROM presets ORDER BY rowid";
        HXSqliteDb::Statement select(*mDb, sql.constData());
        bool hasRow = false;
        for (;;) {
            HX_CHECK(select.step(hasRow));
            if (!hasRow)
                break;
            HXRef<HXNDPresetWrapper> preset = presetFromRow(select);
            const auto& member = preset->categoryMemberships();
            // Exact text comparison, so letter case counts here too.
            if (std::find(member.begin(), member.end(), inCategory->uuid()) == member.end())
                continue;
            if (inUserOnly && preset->isFactory())
                continue;
            presets.push_back(preset);
        }
    }
    *outIterator = new PresetList(std::move(presets));
    // A category without presets gives an iterator with count 0, not a null one.
    return kHXStatusOK;
}

int HXNDService::getPresetCopy(const std::string& inUUID, HXNDPresetWrapper** outPreset)
{
    if (!outPreset)
        return kHXStatusBadInput;
    *outPreset = nullptr;
    if (inUUID.empty())
        return kHXStatusEmptyID;
    HX_CHECK(requireRunning());
    QMutexLocker dbLock(&mDb->lock());
    const QByteArray sql = QByteArray("SELECT ") + kPresetColumns + " FROM presets WHERE uuid = ?1";
    HXSqliteDb::Statement select(*mDb, sql.constData());
    select.bind(1, QString::fromStdString(inUUID));
    bool hasRow = false;
    // One step is enough, as uuid is the primary key and at most one row can match.
    HX_CHECK(select.step(hasRow));
    if (!hasRow)
        return kHXStatusNotFound;
    *outPreset = presetFromRow(select).detach();
    return kHXStatusOK;
}

int HXNDService::savePreset(HXNDPresetWrapper* inPreset, bool inNotify, const QString& inReserved)
{
    Q_UNUSED(inNotify);
    Q_UNUSED(inReserved);
    if (!inPreset || inPreset->name().isEmpty())
        return kHXStatusBadInput;
    HX_CHECK(requireWritable());
    // A preset without a uuid is new; the one made here goes back to the caller through the
    // object. With a uuid, the row of that uuid is updated, or inserted if there is none.
    if (inPreset->uuid().empty())
        inPreset->setUUID(newUUID().toStdString());
    QMutexLocker dbLock(&mDb->lock());
    HX_CHECK(writePreset(inPreset, QString()));
    return kHXStatusOK;
}

int HXNDService::writePreset(HXNDPresetWrapper* inPreset, const QString& inSource)
{
    // One statement: the first-stored time survives a replace, and a failure changes nothing.
    HXSqliteDb::Statement upsert(
        *mDb, "INSERT INTO presets (uuid, usage, factory, name, visible, data, categories, plugin_ids, created, source, "
              "separator_after) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) "
              "ON CONFLICT(uuid) DO UPDATE SET usage = excluded.usage, factory = excluded.factory, "
              "name = excluded.name, visible = excluded.visible, data = excluded.data, "
              "categories = excluded.categories, plugin_ids = excluded.plugin_ids, source = excluded.source, "
              "separator_after = excluded.separator_after");
    // The update happens in place, so the row keeps its rowid and with it its position in the
    // lists, which are sorted by rowid. The numbers bound here follow the VALUES list and differ
    // from those in kPresetColumns, where source is missing.
    upsert.bind(1, QString::fromStdString(inPreset->uuid()));
    upsert.bind(2, qint64(inPreset->usage()));
    upsert.bind(3, qint64(inPreset->isFactory() ? 1 : 0));
    upsert.bind(4, inPreset->name());
    upsert.bind(5, qint64(inPreset->isVisibleToUser() ? 1 : 0));
    upsert.bind(6, inPreset->dataBytes());
    upsert.bind(7, toJsonList(inPreset->categoryMemberships()));
    upsert.bind(8, toJsonList(inPreset->pluginIDs()));
    // Counts only for a new row: created is not in the UPDATE list, so the time bound for an
    // existing preset is dropped.
    upsert.bind(9, QDateTime::currentMSecsSinceEpoch());
    // The path of the file for an ingested preset; savePreset passes no path, so saving an
    // ingested preset clears it.
    upsert.bind(10, inSource);
    upsert.bind(11, qint64(inPreset->hasSeparatorAfter() ? 1 : 0));
    return upsert.run();
}

int HXNDService::deletePreset(const std::string& inUUID, bool inUserOnly, const QString& inReserved)
{
    Q_UNUSED(inReserved);
    if (inUUID.empty())
        return kHXStatusEmptyID;
    HX_CHECK(requireWritable());
    // Held from the look-up to the DELETE, so the factory flag tested is that of the row removed.
    QMutexLocker dbLock(&mDb->lock());
    HXSqliteDb::Statement select(*mDb, "SELECT factory FROM presets WHERE uuid = ?1");
    select.bind(1, QString::fromStdString(inUUID));
    bool hasRow = false;
    HX_CHECK(select.step(hasRow));
    if (!hasRow)
        return kHXStatusNotFound;
    if (inUserOnly && select.integer(0) != 0)
        return kHXStatusNotSupported;
    // Only the row goes. A preset file on disk stays, and the next ingestPresets stores it again.
    HXSqliteDb::Statement drop(*mDb, "DELETE FROM presets WHERE uuid = ?1");
    drop.bind(1, QString::fromStdString(inUUID));
    HX_CHECK(drop.run());
    return kHXStatusOK;
}

int HXNDService::searchPresets(const HXNDSearchParams& inParams, IHXNDServicePresetIterator** outIterator,
                               HXProgressRef inProgress)
{
    if (!outIterator)
        return kHXStatusBadInput;
    *outIterator = nullptr;
    HX_CHECK(requireRunning());
    std::vector<HXRef<HXNDPresetWrapper>> presets;
    {
        QMutexLocker dbLock(&mDb->lock());
        const QByteArray sql = QByteArray("SELECT ") + kPresetColumns + " FROM presets WHERE usage = ?1 ORDER BY rowid";
        HXSqliteDb::Statement select(*mDb, sql.constData());
        select.bind(1, qint64(inParams.mUsage));
        bool hasRow = false;
        for (;;) {
            // Asked once per row, so a long search stops soon after a cancel. The out pointer is
            // still null then; presets found so far are dropped.
            if (inProgress && HXProgressGetCancel(inProgress))
                return kHXStatusCancelled;
            HX_CHECK(select.step(hasRow));
            if (!hasRow)
                break;
            HXRef<HXNDPresetWrapper> preset = presetFromRow(select);
            // An empty search text is contained in any name and so filters nothing. Qt ignores
            // case for letters beyond ASCII too, which SQLite's LIKE by default does not.
            if (!preset->name().contains(inParams.mText, Qt::CaseInsensitive))
                continue;
            if (inParams.mFactoryOnly && !preset->isFactory())
                continue;
            if (!inParams.mHiddenToo && !preset->isVisibleToUser())
                continue;
            const std::list<QString>& ids = preset->pluginIDs();
            if (!belongsTo(QStringList(ids.begin(), ids.end()), inParams.mPluginID))
                continue;
            presets.push_back(preset);
        }
    }
    *outIterator = new PresetList(std::move(presets));
    return kHXStatusOK;
}

int HXNDService::getSettingForPhotoCopy(const QString& inPhotoPath, HXNDPresetWrapper** outSettings,
                                        const QString& inPluginID, bool inReserved)
{
    Q_UNUSED(inReserved);
    if (!outSettings)
        return kHXStatusBadInput;
    *outSettings = nullptr;
    HX_CHECK(requireRunning());
    if (inPhotoPath.isEmpty())
        return kHXStatusBadInput;
    QMutexLocker dbLock(&mDb->lock());
    HXSqliteDb::Statement select(*mDb, "SELECT plugin_id, data, created FROM photo_settings WHERE path = ?1");
    // The key is the cleaned path, the same as in setSettingForPhoto and
    // updateFromSidecarByPhotoPath; /p/./a.jpg and /p/a.jpg share a row. A writer that left out
    // cleanPath would store settings that are not found here.
    select.bind(1, QDir::cleanPath(inPhotoPath));
    bool hasRow = false;
    HX_CHECK(select.step(hasRow));
    if (!hasRow)
        return kHXStatusOK;
    const QString owner = select.text(0);
    // Settings of another product are treated like none: OK with a null pointer. The test applies
    // only when both sides name a product, so a row without an owner is given to anyone.
    if (!owner.isEmpty() && !inPluginID.isEmpty() && owner != inPluginID)
        return kHXStatusOK;
    auto* settings = new HXNDPresetWrapper;
    settings->setUsage(kHXNDUsagePhotoSettings);
    settings->setName(QFileInfo(inPhotoPath).fileName());
    settings->setDataBytes(select.blob(1));
    settings->setCreated(QDateTime::fromMSecsSinceEpoch(select.integer(2), Qt::UTC));
    if (!owner.isEmpty())
        settings->setPluginID({owner});
    *outSettings = settings;
    return kHXStatusOK;
}

int HXNDService::setSettingForPhoto(const QString& inPhotoPath, const QByteArray& inData, const QString& inPluginID)
{
    if (inPhotoPath.isEmpty())
        return kHXStatusBadInput;
    HX_CHECK(requireWritable());
    QMutexLocker dbLock(&mDb->lock());
    // The path alone is the key, so a photo has one row whatever the product. After X and then Y
    // stored settings for a photo, only Y's remain and X gets none. The row keeps its first
    // created time, and from_sidecar becomes 0, which protects it from deleteAllSidecarMetadata.
    HXSqliteDb::Statement upsert(*mDb, "INSERT INTO photo_settings (path, plugin_id, data, created, from_sidecar) "
                                       "VALUES (?1, ?2, ?3, ?4, 0) ON CONFLICT(path) DO UPDATE SET "
                                       "plugin_id = excluded.plugin_id, data = excluded.data, from_sidecar = 0");
    upsert.bind(1, QDir::cleanPath(inPhotoPath));
    upsert.bind(2, inPluginID);
    upsert.bind(3, inData);
    upsert.bind(4, QDateTime::currentMSecsSinceEpoch());
    HX_CHECK(upsert.run());
    return kHXStatusOK;
}

HXQtPath HXNDService::sidecarPathForPhoto(const QString& inPhotoPath) const
{
    // The resolver gets a reference of its own under the lock and is called after the lock is
    // released. It may then take its time or call the service, and a shutdown meanwhile can't
    // destroy it.
    IHXNDSidecarPathResolver* resolver = nullptr;
    {
        QMutexLocker lock(&mMutex);
        resolver = mParams ? mParams->resolver() : nullptr;
        if (resolver)
            resolver->AddRef();
    }
    HXQtPath sidecar;
    // Without a resolver sidecars are on, at the default path.
    bool enabled = true;
    if (resolver) {
        enabled = resolver->sidecarsEnabled();
        if (enabled && resolver->sidecarPathForPhoto(HXQtPath(inPhotoPath), sidecar) != kHXStatusOK)
            sidecar = HXQtPath();
        resolver->Release();
    }
    // An empty path means that sidecars are switched off; updateFromSidecarByPhotoPath then does
    // nothing.
    if (!enabled)
        return HXQtPath();
    // Used when there is no resolver, when it failed or when it gave no path. The suffix follows
    // the full name, so a.jpg gets a.jpg.halvex and stays apart from a.png.halvex.
    if (sidecar.isEmpty())
        sidecar = HXQtPath(inPhotoPath + QStringLiteral(".halvex"));
    return sidecar;
}

int HXNDService::updateFromSidecarByPhotoPath(const QString& inPhotoPath, bool& outUpdated)
{
    outUpdated = false;
    if (inPhotoPath.isEmpty())
        return kHXStatusBadInput;
    HX_CHECK(requireWritable());
    const HXQtPath sidecar = sidecarPathForPhoto(inPhotoPath);
    // A photo without a sidecar is the usual case: OK, with outUpdated left false and the stored
    // settings untouched.
    if (sidecar.isEmpty() || !sidecar.isFile())
        return kHXStatusOK;
    QFile file(sidecar.path());
    if (file.size() > kMaxPresetFileBytes)
        return kHXStatusTooLarge;
    if (!file.open(QIODevice::ReadOnly))
        return kHXStatusUnreadable;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // "settings" must be present, whatever its value; otherwise the file is refused and the stored
    // row stays.
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().contains(QStringLiteral("settings")))
        return kHXStatusBadInput;
    const QJsonObject object = doc.object();
    const QJsonValue settings = object.value(QStringLiteral("settings"));
    // The block is stored as compact JSON without looking into it. A value that is neither object
    // nor array, such as null, gives an empty block, which replaces the stored one.
    const QByteArray data = settings.isObject() ? QJsonDocument(settings.toObject()).toJson(QJsonDocument::Compact)
                            : settings.isArray() ? QJsonDocument(settings.toArray()).toJson(QJsonDocument::Compact)
                                                 : QByteArray();
    QMutexLocker dbLock(&mDb->lock());
    // The sidecar wins over what is stored, with no comparison of times, even over settings that
    // came from setSettingForPhoto. The 1 marks the row for deleteAllSidecarMetadata.
    HXSqliteDb::Statement upsert(*mDb, "INSERT INTO photo_settings (path, plugin_id, data, created, from_sidecar) "
                                       "VALUES (?1, ?2, ?3, ?4, 1) ON CONFLICT(path) DO UPDATE SET "
                                       "plugin_id = excluded.plugin_id, data = excluded.data, from_sidecar = 1");
    upsert.bind(1, QDir::cleanPath(inPhotoPath));
    // A sidecar without "pluginID" gives a row without an owner, which getSettingForPhotoCopy
    // hands to any product.
    upsert.bind(2, object.value(QStringLiteral("pluginID")).toString());
    upsert.bind(3, data);
    upsert.bind(4, QDateTime::currentMSecsSinceEpoch());
    HX_CHECK(upsert.run());
    outUpdated = true;
    return kHXStatusOK;
}

int HXNDService::deleteAllSidecarMetadata()
{
    HX_CHECK(requireWritable());
    QMutexLocker dbLock(&mDb->lock());
    // Removes rows, not the sidecar files, so a later update can read them in again. A row that
    // came from a sidecar but was then set through setSettingForPhoto has 0 here and stays.
    HX_CHECK(mDb->exec("DELETE FROM photo_settings WHERE from_sidecar = 1"));
    return kHXStatusOK;
}

std::string QStringToNdServiceUuid(const QString& inUUID)
{
    // Only trims the white space around the text; letter case stays, and it counts in the look-ups
    // by uuid.
    return inUUID.trimmed().toStdString();
}
