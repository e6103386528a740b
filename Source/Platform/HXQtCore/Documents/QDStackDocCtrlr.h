#pragma once

#include "HXCoreStackCreateImageParams.h"
#include "HXCoreStackDocCtrlr.h"
#include "QDStackCtrlr.h"

#include "HXCoreFoundation/HXCoreFoundation.h"

#include <QRectF>

class QDStackSettings;

// The controller of an opened stack document with its one local image stack, and the reader
// of settings archives. Any thread.
class QDStackDocCtrlr : public HXCoreStackDocCtrlr {
public:
    using HXCoreStackDocCtrlr::HXCoreStackDocCtrlr;

    // Makes the stack image from the document's composite under inParams.identifier: it
    // becomes the current image of local stack 0, and *outResult a new result (one reference,
    // the caller's). kHXStatusBadInput for an empty identifier, kHXStatusNotFound for a
    // document without composite; *outResult is then null.
    int createStackImage(const HXCoreStackCreateImageParams& inParams, HXCoreStackImageResult** outResult);
    // The document's image stack at inIndex (borrowed); only 0 exists, other indexes give null.
    QDStackCtrlr* localImageStackCtrlr(int inIndex);

    // Summarises a settings archive (a JSON object of setting name to value; "masks" an array,
    // "crop" an object). inBounds is reserved (the empty rectangle). *outSummary is a new
    // summary the caller releases. kHXStatusBadInput for no data or data that is not a JSON
    // object; *outSummary is then null.
    static int availableSettingsArchive(CFDataRef inData, const QRectF& inBounds, QDStackSettings** outSummary);

private:
    QDStackCtrlr mStack;
};
