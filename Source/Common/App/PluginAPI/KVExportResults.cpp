/*
 * Indexes an export's reported files by photo id; find then looks them up in that hash.
 */
#include "KVExportResults.h"

#include <QJsonObject>

void KVExportResults::fromJson(const QJsonArray& inResults)
{
    for (const QJsonValue& element : inResults) {
        const QJsonObject entry = element.toObject();
        KVExportResult result{entry.value(QStringLiteral("photoID")).toString(), entry.value(QStringLiteral("path")).toString()};
        if (!mEntries.contains(result.photoID))
            mEntries.insert(result.photoID, result);
    }
}

const KVExportResult* KVExportResults::find(const QString& inPhotoID) const
{
    const auto it = mEntries.constFind(inPhotoID);
    // Points into the hash itself, so a later fromJson that adds entries can invalidate it.
    return it == mEntries.constEnd() ? nullptr : &it.value();
}
