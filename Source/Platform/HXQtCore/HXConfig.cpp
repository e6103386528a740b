/*
 * Turns a JSON configuration model into a two-level object of group keys and item values, and
 * serves lookups from it. A load parses and checks into a local object, swaps that in under
 * mMutex, then runs the reload callbacks with the mutex released. A refused model therefore leaves
 * the current values untouched and notifies nobody. mMutex guards both the values and the callback
 * list.
 */
#include "HXConfig.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <climits>
#include <cmath>

HXConfig* HXConfig::sharedInstance()
{
    static HXConfig* sInstance = new HXConfig;
    return sInstance;
}

namespace {

const QString kClassID = QStringLiteral("class_id");
const QString kModelClassID = QStringLiteral("model");
const QString kVersion = QStringLiteral("version");
const QString kChildren = QStringLiteral("children");
const QString kItems = QStringLiteral("items");
const QString kName = QStringLiteral("name");
const QString kValueType = QStringLiteral("value_type");
const QString kValue = QStringLiteral("value");
const int kModelVersion = 1;

enum ValueType : int { kValueTypeBool = 1, kValueTypeInt = 2, kValueTypeRecords = 1000 };

bool isWholeNumber(const QJsonValue& inValue)
{
    if (!inValue.isDouble())
        return false;
    const double number = inValue.toDouble();
    // 3.0 passes, while 3.5 and 2147483648 do not. The range test is what lets valueInt convert
    // with toInt without losing the number.
    return std::floor(number) == number && number >= INT_MIN && number <= INT_MAX;
}

bool valueHasType(const QJsonValue& inValue, int inType)
{
    switch (inType) {
    case kValueTypeBool: return inValue.isBool();
    case kValueTypeInt: return isWholeNumber(inValue);
    case kValueTypeRecords: return inValue.isArray();
    // A missing or non-numeric value_type reads as 0 and ends here, so the item is refused.
    default: return false;
    }
}

// The model's values, {group key: {item name: value}}; false for a malformed model, with the
// reason logged.
bool readModel(const QJsonObject& inModel, QJsonObject& outValues)
{
    auto refuse = [](const QString& inWhy) {
        HXLog(HXLogLevel::Error, QStringLiteral("Configuration model refused: %1").arg(inWhy));
        return false;
    };
    // Missing keys read as an empty string and 0, so a model without class_id or version fails
    // this test too.
    if (inModel.value(kClassID).toString() != kModelClassID || inModel.value(kVersion).toInt() != kModelVersion)
        return refuse(QStringLiteral("not a model of version %1").arg(kModelVersion));
    if (!inModel.value(kChildren).isArray())
        return refuse(QStringLiteral("no groups"));
    for (const QJsonValue& child : inModel.value(kChildren).toArray()) {
        const QJsonObject group = child.toObject();
        const QString groupKey = group.value(kClassID).toString();
        if (groupKey.isEmpty() || !group.value(kItems).isArray())
            return refuse(QStringLiteral("a group without a key or items"));
        // Checked because insert would silently replace the earlier group.
        if (outValues.contains(groupKey))
            return refuse(QStringLiteral("group %1 twice").arg(groupKey));
        QJsonObject values;
        for (const QJsonValue& entry : group.value(kItems).toArray()) {
            const QJsonObject item = entry.toObject();
            const QString name = item.value(kName).toString();
            if (name.isEmpty() || values.contains(name))
                return refuse(QStringLiteral("an item of %1 without a name of its own").arg(groupKey));
            if (!valueHasType(item.value(kValue), item.value(kValueType).toInt()))
                return refuse(QStringLiteral("%1/%2 holds no value of its type").arg(groupKey, name));
            values.insert(name, item.value(kValue));
        }
        // Groups are added as they pass, so after a later refusal outValues holds part of the
        // model and the caller has to drop it.
        outValues.insert(groupKey, values);
    }
    return true;
}

} // namespace

QString HXConfig::resourcePath()
{
    return QStringLiteral(":/Strafold/HXConfig");
}

int HXConfig::initialize(CFStringRef inProductKey)
{
    if (HXCFStringGetQString(inProductKey).isEmpty()) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    QFile resource(resourcePath());
    // A program without the resource is a valid case: the values become empty, and the callbacks
    // still run so that services drop what they took from an earlier load.
    if (!resource.exists()) {
        {
            QMutexLocker lock(&mMutex);
            mValues = QJsonObject();
        }
        notifyReload();
        return kHXStatusOK;
    }
    if (!resource.open(QIODevice::ReadOnly)) {
        HX_LOG_STATUS(kHXStatusUnreadable);
        return kHXStatusUnreadable;
    }
    HX_CHECK(loadJson(resource.readAll()));
    return kHXStatusOK;
}

int HXConfig::loadJson(const QByteArray& inJson)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(inJson, &error);
    QJsonObject values;
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !readModel(doc.object(), values)) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    {
        // The inner scope ends the lock before notifyReload, which takes the same non-recursive
        // mutex and would otherwise deadlock.
        QMutexLocker lock(&mMutex);
        mValues = values;
    }
    notifyReload();
    return kHXStatusOK;
}

int HXConfig::valueInt(const QString& inGroup, const QString& inKey, int& ioValue) const
{
    QMutexLocker lock(&mMutex);
    // An absent group reads as an empty object and an absent key as an undefined value, which
    // isWholeNumber rejects, so neither needs a test of its own.
    const QJsonValue value = mValues.value(inGroup).toObject().value(inKey);
    if (isWholeNumber(value))
        ioValue = value.toInt();
    return kHXStatusOK;
}

void HXConfig::registerCallback(const QString& inGroup, ReloadCallback inCallback)
{
    if (!inCallback)
        return;
    QMutexLocker lock(&mMutex);
    // Registering does not call the callback for values already loaded; it first runs at the next
    // load.
    mCallbacks.emplace_back(inGroup, std::move(inCallback));
}

void HXConfig::notifyReload()
{
    std::vector<std::pair<QString, ReloadCallback>> callbacks;
    {
        QMutexLocker lock(&mMutex);
        // Callbacks run from a copy so that they may call valueInt, values or registerCallback,
        // each of which locks mMutex. One registered during the round waits for the next load.
        callbacks = mCallbacks;
    }
    // The group name is not used as a filter: each callback runs on every reload, whichever groups
    // changed.
    for (const auto& entry : callbacks)
        entry.second(*this);
}

QVariantMap HXConfig::values() const
{
    QMutexLocker lock(&mMutex);
    return mValues.toVariantMap();
}
