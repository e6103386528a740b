/*
 * Answers questions about the product from constant records that live as long as the process, so a
 * handle is just a pointer to one and is never released. A caller gets a product by its key text,
 * then passes that handle on to get an edition or a property. The plain getters accept null and
 * answer with an empty string, 0 or -1. The two functions that give out a URL build their per-user
 * paths on HXProductUserAppDataFolder and report failure by status.
 */
#include "HXProduct.h"

#include "HXPrivateFiles.h"
#include "HXStatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

struct HXProductInfo {
    CFStringRef key;
    CFStringRef displayName;
    CFStringRef version;
};

struct HXEditionInfo {
    HXProductRef product;
    int index;
};

const CFStringRef kHXProductKavora = CFSTR("Kavora");

namespace {

// Built on the first call and at the same address ever after; HXProductGetEdition relies on that
// when it compares handles.
const HXProductInfo& kavora()
{
    static const HXProductInfo sInfo{kHXProductKavora, CFSTR("Kavora"), CFSTR(KV_VERSION_STRING)};
    return sInfo;
}

} // namespace

HXProductRef HXProductGetProduct(CFStringRef inProductKey, int inFlags)
{
    Q_UNUSED(inFlags);
    // Compares the text, case-sensitively, so a key string created elsewhere matches too.
    if (HXCFStringGetQString(inProductKey) == HXCFStringGetQString(kHXProductKavora))
        return &kavora();
    return nullptr;
}

HXEditionRef HXProductGetEdition(HXProductRef inProduct, int inKind, int inIndex)
{
    static const HXEditionInfo sDesktop{&kavora(), 0};
    // Kind 3 with index 0 is the one pair that finds an edition; index 1 gives null, as does a
    // null product.
    if (inProduct != &kavora() || inKind != 3 || inIndex != 0)
        return nullptr;
    return &sDesktop;
}

CFStringRef HXProductGetKey(HXProductRef inProduct)
{
    return inProduct ? inProduct->key : CFSTR("");
}

CFStringRef HXProductGetDisplayName(HXProductRef inProduct)
{
    return inProduct ? inProduct->displayName : CFSTR("");
}

CFStringRef HXProductGetVersion(HXProductRef inProduct)
{
    return inProduct ? inProduct->version : CFSTR("");
}

CFStringRef HXProductGetPrefFolder(HXProductRef inProduct)
{
    return inProduct ? CFSTR("Halvex") : CFSTR("");
}

CFStringRef HXProductGetPrefName(HXProductRef inProduct)
{
    return inProduct ? inProduct->key : CFSTR("");
}

int HXEditionGetIndex(HXEditionRef inEdition)
{
    return inEdition ? inEdition->index : -1;
}

int HXProductGetSupportURLCopy(HXProductRef inProduct, bool inShared, int inKind, int inFlags, bool inCreate,
                               CFURLRef* outUrl)
{
    Q_UNUSED(inKind);
    Q_UNUSED(inFlags);
    // Checked before the write below; from there on, every failure leaves *outUrl null.
    if (!outUrl)
        return kHXStatusBadInput;
    *outUrl = nullptr;
    if (!inProduct)
        return kHXStatusNotFound;
    QString folder;
    if (inShared) {
        // A program in /opt/app/bin gets /opt/app/share/<key>. inCreate has no effect on this
        // branch.
        folder = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/")
                                 + HXCFStringGetQString(inProduct->key));
        if (!QFileInfo(folder).isDir())
            return kHXStatusNotFound;
    } else {
        const QString appData = HXProductUserAppDataFolder(inProduct->key);
        if (appData.isEmpty())
            return kHXStatusNotFound;
        folder = appData + QStringLiteral("/Support");
        // Without inCreate the folder is not checked, so kHXStatusOK does not mean that it exists.
        if (inCreate && HXCreatePrivateFolder(folder) != kHXStatusOK)
            return kHXStatusIOError;
    }
    *outUrl = HXCFURLCreate(QUrl::fromLocalFile(folder));
    return kHXStatusOK;
}

QString HXProductUserAppDataFolder(CFStringRef inProductKey)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString key = HXCFStringGetQString(inProductKey);
    // An empty key would otherwise name the data folder that all programs share, which callers go
    // on to make private.
    if (base.isEmpty() || key.isEmpty())
        return QString();
    return base + QLatin1Char('/') + key;
}

int HXProductGetLogFilePathCopy(HXProductRef inProduct, CFURLRef* outUrl)
{
    if (!outUrl)
        return kHXStatusBadInput;
    *outUrl = nullptr;
    if (!inProduct)
        return kHXStatusNotFound;
    const QString appData = HXProductUserAppDataFolder(inProduct->key);
    if (appData.isEmpty())
        return kHXStatusNotFound;
    // The log holds catalog paths and photo names: the folder is the user's alone, like the
    // application-data folder around it.
    const QString folder = appData + QStringLiteral("/Logs");
    // appData gets a call of its own because HXCreatePrivateFolder tightens an existing folder
    // only when it is the last in the path. The log file itself is not created here.
    if (HXCreatePrivateFolder(appData) != kHXStatusOK || HXCreatePrivateFolder(folder) != kHXStatusOK)
        return kHXStatusIOError;
    const QString fileName = HXCFStringGetQString(inProduct->key) + QStringLiteral(".log");
    *outUrl = HXCFURLCreate(QUrl::fromLocalFile(folder + QLatin1Char('/') + fileName));
    return kHXStatusOK;
}

int HXProductEditionGetType(HXEditionRef inEdition)
{
    return inEdition ? 0 : -1;
}

int HXProductGetID(HXProductRef inProduct)
{
    return inProduct ? kHXProductIDKavora : 0;
}

CFStringRef HXProductGetName(HXProductRef inProduct)
{
    return inProduct ? inProduct->displayName : CFSTR("");
}

CFStringRef HXProductEditionGetName(HXEditionRef inEdition)
{
    return inEdition ? CFSTR("Desktop") : CFSTR("");
}
