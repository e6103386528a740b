#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

#include <QObject>
#include <QString>

class HXNDPresetWrapper;
class HXStyleMgrSetupInfo;
class IHXStyleMgrDelegate;
class QMenu;
class QWidget;

// A styles manager: keeps named develop styles as presets of one category of the presets
// service, builds the styles menu and runs its save, update and delete commands for a client
// (IHXStyleMgrDelegate). GUI thread.
class IHXStylesMgr {
public:
    virtual ~IHXStylesMgr();

    virtual int initialize(IHXStyleMgrDelegate* inDelegate, const HXStyleMgrSetupInfo& inSetupInfo) = 0;
    virtual int populateStylesMenu(QMenu* inMenu) = 0;
    virtual void setParentWidget(QWidget* inParent) = 0;
    // The data of the menu's three command actions.
    virtual bool isSaveStyleMenuCommand(const QString& inID) = 0;
    virtual bool isDeleteStyleMenuCommand(const QString& inID) = 0;
    virtual bool isUpdateStyleMenuCommand(const QString& inID) = 0;
    virtual int doSaveStyle() = 0;
    virtual int doDeleteStyle() = 0;
    virtual int doUpdateStyle() = 0;
    virtual int savePreset(HXNDPresetWrapper* inPreset, bool inNotify) = 0;
    // Recomputes whether the photo's settings differ from the selected style and tells the
    // client.
    virtual void syncSelectedStyle() = 0;
    // A reference the caller releases; null when absent.
    virtual HXNDPresetWrapper* getPresetCopy(const QString& inStyleID) = 0;
    // A new user style; a reference the caller releases, null on failure.
    virtual HXNDPresetWrapper* createPreset(const QString& inName, CFDataRef inData) = 0;
    // A new factory style with the given uuid; *outPreset is a reference the caller releases.
    virtual int createPresetWithUUID(const QString& inName, const QString& inUUID, CFDataRef inData,
                                     HXNDPresetWrapper** outPreset) = 0;
    // Whether any style's name contains the text.
    virtual bool searchPresets(const QString& inText) = 0;
};

Q_DECLARE_INTERFACE(IHXStylesMgr, "com.halvex.IHXStylesMgr")
