#pragma once

#include <QJsonDocument>
#include <QString>

// One cull grade: the metadata written back to Lightroom for one category of photo.
struct KVCullGrade {
    int rating = 0;               // Lightroom star rating, 0 to 5
    int pickStatus = 0;           // 1 picked, 0 none, -1 rejected
    QString colorNameForLabel;    // lower-case Lightroom label name; empty for no label
    QString key;                  // fixed name of the grade, its member name in the stored JSON
};

// The four cull grades, always in the order of the index constants below. Culling's jobs take
// a copy when they are built, so an edit affects the next job only.
class KVCullGradeSettings {
public:
    enum Index : int { kSelect = 0, kDupes = 1, kBlurred = 2, kEyesClosed = 3, kCount = 4 };

    KVCullGradeSettings();

    KVCullGrade& operator[](int inIndex) { return mGrades[inIndex]; }
    const KVCullGrade& operator[](int inIndex) const { return mGrades[inIndex]; }

    // The stored form: one member per grade, named by its key, holding "rating", "pickStatus"
    // and "colorNameForLabel". Reading starts from the defaults; a grade whose member is missing
    // or not a non-empty object keeps its default, and a member's missing field reads as 0 or
    // as an empty label.
    // Labels are read through normalizedLabel.
    static KVCullGradeSettings fromJson(const QJsonDocument& inDocument);
    QJsonDocument toJson() const;

    // No label has two spellings: the empty text (the host's word, and the defaults') and
    // "none" (the preferences' item for it, also stored). Both give the empty text here, any
    // other label comes back as it is; whoever reads or compares grades goes through this, so
    // a grade written to the host and the label the host reports back agree.
    static QString normalizedLabel(const QString& inLabel);

    // Labels compare after normalizedLabel.
    bool operator==(const KVCullGradeSettings& inOther) const;
    bool operator!=(const KVCullGradeSettings& inOther) const { return !(*this == inOther); }

private:
    KVCullGrade mGrades[kCount];
};
