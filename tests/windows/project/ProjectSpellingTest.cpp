/*
 * Checks that the description is the project window's one spell-checked field and that a misspelt
 * word typed there is marked.
 */
#include "ProjectWindowFixture.h"
#include "tests/support/SpellTesting.h"

TEST_F(ProjectWindowTest, DescriptionAloneIsSpellChecked) {
    ForcedSpelling spelling;
    openWindow();
    EXPECT_EQ(spellCheckedTexts(window), QStringList{"txtDescription"});
    type("txtDescription", QStringLiteral("Walnut tray, hand planed, teh edges oiled"));
    EXPECT_EQ(markedWords(find<QTextEdit>("txtDescription")->document()), QStringList{"teh"});
}
