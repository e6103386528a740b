/*
 * Gives a text field the kit's font and switches it between a text form and a numeric form, which
 * differ in font and alignment.
 */
#include "HalvexLineEdit.h"

#include "HalvexFont.h"
#include "HalvexStyleTheme.h"

HalvexLineEdit::HalvexLineEdit(QWidget* inParent) : QLineEdit(inParent)
{
    setFont(HalvexFont::mainFont());
}

HalvexLineEdit::HalvexLineEdit(const QString& inText, QWidget* inParent) : HalvexLineEdit(inParent)
{
    setText(inText);
}

void HalvexLineEdit::setNumeric(bool inNumeric)
{
    if (mNumeric == inNumeric)
        return;
    mNumeric = inNumeric;
    setFont(inNumeric ? HalvexFont::smallFont() : HalvexFont::mainFont());
    setAlignment(inNumeric ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    // Has to follow the change of mNumeric, because style rules on halvexNumeric read the property
    // while polishing.
    HalvexStyleTheme::repolish(this);
}
