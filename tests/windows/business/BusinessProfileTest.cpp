/*
 * Drives the Business Info window with key presses, button clicks and direct text changes, then
 * checks its fields, the stored profile row and the recorded messages. A test that needs a given
 * profile stores it before opening the window, which fills its fields from the store. What was
 * saved is read back by plain SQL, apart from the window. The later tests break the database or
 * write to the file through a second connection between opening and saving, so the order of those
 * steps matters.
 */
#include "tests/windows/business/BusinessWindowFixture.h"

#include "data/QuorrelDBTesting.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

namespace {

// Object names of the text inputs, in tab order. txtAddress is a QTextEdit and the rest are
// QLineEdit, so read them through fieldText(), which handles both kinds.
const char* const kFields[] = {"txtBusinessName", "txtAddress", "txtPhone", "txtWebAddress", "txtEmail"};

void saveProfile(const QString& name, const QByteArray& logo = {}, const QString& logoName = {}) {
    QuorrelDB::OverwriteBusinessProfile(name, QStringLiteral("1 Mill Lane"), QStringLiteral("555-0100"),
                                        QStringLiteral("example.org"), QStringLiteral("shop@example.org"),
                                        logo, logoName);
}

}  // namespace

TEST_F(BusinessWindowTest, FreshProfileOpensWithEveryFieldEmpty) {
    BusinessInfoWindow* w = openWindow();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Business Info");
    EXPECT_EQ(w->size(), QSize(720, 360));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "the window must not be resizable";
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // moveCenter() works in whole pixels: on a free area of 1920 by 1040 at the origin the centre
    // is (959, 519), which puts a 720 by 360 window at (600, 340).
    QRect centred(QPoint(0, 0), w->size());
    centred.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
    EXPECT_EQ(w->pos(), centred.topLeft()) << "placed in the middle of the main screen";
    // Every caption is readable in full in the narrow room beside its field.
    for (const QLabel* label : w->findChildren<QLabel*>()) {
        EXPECT_LE(QFontMetricsF(label->font()).horizontalAdvance(label->text()),
                  label->contentsRect().width())
            << label->objectName().toStdString();
    }
    // A new database stores the name as "Your Business Name", so the name field is blank only
    // because the window hides that placeholder.
    for (const char* field : kFields) EXPECT_EQ(fieldText(w, field), "") << field;
    EXPECT_TRUE(preview(w).isNull());
    EXPECT_TRUE(rec->messages.isEmpty());
}

TEST_F(BusinessWindowTest, PlaceholderNameShowsEmptyInAnyLetterCase) {
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"YOUR BUSINESS NAME", ""},
        {"your business name", ""},
        {"Your Business Name Ltd", "Your Business Name Ltd"},
        {"Elm Street Pottery", "Elm Street Pottery"},
    };
    for (const auto& c : cases) {
        saveProfile(QString::fromUtf8(c.stored));
        BusinessInfoWindow* w = openWindow();
        EXPECT_EQ(fieldText(w, "txtBusinessName"), QString::fromUtf8(c.shown)) << c.stored;
        EXPECT_EQ(fieldText(w, "txtPhone"), "555-0100");
        EXPECT_EQ(fieldText(w, "txtAddress"), "1 Mill Lane");
        // openWindow() hands back a window that is still open without reloading it, so this one
        // has to close before the next stored name can show.
        w->close();
    }
}

TEST_F(BusinessWindowTest, SaveStoresEveryFieldTrimmedAndCloses) {
    BusinessInfoWindow* w = openWindow();
    QTest::keyClicks(control<QLineEdit>(w, "txtBusinessName"), "  Elm Street Pottery  ");
    auto* address = control<QTextEdit>(w, "txtAddress");
    QTest::keyClicks(address, "  12 Elm Street");
    QTest::keyClick(address, Qt::Key_Return);
    QTest::keyClicks(address, "Springfield  ");
    QTest::keyClicks(control<QLineEdit>(w, "txtPhone"), " 555-0199 ");
    QTest::keyClicks(control<QLineEdit>(w, "txtWebAddress"), " elmpottery.example ");
    QTest::keyClicks(control<QLineEdit>(w, "txtEmail"), " hello@elmpottery.example");
    press(w, "btnSave");

    EXPECT_FALSE(windowIsOpen());
    EXPECT_TRUE(rec->messages.isEmpty());
    // Read past the data store's readers, which trim: through them a save that stored the blanks
    // would look right.
    const StoredProfile p = readStoredProfile();
    EXPECT_EQ(p.name, "Elm Street Pottery");
    EXPECT_EQ(p.address, "12 Elm Street\nSpringfield");
    EXPECT_EQ(p.phone, "555-0199");
    EXPECT_EQ(p.web, "elmpottery.example");
    EXPECT_EQ(p.email, "hello@elmpottery.example");
    // No logo is stored as a blob of zero bytes, not as NULL.
    EXPECT_EQ(p.logoType, "blob");
    EXPECT_TRUE(p.logo.isEmpty());

    BusinessInfoWindow* again = openWindow();
    EXPECT_EQ(fieldText(again, "txtAddress"), "12 Elm Street\nSpringfield");
}

// The placeholder shows as an empty field; a name the user did not type leaves the placeholder stored,
// and a name typed and cleared again counts as no change either.
TEST_F(BusinessWindowTest, AnUntypedNameLeavesThePlaceholderStored) {
    BusinessInfoWindow* w = openWindow();
    control<QLineEdit>(w, "txtBusinessName")->setText(QStringLiteral("Elm"));
    control<QLineEdit>(w, "txtBusinessName")->setText(QString());
    press(w, "btnSave");
    EXPECT_EQ(readStoredProfile().name, "Your Business Name");
}

TEST_F(BusinessWindowTest, SaveWithoutEditsWritesTheStoredProfileBackWhole) {
    // Bytes that are no picture: the preview stays empty, yet Save must not lose them.
    const QByteArray logo("\x00 not a picture \r\n", 18);
    // Longer than a text field holds by default: it must not come back cut short.
    const QString longWeb = QStringLiteral("example.org/") + QString(40000, QLatin1Char('w'));
    // Line ends of other systems and a no-break space, which the address area shows differently.
    const QString address = QStringLiteral("A\r\nB\rC\u00A0D");
    // The web address has 12 + 40000 = 40012 characters, past the 32767 a QLineEdit takes by
    // default. The logo's length is given as 18 because its first byte is zero, which would end a
    // plain C string at once.
    QuorrelDB::OverwriteBusinessProfile("Elm", address, "", longWeb, "", logo, "mark.png");
    BusinessInfoWindow* w = openWindow();
    EXPECT_TRUE(preview(w).isNull());
    press(w, "btnSave");
    const StoredProfile p = readStoredProfile();
    // The text area would give this back with plain \n line ends and an ordinary space, so an
    // untouched address has to be saved from the stored text, not from the field.
    EXPECT_TRUE(p.address == address) << p.address.toStdString();
    EXPECT_EQ(p.logo, logo);
    EXPECT_EQ(p.logoFileName, "mark.png");
    // A text cut short fails here with two numbers; the next check compares as a bool, which keeps
    // 40012 characters out of the output.
    EXPECT_EQ(p.web.size(), longWeb.size());
    EXPECT_TRUE(p.web == longWeb);
}

// One typed letter makes the whole field count as changed, so the line ends and the no-break space
// are converted everywhere, not just near the edit.
TEST_F(BusinessWindowTest, AnEditedAddressIsSavedAsShown) {
    QuorrelDB::OverwriteBusinessProfile("Elm", QStringLiteral("A\r\nB\rC\u00A0D"), "", "", "", {}, "");
    BusinessInfoWindow* w = openWindow();
    auto* address = control<QTextEdit>(w, "txtAddress");
    address->moveCursor(QTextCursor::End);
    QTest::keyClicks(address, "E");
    press(w, "btnSave");
    EXPECT_EQ(readStoredProfile().address, "A\nB\nC DE");
}

TEST_F(BusinessWindowTest, CloseAndCloseBoxDiscardEdits) {
    saveProfile(QStringLiteral("Elm"));
    for (bool useButton : {true, false}) {
        BusinessInfoWindow* w = openWindow();
        QTest::keyClicks(control<QLineEdit>(w, "txtPhone"), "999");
        if (useButton) {
            press(w, "btnClose");
        } else {
            w->close();
        }
        EXPECT_FALSE(windowIsOpen());
        EXPECT_EQ(readStoredProfile().phone, "555-0100");
        EXPECT_EQ(fieldText(openWindow(), "txtPhone"), "555-0100");
        // The reopened window must go too, or the second round would get it instead of a new one.
        BusinessInfoWindow::existingInstance()->close();
    }
}

TEST_F(BusinessWindowTest, OnlyOneWindowKeepsItsUnsavedEdits) {
    BusinessInfoWindow* first = openWindow();
    QTest::keyClicks(control<QLineEdit>(first, "txtEmail"), "a@b.example");
    BusinessInfoWindow* second = openWindow();
    EXPECT_EQ(first, second);
    EXPECT_EQ(fieldText(second, "txtEmail"), "a@b.example");

    second->close();
    // close() gives up the instance at once, before the test runs any events, so the next
    // openWindow() starts again from the stored profile.
    EXPECT_EQ(BusinessInfoWindow::existingInstance(), nullptr);
    EXPECT_EQ(fieldText(openWindow(), "txtEmail"), "");
}

TEST_F(BusinessWindowTest, TabMovesThroughTheFieldsInOrder) {
    BusinessInfoWindow* w = openWindow();
    control<QLineEdit>(w, "txtBusinessName")->setFocus();
    for (const char* next : {"txtAddress", "txtPhone", "txtWebAddress", "txtEmail", "imgLogoPreview"}) {
        // focusWidget() is the window's own record of its focused child, so this works even if the
        // system never makes the window active.
        QTest::keyClick(w->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(w->focusWidget()->objectName(), next);
    }
    EXPECT_EQ(fieldText(w, "txtAddress"), "") << "Tab must not be typed into the address";
}

TEST_F(BusinessWindowTest, ClosesWhenAnotherDatabaseIsCreated) {
    openWindow();
    QuorrelDB::CreateNewDatabase(db.file(QStringLiteral("other.sqlite")), true);
    ASSERT_TRUE(QuorrelDB::DatabaseLoaded());
    EXPECT_FALSE(windowIsOpen());
    EXPECT_EQ(BusinessInfoWindow::existingInstance(), nullptr);
}

TEST_F(BusinessWindowTest, FailedSaveReportsAndKeepsTheEdits) {
    // breakStore runs after the window has loaded and been typed in, so only the save meets the
    // damage. cause is a part of the expected message, in the first two cases taken from SQLite's
    // own error text.
    const struct {
        const char* how;
        void (*breakStore)();
        const char* cause;
    } cases[] = {
        {"read-only", [] { QuorrelDB::Connection().exec("PRAGMA query_only = ON"); }, "readonly"},
        {"table dropped", [] { QuorrelDB::Connection().exec("DROP TABLE business_profile"); },
         "business_profile"},
        {"no database", [] { unloadDatabaseForTests(); }, "No database is loaded."},
    };
    for (const auto& c : cases) {
        // Each case ruins its database, so every round makes a new one, which becomes the loaded
        // database as it is created.
        TestDatabase fresh;
        rec->messages.clear();
        BusinessInfoWindow* w = openWindow();
        QTest::keyClicks(control<QLineEdit>(w, "txtBusinessName"), "Elm");
        QTest::keyClicks(control<QTextEdit>(w, "txtAddress"), "Mill Lane");
        c.breakStore();
        press(w, "btnSave");

        ASSERT_EQ(rec->messages.size(), 1) << c.how;
        EXPECT_TRUE(rec->messages[0].startsWith("Could not save business info: "))
            << rec->messages[0].toStdString();
        EXPECT_TRUE(rec->messages[0].contains(QString::fromUtf8(c.cause))) << rec->messages[0].toStdString();
        EXPECT_TRUE(windowIsOpen()) << c.how;
        EXPECT_EQ(BusinessInfoWindow::existingInstance(), w);
        EXPECT_EQ(fieldText(w, "txtBusinessName"), "Elm");
        EXPECT_EQ(fieldText(w, "txtAddress"), "Mill Lane");
        // Without this the next round would get the same window back, still showing this round's
        // edits.
        w->close();
    }
}

TEST_F(BusinessWindowTest, WithoutADatabaseTheWindowReportsAndDoesNotOpen) {
    unloadDatabaseForTests();
    BusinessInfoWindow* w = BusinessInfoWindow::instance();
    w->show();
    EXPECT_EQ(rec->messages, QStringList{"Could not load business info: No database is loaded."});
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(BusinessInfoWindow::existingInstance(), nullptr);

    // Once a database is there, the next request opens a working window.
    TestDatabase later;
    EXPECT_TRUE(openWindow()->isVisible());
}

// Another program's change of the profile while the window shows it survives a save of other fields;
// a field both changed refuses the save, naming it and both values, and the window then shows the
// profile as the file holds it.
TEST_F(BusinessWindowTest, ASaveKeepsWhatAnotherProgramChangedSinceAndRefusesWhereBothChangedAField) {
    const QByteArray logo("\x89PNG other", 10);
    QuorrelDB::OverwriteBusinessProfile("Elm", "1 Mill Lane", "555-0100", "", "a@elm.example", {}, "");
    BusinessInfoWindow* w = openWindow();
    // Opens a connection of its own to the same file, so the write does not pass through the
    // program's connection, and closes it on return, so no lock stays to block the save. A
    // statement with a ? needs the bytes; without them it would write NULL.
    const auto anotherProgram = [this](const char* sql, const QByteArray& bytes = {}) {
        SQLite::Database other(db.path().toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement write(other, sql);
        if (!bytes.isEmpty()) write.bind(1, bytes.constData(), static_cast<int>(bytes.size()));
        write.exec();
    };
    anotherProgram("UPDATE business_profile SET phone = '555-0199', logo_data = ?, logo_file_name = 'o.png'",
                   logo);
    control<QLineEdit>(w, "txtBusinessName")->setText(QStringLiteral("Elm Pottery"));
    press(w, "btnSave");
    EXPECT_TRUE(rec->messages.isEmpty());
    StoredProfile p = readStoredProfile();
    EXPECT_EQ(p.name, "Elm Pottery");
    EXPECT_EQ(p.phone, "555-0199");
    EXPECT_EQ(p.logo, logo);
    EXPECT_EQ(p.logoFileName, "o.png");

    // The save above closed the window, so w is fetched anew; it now shows the phone 555-0199.
    w = openWindow();
    anotherProgram("UPDATE business_profile SET email = 'b@elm.example'");
    control<QLineEdit>(w, "txtEmail")->setText(QStringLiteral("c@elm.example"));
    // Changed only here, not in the file: the phone is no conflict, yet the refusal must hold it
    // back as well.
    control<QLineEdit>(w, "txtPhone")->setText(QStringLiteral("555-0111"));
    press(w, "btnSave");
    EXPECT_EQ(
        rec->messages,
        QStringList({"Could not save business info: Email was changed in the file since this window showed "
                     "it: the file holds \"b@elm.example\", and you typed \"c@elm.example\". Nothing was "
                     "saved. The window now shows what the file holds in that field and keeps your other "
                     "changes; type yours again there to save it."}));
    p = readStoredProfile();
    EXPECT_EQ(p.email, "b@elm.example");
    EXPECT_EQ(p.phone, "555-0199");
    EXPECT_TRUE(windowIsOpen());
    EXPECT_EQ(fieldText(w, "txtEmail"), "b@elm.example");
    EXPECT_EQ(fieldText(w, "txtPhone"), "555-0111");
}
