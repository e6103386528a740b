/*
 * Fills an active source from JSON, reading the type first because it decides whether the path is
 * read; missing strings become empty.
 */
#include "KVActiveSource.h"

const QString KVActiveSource::kFolderType = QStringLiteral("LrFolder");

void KVActiveSource::fromJson(const QJsonObject& inObject)
{
    source_type = inObject.value(QStringLiteral("source_type")).toString();
    source_name = inObject.value(QStringLiteral("source_name")).toString();
    if (source_type == kFolderType)
        source_path.setPath(inObject.value(QStringLiteral("source_path")).toString());
}
