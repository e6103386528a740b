#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

// The platform libraries' run-time configuration. main initialises the shared instance with the
// product key; the values then come from the configuration model that the program carries as
// the resource ":/Strafold/HXConfig", else from the built-in defaults (empty: every service
// falls back on its own default). Values are read from any thread.
//
// The model: {"class_id": "model", "version": 1, "children": [group, ...]}. A group has its key
// in "class_id", a "display_name" and "items"; an item has its key in "name", a
// "display_name", a "value_type" (1 boolean, 2 integer, 1000 a list of records) and its value
// in "value" (the default), and for enumerated values "values" choices, which only a
// configuration editor reads.
// Loaded, each group is an object of its items' values under the group's key.
class HXConfig {
public:
    static HXConfig* sharedInstance();   // borrowed, never destroyed

    // Loads the configuration for the product. kHXStatusBadInput for an empty key, and also
    // when the model is malformed (the values before stay in force then). May be called
    // again, replacing the values.
    int initialize(CFStringRef inProductKey);
    // Loads a configuration model from JSON text (tests, and initialize itself). A model that
    // is not of the form above, or an item whose value is not of its type, is refused whole
    // with kHXStatusBadInput.
    int loadJson(const QByteArray& inJson);

    // A whole number inside the object stored under inGroup; ioValue is left as it is when the
    // group or the key is absent or not a whole number. Always 0.
    int valueInt(const QString& inGroup, const QString& inKey, int& ioValue) const;
    // A service's reload hook: called (on the loading thread, without the lock held) after
    // every successful load, for the rest of the process. inGroup names the service.
    using ReloadCallback = std::function<void(const HXConfig&)>;
    void registerCallback(const QString& inGroup, ReloadCallback inCallback);
    // All values, for the services that take their configuration as a map.
    QVariantMap values() const;

    // Where the program carries the model.
    static QString resourcePath();

private:
    HXConfig() = default;

    void notifyReload();

    mutable QMutex mMutex;
    QJsonObject mValues;
    std::vector<std::pair<QString, ReloadCallback>> mCallbacks;
};
