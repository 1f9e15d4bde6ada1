/*
 * Checks that spell checking in the Business Info window covers the address but not the business
 * name, by the one misspelt town.
 */
#include "BusinessWindowFixture.h"
#include "tests/support/SpellTesting.h"

TEST_F(BusinessWindowTest, AddressAloneIsSpellChecked) {
    ForcedSpelling spelling;
    QuorrelDB::OverwriteBusinessProfile(QStringLiteral("Oak & Ash"),
                                        QStringLiteral("12 Orchard Lane\nBrookfeld"), QString(), QString(),
                                        QString(), QByteArray(), QString());
    BusinessInfoWindow* w = openWindow();
    // Lets pending events run before the marks are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(spellCheckedTexts(w), QStringList{"txtAddress"});
    EXPECT_EQ(markedWords(control<QTextEdit>(w, "txtAddress")->document()), QStringList{"Brookfeld"});
}
