/*
 * Builds the options object of an export request, turning the numeric format into its name.
 */
#include "KVExportSettings.h"

QString KVExportSettings::formatName(int inFormat)
{
    switch (inFormat) {
    case kFormatJPEG: return QStringLiteral("JPEG");
    case kFormatTIFF: return QStringLiteral("TIFF");
    default: return QString();
    }
}

QJsonObject KVExportSettings::toJson() const
{
    // max_size is sent even when resize_long_edge is false, and depth for either format; nothing
    // here ties them together.
    return QJsonObject{{QStringLiteral("folder"), folder.path()},
                       {QStringLiteral("max_size"), max_size},
                       {QStringLiteral("resize_long_edge"), resize_long_edge},
                       {QStringLiteral("format"), formatName(format)},
                       {QStringLiteral("depth"), depth}};
}
