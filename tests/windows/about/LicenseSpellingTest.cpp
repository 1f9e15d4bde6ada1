#include "AboutWindowFixture.h"
#include "tests/support/SpellTesting.h"

#include <QApplication>
#include <QTextEdit>

TEST_F(AboutWindowsTest, LicenceTextIsSpellChecked) {
    ForcedSpelling spelling;
    winLicense* w = winLicense::instance();
    QApplication::processEvents();
    EXPECT_EQ(spellCheckedTexts(w), QStringList{"txtLicense"});
    // The program's own names are no English words; the web and mail addresses are not words at all.
    EXPECT_EQ(markedWords(w->txtLicense()->document()),
              (QStringList{"Donationware", "Tesmor", "Quorrel", "Tesmor", "Quorrel", "donationware"}));
}
