#pragma once

#include <QLineEdit>

// A QLineEdit in the kit's look. The numeric form (the value field of the sliders) is a
// compact, frameless field that shows its frame on hover and focus.
class HalvexLineEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(bool halvexNumeric READ isNumeric WRITE setNumeric)
public:
    explicit HalvexLineEdit(QWidget* inParent = nullptr);
    explicit HalvexLineEdit(const QString& inText, QWidget* inParent = nullptr);

    void setNumeric(bool inNumeric);
    bool isNumeric() const { return mNumeric; }

private:
    bool mNumeric = false;
};
