/*
 * Converts the look pairs to and from a JSON array; on reading, an element that is not an object
 * still adds a pair, made of two empty strings.
 */
#include "KVApplyLookInfo.h"

#include <QJsonObject>

QJsonArray KVApplyLookInfo::toJson() const
{
    QJsonArray array;
    for (const auto& look : mLooks)
        array.append(QJsonObject{{QStringLiteral("photo_id"), look.first}, {QStringLiteral("look"), look.second}});
    return array;
}

void KVApplyLookInfo::fromJson(const QJsonArray& inArray)
{
    for (const QJsonValue& element : inArray) {
        const QJsonObject entry = element.toObject();
        add(entry.value(QStringLiteral("photo_id")).toString(), entry.value(QStringLiteral("look")).toString());
    }
}
