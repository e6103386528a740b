#pragma once

#include "HXQtCore/Presets/IHXStylesMgr.h"

#include <QList>
#include <QObject>
#include <QString>

class HXNDPresetCategory;
class HXNDService;

// The styles of the Develop tab as presets of one category of the presets service: the
// styles menu (user styles, factory styles, then the update, save and delete commands), the
// three commands with their dialogs, and whether the photo's settings still match the
// selected style. It never keeps a style: each menu, look-up and command reads them afresh.
// Its client is the delegate given to initialize. GUI thread.
class HXStylesMgr : public QObject, public IHXStylesMgr {
    Q_OBJECT
    Q_INTERFACES(IHXStylesMgr)
public:
    // The data of the menu's command actions.
    static const QString kUpdateStyleMenuCommand;   // "update_style_menu_command"
    static const QString kSaveStyleMenuCommand;     // "save_style_menu_command"
    static const QString kDeleteStyleMenuCommand;   // "delete_style_menu_command"
    // The mark after the name of a style the photo's settings differ from.
    static const QString kModifiedMark;             // "*"

    HXStylesMgr();
    ~HXStylesMgr() override;

    // Takes the presets service and makes the category when it is missing. Without a running
    // service it fails (kHXStatusServiceNotRunning) and every later call fails or answers
    // nothing; an empty category type or name is kHXStatusEmptyID.
    int initialize(IHXStyleMgrDelegate* inDelegate, const HXStyleMgrSetupInfo& inSetupInfo) override;
    // Rebuilds the menu; the status of listing the styles (the menu stays empty on failure).
    int populateStylesMenu(QMenu* inMenu) override;
    void setParentWidget(QWidget* inParent) override { mParentWidget = inParent; }
    bool isSaveStyleMenuCommand(const QString& inID) override { return inID == kSaveStyleMenuCommand; }
    bool isDeleteStyleMenuCommand(const QString& inID) override { return inID == kDeleteStyleMenuCommand; }
    bool isUpdateStyleMenuCommand(const QString& inID) override { return inID == kUpdateStyleMenuCommand; }
    bool isEditingStyleMenuCommand(const QString& inID)
    {
        return isSaveStyleMenuCommand(inID) || isDeleteStyleMenuCommand(inID) || isUpdateStyleMenuCommand(inID);
    }
    int doSaveStyle() override;
    // Never deletes a factory style, the default style among them.
    int doDeleteStyle() override;
    // Only a user style is updated.
    int doUpdateStyle() override;
    int savePreset(HXNDPresetWrapper* inPreset, bool inNotify) override;
    void syncSelectedStyle() override;
    HXNDPresetWrapper* getPresetCopy(const QString& inStyleID) override;
    HXNDPresetWrapper* createPreset(const QString& inName, CFDataRef inData) override;
    int createPresetWithUUID(const QString& inName, const QString& inUUID, CFDataRef inData,
                             HXNDPresetWrapper** outPreset) override;
    bool searchPresets(const QString& inText) override;

    // The save dialog's check: true when no style of the category, user or factory, has the
    // name in any letter case.
    bool isStyleNameFree(const QString& inName);
    // Whether the photo's settings differ from the selected style (as the last sync found).
    bool isStyleModified() const { return mStyleModified; }

signals:
    void valueChanging(QString inValue);
    void valueChanged(QString inValue);

private:
    // One style of the menu.
    struct StyleEntry {
        QString name;
        QString uuid;
        int kind;   // kUserStyle or kFactoryStyle
    };
    static constexpr int kFactoryStyle = 0;
    static constexpr int kUserStyle = 1;

    int getOrCreateCategory();
    // The category of the styles; null (and 0) when there is none.
    int copyCategory(HXNDPresetCategory** outCategory);
    // In menu order: by kind, then by name (numeric, case- and accent-insensitive).
    int listStyles(QList<StyleEntry>& outStyles);
    int requireService() const;
    QWidget* dialogParent() const;

    QWidget* mParentWidget = nullptr;
    QString mCategoryType;
    QString mCategoryName;
    QString mPersonalityID;
    bool mCanUpdateStyle = true;
    bool mCanSaveStyle = true;
    bool mCanDeleteStyle = true;
    HXNDService* mNDService = nullptr;   // one reference, from initialize to the destructor
    bool mStyleModified = false;
    IHXStyleMgrDelegate* mDelegate = nullptr;   // not owned
};
