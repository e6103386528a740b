#include "KVDevelopKeys.h"

KVDevelopKeyTable::KVDevelopKeyTable()
{
    // Literals rather than the shared constants: this table is itself built during static
    // initialisation, and must not depend on another file's initialisation order.
    const struct { const char* key; bool is2012; } rows[] = {
        {"Exposure", true},     {"Contrast", true}, {"Highlights", true},   {"Whites", true},
        {"Blacks", true},       {"Shadows", true},  {"Clarity", true},      {"Dehaze", false},
        {"Temperature", false}, {"Tint", false},    {"local_Amount", false}, {"local_Exposure", false},
        {"Vibrance", false},    {"Saturation", false},
    };
    for (const auto& row : rows) {
        const KVDevelopKey entry{QString::fromLatin1(row.key), row.is2012};
        mByKey.insert(entry.key, entry);
        mKeys.append(entry.key);
    }
}

const KVDevelopKey* KVDevelopKeyTable::find(const QString& inKey) const
{
    const auto it = mByKey.constFind(inKey);
    return it == mByKey.constEnd() ? nullptr : &it.value();
}

const KVDevelopKeyTable kDevelopKeys;

QString developKeyHostName(const QString& inKey)
{
    const KVDevelopKey* row = kDevelopKeys.find(inKey);
    if (!row)
        return QString();
    return row->hasProcess2012Name ? row->key + QStringLiteral("2012") : row->key;
}
