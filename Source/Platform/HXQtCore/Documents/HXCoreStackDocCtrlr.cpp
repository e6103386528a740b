/*
 * Keeps the decoded document and its location alive for as long as the controller exists.
 */
#include "HXCoreStackDocCtrlr.h"

HXCoreStackDocCtrlr::HXCoreStackDocCtrlr(HXDocRef inDoc, HXPhotoLocation* inLocation)
    : mDoc(inDoc), mLocation(HXRef<HXPhotoLocation>::retain(inLocation))
{
    HXDocRetain(mDoc);
}

HXCoreStackDocCtrlr::~HXCoreStackDocCtrlr()
{
    HXDocRelease(mDoc);
}
