#pragma once

#include <QString>

// What HXNDService::searchPresets looks for: presets of the usage whose name contains the text
// (ignoring letter case) and that belong to the product.
struct HXNDSearchParams {
    HXNDSearchParams() = default;
    HXNDSearchParams(const QString& inText, const QString& inPluginID, bool inFactoryOnly, bool inHiddenToo,
                     int inUsage)
        : mText(inText), mPluginID(inPluginID), mFactoryOnly(inFactoryOnly), mHiddenToo(inHiddenToo), mUsage(inUsage)
    {
    }

    QString mText;
    QString mPluginID;           // empty: any product
    bool mFactoryOnly = false;
    bool mHiddenToo = false;     // also presets not visible to the user
    int mUsage = 0;
};
