/*
 * Copies, assigns and destroys one load entry. The HXRef members count their own references, while
 * the raw document handle is retained and released by hand.
 */
#include "KVDocLoadInfo.h"

KVDocLoadInfo::~KVDocLoadInfo()
{
    HXDocRelease(mDoc);
}

KVDocLoadInfo::KVDocLoadInfo(const KVDocLoadInfo& inOther)
    : CBaseCore(inOther),
      mLoadStatus(inOther.mLoadStatus),
      mCtrlrStatus(inOther.mCtrlrStatus),
      mInvalidColor(inOther.mInvalidColor),
      mPartiallyLoaded(inOther.mPartiallyLoaded),
      mBuilder(inOther.mBuilder),
      mDocCtrlr(inOther.mDocCtrlr),
      mDoc(inOther.mDoc),
      mLocation(inOther.mLocation)
{
    HXDocRetain(mDoc);
}

KVDocLoadInfo& KVDocLoadInfo::operator=(const KVDocLoadInfo& inOther)
{
    if (this == &inOther)
        return *this;
    mLoadStatus = inOther.mLoadStatus;
    mCtrlrStatus = inOther.mCtrlrStatus;
    mInvalidColor = inOther.mInvalidColor;
    mPartiallyLoaded = inOther.mPartiallyLoaded;
    mBuilder = inOther.mBuilder;
    mDocCtrlr = inOther.mDocCtrlr;
    mLocation = inOther.mLocation;
    // Goes through setDoc because a bare pointer copy would leave two entries releasing one
    // reference.
    setDoc(inOther.mDoc);
    return *this;
}

void KVDocLoadInfo::setDoc(HXDocRef inDoc)
{
    // Retaining first keeps the document alive when inDoc is the handle already held.
    HXDocRetain(inDoc);
    HXDocRelease(mDoc);
    mDoc = inDoc;
}
