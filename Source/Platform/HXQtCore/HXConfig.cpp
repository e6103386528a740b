#include "HXConfig.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>

#include <climits>
#include <cmath>

HXConfig* HXConfig::sharedInstance()
{
    static HXConfig* sInstance = new HXConfig;
    return sInstance;
}

QString HXConfig::resourcePath(CFStringRef inProductKey)
{
    return QStringLiteral(":/%1/HXConfig.json").arg(HXCFStringGetQString(inProductKey));
}

int HXConfig::initialize(CFStringRef inProductKey)
{
    if (HXCFStringGetQString(inProductKey).isEmpty()) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    QFile resource(resourcePath(inProductKey));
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
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        HX_LOG_STATUS(kHXStatusBadInput);
        return kHXStatusBadInput;
    }
    {
        QMutexLocker lock(&mMutex);
        mValues = doc.object();
    }
    notifyReload();
    return kHXStatusOK;
}

int HXConfig::valueInt(const QString& inGroup, const QString& inKey, int& ioValue) const
{
    QMutexLocker lock(&mMutex);
    const QJsonValue value = mValues.value(inGroup).toObject().value(inKey);
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (std::floor(number) == number && number >= INT_MIN && number <= INT_MAX)
            ioValue = static_cast<int>(number);
    }
    return kHXStatusOK;
}

void HXConfig::registerCallback(const QString& inGroup, ReloadCallback inCallback)
{
    if (!inCallback)
        return;
    QMutexLocker lock(&mMutex);
    mCallbacks.emplace_back(inGroup, std::move(inCallback));
}

void HXConfig::notifyReload()
{
    std::vector<std::pair<QString, ReloadCallback>> callbacks;
    {
        QMutexLocker lock(&mMutex);
        callbacks = mCallbacks;
    }
    for (const auto& entry : callbacks)
        entry.second(*this);
}

bool HXConfig::boolValue(const QString& inKey, bool inDefault) const
{
    QMutexLocker lock(&mMutex);
    const QJsonValue value = mValues.value(inKey);
    return value.isBool() ? value.toBool() : inDefault;
}

int HXConfig::intValue(const QString& inKey, int inDefault) const
{
    QMutexLocker lock(&mMutex);
    const QJsonValue value = mValues.value(inKey);
    if (!value.isDouble())
        return inDefault;
    const double number = value.toDouble();
    if (std::floor(number) != number || number < INT_MIN || number > INT_MAX)
        return inDefault;
    return static_cast<int>(number);
}

QVariantMap HXConfig::values() const
{
    QMutexLocker lock(&mMutex);
    return mValues.toVariantMap();
}
