#pragma once

#include <QHash>
#include <QJsonArray>
#include <QString>

// One exported file.
struct KVExportResult {
    QString photoID;
    QString path;
};

// What an export's completion reports: the exported file of each photo id.
class KVExportResults {
public:
    // Adds one entry per element of the completion's "results"; the first entry of an id stays.
    void fromJson(const QJsonArray& inResults);

    // Null when the id has no entry.
    const KVExportResult* find(const QString& inPhotoID) const;
    const QHash<QString, KVExportResult>& entries() const { return mEntries; }
    int count() const { return int(mEntries.size()); }

private:
    QHash<QString, KVExportResult> mEntries;
};
