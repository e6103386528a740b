#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class KVPluginAPI;
class QWidget;

// One of Kavora's AI mask presets: the mask slot, the key under which the plug-in reports the
// preset, and the mask's name in Lightroom.
struct KVLightRoomPresetDef {
    int index;
    QString key;
    QString name;
};

// The eight masks, in the order the develop features walk them.
extern const QList<KVLightRoomPresetDef> kMaskPresets;

// Kavora's own Lightroom develop presets (masks, black and white, default white balance) as
// the plug-in reports them: names to uuids, and the check after each connection that every
// preset the program needs is installed. GUI thread only.
class KVLightRoomPresetMgr : public QObject {
    Q_OBJECT
public:
    KVLightRoomPresetMgr() = default;
    // The program's one manager.
    static KVLightRoomPresetMgr& shared();

    // The names the program needs, in the order the missing-presets message lists them.
    static const QStringList& requiredPresetNames();

    // Asks the plug-in for the presets; each reported name is entered once (the first report
    // wins; the table is not emptied first). The status is kept for checkRequiredPresets.
    int loadPresets(KVPluginAPI* inLink);
    // When presets are missing, tells the user which (Ok, Help) and asks the application to
    // quit. When the last query failed nothing is known to be missing: the failure is logged
    // and no message shown. Always true.
    bool checkRequiredPresets(QWidget* inParent);
    // The required names the table lacks, in the required order.
    QStringList missingPresets() const;

    QString presetUuid(const QString& inName) const { return mPresets.value(inName); }
    QString defaultWBPresetUuid() const { return presetUuid(QStringLiteral("DefaultWB")); }
    QHash<QString, QString>& presets() { return mPresets; }

    // Where Help leads: the support article on installing the presets.
    static QString helpUrl();
    // Replaces the quit request (tests); an empty function restores it.
    void setQuitRequest(std::function<void()> inQuit) { mQuitRequest = std::move(inQuit); }

private:
    void requestQuit();

    QHash<QString, QString> mPresets;
    int mLoadStatus = 0;
    bool mLoaded = false;
    std::function<void()> mQuitRequest;
};
