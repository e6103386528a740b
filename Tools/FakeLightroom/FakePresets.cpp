/*
 * Derives each preset's uuid from its name, so the list of names is the only table and listing and
 * lookup agree without stored ids.
 */
#include "FakePresets.h"

#include <QJsonObject>
#include <QUuid>

namespace fakelr {

namespace {

// Version 5 uuids hash this namespace with the name, so changing either gives a preset a different
// uuid.
const QUuid kPresetNamespace(QStringLiteral("{0d7c3e8a-52b1-4f6a-8e2d-94c1a7b3f560}"));

} // namespace

const QStringList& FakePresets::requiredNames()
{
    static const QStringList names = {
        QStringLiteral("BlackAndWhiteOn"), QStringLiteral("BlackAndWhiteOff"), QStringLiteral("DarkenBackground"),
        QStringLiteral("DarkenSky"),       QStringLiteral("PopSubject"),       QStringLiteral("Iris"),
        QStringLiteral("DarkenEyebrows"),  QStringLiteral("Sclera"),           QStringLiteral("SmoothSkin"),
        QStringLiteral("TeethWhiten"),     QStringLiteral("DefaultWB")};
    return names;
}

QString FakePresets::uuidOf(const QString& inName)
{
    return QUuid::createUuidV5(kPresetNamespace, inName).toString(QUuid::WithoutBraces).toUpper();
}

// The hash can't be reversed, so each name's uuid is recomputed and compared. The match is
// case-sensitive: inUuid must be upper case without braces, as uuidOf writes it.
QString FakePresets::nameOf(const QString& inUuid, const QStringList& inOmitted)
{
    for (const QString& name : requiredNames()) {
        if (!inOmitted.contains(name) && uuidOf(name) == inUuid)
            return name;
    }
    return QString();
}

QJsonArray FakePresets::presetInfos(const QStringList& inOmitted)
{
    QJsonArray infos;
    for (const QString& name : requiredNames()) {
        if (!inOmitted.contains(name))
            infos.append(QJsonObject{{QStringLiteral("preset_name"), name}, {QStringLiteral("uuid"), uuidOf(name)}});
    }
    return infos;
}

} // namespace fakelr
