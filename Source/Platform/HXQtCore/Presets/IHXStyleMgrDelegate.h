#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

#include <QObject>
#include <QString>

// What a styles manager asks of its client: which style the photo uses, the photo's settings
// as a style's data block, and where to show the selected style's name. The manager knows
// nothing of what a block holds. GUI thread.
class IHXStyleMgrDelegate {
public:
    virtual ~IHXStyleMgrDelegate() = default;

    // The selected style's uuid; the client's default style when the photo names none.
    virtual QString currentStyleID() = 0;
    // Applies the style to the photo (after a save, or the default style after a delete).
    virtual void selectStyle(const QString& inStyleID) = 0;
    // The photo's settings as a new data block the caller releases; null (and 0) when there is
    // no photo.
    virtual int copyCurrentSettingsData(CFDataRef* outData) = 0;
    // Whether the photo's settings equal a style's data block.
    virtual bool isPresetDataCurrent(CFDataRef inData) = 0;
    // Whether the client takes styles at all.
    virtual bool acceptsStyles() = 0;
    // Shows the selected style's name, marked when the photo's settings differ from it.
    virtual void setStyleName(const QString& inStyleID, const QString& inName, bool inModified) = 0;
    virtual QString defaultStyleID() = 0;
};

Q_DECLARE_INTERFACE(IHXStyleMgrDelegate, "com.halvex.IHXStyleMgrDelegate")
