#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

// Process and product identity: which product this process is, its display name, version
// and folders. Handles are borrowed and live for the whole process.

struct HXProductInfo;
struct HXEditionInfo;
using HXProductRef = const HXProductInfo*;
using HXEditionRef = const HXEditionInfo*;

// The product key of Kavora. It names Kavora's folders and services.
extern const CFStringRef kHXProductKavora;

// The product registered under the key, or null. inFlags is reserved (0).
HXProductRef HXProductGetProduct(CFStringRef inProductKey, int inFlags);
// The edition of a product (inKind 3 names the desktop editions), or null.
HXEditionRef HXProductGetEdition(HXProductRef inProduct, int inKind, int inIndex);

CFStringRef HXProductGetKey(HXProductRef inProduct);          // borrowed
CFStringRef HXProductGetDisplayName(HXProductRef inProduct);  // borrowed; empty for null
CFStringRef HXProductGetVersion(HXProductRef inProduct);      // borrowed; empty for null
int HXEditionGetIndex(HXEditionRef inEdition);

// Organisation and application names under which the product keeps its user preferences
// (borrowed; empty for null). Together they place the preferences file.
CFStringRef HXProductGetPrefFolder(HXProductRef inProduct);
CFStringRef HXProductGetPrefName(HXProductRef inProduct);

// The product's support folder as a file URL: the user's one (inShared false) or the one
// installed with the program (inShared true). inKind, inFlags and inCreate follow the
// platform's conventions; inCreate makes the user's folder when it is missing. kHXStatusNotFound
// for an unknown product or a shared folder that does not exist; *outUrl is then null.
int HXProductGetSupportURLCopy(HXProductRef inProduct, bool inShared, int inKind, int inFlags, bool inCreate,
                               CFURLRef* outUrl);

// The folder of the user's application data that belongs to a product key:
// <generic data location>/<key> (XDG_DATA_HOME redirects it). Empty for an empty key or when the
// system names no data location. The folder is not created.
QString HXProductUserAppDataFolder(CFStringRef inProductKey);

// The product log file as a file URL: <user app data>/<key>/Logs/<key>.log. The Logs folder is
// created when missing; kHXStatusIOError when it cannot be, kHXStatusNotFound for an unknown
// product (*outUrl is then null). The caller releases the URL.
int HXProductGetLogFilePathCopy(HXProductRef inProduct, CFURLRef* outUrl);
// The kind of edition (0: the desktop edition, the only one Kavora has); -1 for null.
int HXProductEditionGetType(HXEditionRef inEdition);

// The number the platform assigns to the product (Kavora: kHXProductIDKavora); 0 for null.
int HXProductGetID(HXProductRef inProduct);
// The product's short name (borrowed; empty for null).
CFStringRef HXProductGetName(HXProductRef inProduct);
// The name of an edition (borrowed; empty for null).
CFStringRef HXProductEditionGetName(HXEditionRef inEdition);

constexpr int kHXProductIDKavora = 23;
