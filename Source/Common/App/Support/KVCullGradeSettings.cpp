/*
 * Holds the four cull grades with their default metadata and converts them to and from JSON.
 * Reading starts from the defaults and replaces a grade only where the document has a filled
 * member for it, while writing puts out all four. Reading and comparing share one rule for label
 * spellings.
 */
#include "KVCullGradeSettings.h"

#include <QJsonObject>

namespace {

const char* const kRating = "rating";
const char* const kPickStatus = "pickStatus";
const char* const kColorNameForLabel = "colorNameForLabel";
const char* const kNoLabel = "none";

} // namespace

KVCullGradeSettings::KVCullGradeSettings()
{
    mGrades[kSelect] = {4, 0, QString(), QStringLiteral("select_grade")};
    mGrades[kDupes] = {3, 0, QString(), QStringLiteral("dupes_grade")};
    mGrades[kBlurred] = {2, 0, QStringLiteral("red"), QStringLiteral("blurred_grade")};
    mGrades[kEyesClosed] = {1, 0, QStringLiteral("yellow"), QStringLiteral("eyes_closed_grade")};
}

KVCullGradeSettings KVCullGradeSettings::fromJson(const QJsonDocument& inDocument)
{
    KVCullGradeSettings settings;
    if (inDocument.isEmpty() || !inDocument.isObject())
        return settings;
    const QJsonObject root = inDocument.object();
    for (KVCullGrade& grade : settings.mGrades) {
        // toObject turns a missing or wrongly typed member into an empty object, so the single
        // test below covers both cases.
        const QJsonObject member = root.value(grade.key).toObject();
        if (member.isEmpty())
            continue;
        // A stored member replaces the grade's values as a whole: {"rating": 5} under
        // "blurred_grade" gives rating 5, pick status 0 and no label, not the default red.
        grade.rating = member.value(QLatin1String(kRating)).toInt();
        grade.pickStatus = member.value(QLatin1String(kPickStatus)).toInt();
        grade.colorNameForLabel = normalizedLabel(member.value(QLatin1String(kColorNameForLabel)).toString());
    }
    return settings;
}

QString KVCullGradeSettings::normalizedLabel(const QString& inLabel)
{
    if (inLabel.compare(QLatin1String(kNoLabel), Qt::CaseInsensitive) == 0)
        return QString();
    return inLabel;
}

QJsonDocument KVCullGradeSettings::toJson() const
{
    QJsonObject root;
    for (const KVCullGrade& grade : mGrades) {
        QJsonObject member;
        member.insert(QLatin1String(kRating), grade.rating);
        member.insert(QLatin1String(kPickStatus), grade.pickStatus);
        // The label goes out as held, so "none" stays "none" in the JSON and becomes empty when
        // read back; the two still compare equal.
        member.insert(QLatin1String(kColorNameForLabel), grade.colorNameForLabel);
        root.insert(grade.key, member);
    }
    return QJsonDocument(root);
}

bool KVCullGradeSettings::operator==(const KVCullGradeSettings& inOther) const
{
    for (int i = 0; i < kCount; ++i) {
        const KVCullGrade& a = mGrades[i];
        const KVCullGrade& b = inOther.mGrades[i];
        if (a.rating != b.rating || a.pickStatus != b.pickStatus
            || normalizedLabel(a.colorNameForLabel) != normalizedLabel(b.colorNameForLabel) || a.key != b.key)
            return false;
    }
    return true;
}
