/*
 * Runs a table of names through the validator: validate() must give the expected state, and
 * fixup() must then leave the expected text. Refused characters are dropped, not replaced, so
 * "x:y<z>|\"" becomes "xyz".
 */
#include "HXWidgets/HalvexFilePathValidator.h"

#include <gtest/gtest.h>

TEST(HalvexFilePathValidatorTest, RefusesWhatCannotBeInAFileName)
{
    HalvexFilePathValidator validator;
    validator.addInvalidCharacter(QLatin1Char('#'));
    // Intermediate marks text that more typing could make valid. fixup() leaves such text alone,
    // so its result can still be empty or "..".
    const struct { QString text; QValidator::State state; QString fixed; } cases[] = {
        {"Portrait Warm", QValidator::Acceptable, "Portrait Warm"},
        {" spaced ", QValidator::Acceptable, " spaced "},          // blanks are kept as typed
        {"Été 2026", QValidator::Acceptable, "Été 2026"},
        {"", QValidator::Intermediate, ""},
        {"..", QValidator::Intermediate, ".."},
        {"a/b", QValidator::Invalid, "ab"},
        {"a\\b", QValidator::Invalid, "ab"},
        {"Look*", QValidator::Invalid, "Look"},
        {"what?", QValidator::Invalid, "what"},
        {"x:y<z>|\"", QValidator::Invalid, "xyz"},
        {QString("tab\tname"), QValidator::Invalid, "tabname"},
        {"no#1", QValidator::Invalid, "no1"},                     // the added character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // validate() and fixup() take a changeable string, and the table is const.
        QString text = c.text;
        int pos = 0;
        EXPECT_EQ(validator.validate(text, pos), c.state);
        validator.fixup(text);
        EXPECT_EQ(text, c.fixed);
    }
}
