#pragma once

#include "HXCore/CBaseCore.h"

#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>

// The looks to apply in one "apply_look" command: (photo id, look settings text) pairs in the
// order added; duplicates stay.
class KVApplyLookInfo : public CBaseCore {
public:
    KVApplyLookInfo() = default;
    ~KVApplyLookInfo() override = default;

    void add(const QString& inPhotoID, const QString& inLook) { mLooks.append({inPhotoID, inLook}); }
    const QList<QPair<QString, QString>>& looks() const { return mLooks; }
    int count() const { return int(mLooks.size()); }

    // The "look_info" array: {"photo_id", "look"} per pair, in order.
    QJsonArray toJson() const;
    // Appends one pair per element of a "look_info" array.
    void fromJson(const QJsonArray& inArray);

private:
    QList<QPair<QString, QString>> mLooks;
};
