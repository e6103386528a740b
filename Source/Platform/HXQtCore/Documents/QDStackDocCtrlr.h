#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

#include <QRectF>

class QDStackSettings;

// Reads stack documents and their settings archives.
class QDStackDocCtrlr {
public:
    // Summarises a settings archive (a JSON object of setting name to value; "masks" an array,
    // "crop" an object). inBounds is reserved (the empty rectangle). *outSummary is a new
    // summary the caller releases. kHXStatusBadInput for no data or data that is not a JSON
    // object; *outSummary is then null.
    static int availableSettingsArchive(CFDataRef inData, const QRectF& inBounds, QDStackSettings** outSummary);
};
