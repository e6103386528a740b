#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

// The platform libraries' run-time configuration: one flat JSON object of named values. main
// initialises the shared instance with the product key; the object then comes from the
// resource ":/<product key>/HXConfig.json" when the program carries one, else from the
// built-in defaults (empty: every service falls back on its own default). Values are read from
// any thread.
class HXConfig {
public:
    static HXConfig* sharedInstance();   // borrowed, never destroyed

    // Loads the configuration for the product. kHXStatusBadInput for an empty key,
    // kHXStatusBadInput also when the product's resource is not a JSON object (the built-in
    // defaults stay in force then). May be called again, replacing the values.
    int initialize(CFStringRef inProductKey);
    // Loads a configuration from JSON text (tests, and initialize itself).
    int loadJson(const QByteArray& inJson);

    bool boolValue(const QString& inKey, bool inDefault) const;
    // A value that is not a whole number reads as inDefault.
    int intValue(const QString& inKey, int inDefault) const;
    // A whole number inside the object stored under inGroup; ioValue is left as it is when the
    // group or the key is absent or not a whole number. Always 0.
    int valueInt(const QString& inGroup, const QString& inKey, int& ioValue) const;
    // A service's reload hook: called (on the loading thread, without the lock held) after
    // every successful load, for the rest of the process. inGroup names the service.
    using ReloadCallback = std::function<void(const HXConfig&)>;
    void registerCallback(const QString& inGroup, ReloadCallback inCallback);
    // All values, for the services that take their configuration as a map.
    QVariantMap values() const;

    static QString resourcePath(CFStringRef inProductKey);

private:
    HXConfig() = default;

    void notifyReload();

    mutable QMutex mMutex;
    QJsonObject mValues;
    std::vector<std::pair<QString, ReloadCallback>> mCallbacks;
};
