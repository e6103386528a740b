#pragma once

#include "HXQtCore/HXQtPath.h"

#include <QObject>
#include <QString>

class QWidget;
class KVPluginAPI;
class KVDatabase;
class KVCullCtrlr;
class KVAutoDevelopCtrlr;
class KVLookCtrlr;

// The application controller. One static object, built before main runs with every pointer
// null and every text empty; start-up fills it in and shut-down empties it. It owns the link,
// the database and the feature controllers; other parts of the program read its members.
class KVCtrlr : public QObject {
    Q_OBJECT
public:
    KVCtrlr();
    ~KVCtrlr() override;

    KVPluginAPI* mPluginAPI = nullptr;
    QWidget* mMainWindow = nullptr;         // parent of every dialog and progress dialog
    KVDatabase* mDatabase = nullptr;        // open only once the link has connected
    HXQtPath mDataFolder;                   // the "Kavora" folder beside the catalog
    QString mTargetPhotoID;                 // empty until the host reports a target photo
    KVCullCtrlr* mCullCtrlr = nullptr;
    KVAutoDevelopCtrlr* mAutoDevelopCtrlr = nullptr;
    KVLookCtrlr* mLookCtrlr = nullptr;

signals:
    void settingsDidChange();
};

extern KVCtrlr gKVCtrlr;
