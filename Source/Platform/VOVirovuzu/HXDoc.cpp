/*
 * Builds the reference-counted document from a decode's contents and lends out its parts. Creation
 * copies the contents and makes both image handles once, so the getters hand out the same handles
 * until the last release deletes the document and drops them. Borrowed results therefore live only
 * as long as the caller's reference.
 */
#include "HXDoc.h"

#include "HXCore/CBaseCore.h"

struct __HXDoc : public CBaseCore {
    explicit __HXDoc(const HXDocContents& inContents)
        : contents(inContents),
          image(HXImageCreateWithQImage(inContents.image)),
          preview(HXImageCreateWithQImage(inContents.preview))
    {
    }
    ~__HXDoc() override
    {
        HXImageRelease(image);
        HXImageRelease(preview);
    }
    __HXDoc(const __HXDoc&) = delete;
    __HXDoc& operator=(const __HXDoc&) = delete;

    const HXDocContents contents;
    const HXImageRef image;
    const HXImageRef preview;
};

HXDocRef HXDocCreate(const HXDocContents& inContents)
{
    return new __HXDoc(inContents);
}

void HXDocRetain(HXDocRef inDoc)
{
    if (inDoc)
        inDoc->AddRef();
}

void HXDocRelease(HXDocRef inDoc)
{
    if (inDoc)
        inDoc->Release();
}

int HXDocGetRetainCount(HXDocRef inDoc)
{
    return inDoc ? inDoc->refCount() : 0;
}

const HXDocContents& HXDocGetContents(HXDocRef inDoc)
{
    // The function returns a reference, so null needs an object that outlives the call.
    static const HXDocContents sEmpty;
    return inDoc ? inDoc->contents : sEmpty;
}

HXImageRef HXDocGetImage(HXDocRef inDoc)
{
    return inDoc ? inDoc->image : nullptr;
}

HXImageRef HXDocGetBestPreview(HXDocRef inDoc)
{
    return inDoc ? inDoc->preview : nullptr;
}
