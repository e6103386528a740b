#pragma once

#include "Common/App/PluginAPI/KVTargetPhotoChangedMsg.h"
#include "Common/App/PluginAPI/KVTargetPhotoSettingsChangedMsg.h"
#include "Common/App/Support/KVDevelopDefaults.h"

#include <QObject>
#include <QString>

class KVDatabase;
class KVPluginAPI;
class QWidget;

// The auto-develop controller: the target photo's develop record and the commands of the
// Develop menu and pane. Created and deleted by the application controller; GUI thread only.
class KVAutoDevelopCtrlr : public QObject {
    Q_OBJECT
public:
    KVAutoDevelopCtrlr();
    ~KVAutoDevelopCtrlr() override;

    // Caches the latest version of the auto-develop model; its failure stops start-up.
    int initialize();
    // The cached version, negative until initialize has fetched it.
    static int autoDevelopModelVersion();

    // The target photo changed / its settings changed in Lightroom.
    int setTargetPhoto(const KVTargetPhotoChangedMsg& inMsg);
    void updateTargetPhotoSettings(const KVTargetPhotoSettingsChangedMsg& inMsg);

    // What the Develop menu shows: false (all flags false) while there is no current develop
    // record of a target photo.
    bool currentRecordFlags(bool& outAutoTone, bool& outAutoWB, bool& outBlackAndWhite) const;

    // Set by the application controller once the link has connected.
    KVPluginAPI* mPluginAPI = nullptr;   // borrowed
    KVDatabase* mDatabase = nullptr;     // borrowed
    QWidget* mMainWindow = nullptr;      // parent of the controller's dialogs

public slots:
    // The Develop menu's commands. Each acts on the current develop record and does nothing
    // without one.
    int toggleAutoTone();
    int toggleAutoWB();
    void toggleBlackAndWhite();
    void syncSettings();
    void resetPhoto();

signals:
    void apiConnectionDidComplete();
    void targetPhotoDidChange(QString inPhotoID);
    void targetPhotoSettingsDidChange();
    void laiChanged();
};
