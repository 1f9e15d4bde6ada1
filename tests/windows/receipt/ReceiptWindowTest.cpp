// The receipt window: its frame and controls, the project picker, the receipt lines, the sales tax and
// the totals, its one instance and how the main window opens it.
#include "tests/windows/receipt/ReceiptWindowFixture.h"

#include "data/NumberText.h"
#include "platform/widgets/CustomButton.h"
#include "windows/main/MainMenuBar.h"

#include <QAction>
#include <QPointer>

#include <utility>

using editor::deleteClosedWindows;

TEST_F(ReceiptWindowTest, FixedFrameWithTheControlsAsLaidOut) {
    ReceiptWindow* w = ReceiptWindow::instance();
    window = w;
    EXPECT_FALSE(w->isVisible());
    w->show();
    EXPECT_EQ(w->windowTitle(), "Receipt");
    EXPECT_EQ(w->size(), QSize(760, 556));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(w->parentWidget(), nullptr);
    EXPECT_FALSE(w->isModal());

    struct Placed {
        const char* name;
        const char* kind;
        QRect rect;
        const char* text;  // caption or text, nullptr where there is none
    };
    const Placed controls[] = {
        {"lblProject", "QLabel", {20, 20, 320, 20}, "Project"},
        {"popProjects", "QComboBox", {20, 44, 350, 24}, nullptr},
        {"lblUnitsSold", "QLabel", {390, 20, 100, 20}, "Units Sold"},
        {"lblSalesTax", "QLabel", {510, 20, 100, 20}, "Sales Tax %"},
        {"txtSalesTax", "QLineEdit", {510, 44, 100, 24}, nullptr},
        {"txtUnitsSold", "QLineEdit", {390, 44, 100, 24}, "1"},
        {"btnAddProject", "CustomButton", {620, 40, 120, 32}, "Add Project"},
        {"lstReceiptItems", "ListBox", {20, 80, 720, 330}, nullptr},
        {"lblTotal", "QLabel", {540, 416, 200, 60}, nullptr},
        {"chkXLSX", "QCheckBox", {150, 500, 70, 24}, "XLSX"},
        {"chkDOCX", "QCheckBox", {230, 500, 70, 24}, "DOCX"},
        {"chkPDF", "QCheckBox", {310, 500, 70, 24}, "PDF"},
        {"btnRemove", "CustomButton", {20, 496, 100, 32}, "Remove"},
        {"btnExportReceipt", "CustomButton", {480, 496, 140, 32}, "Export Receipt"},
        {"btnClose", "CustomButton", {640, 496, 100, 32}, "Close"},
    };
    for (const Placed& c : controls) {
        SCOPED_TRACE(c.name);
        auto* control = find<QWidget>(c.name);
        EXPECT_TRUE(control->inherits(c.kind));
        EXPECT_EQ(control->geometry(), c.rect);
        if (c.text == nullptr) continue;
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(control)) shown = label->text();
        if (auto* field = qobject_cast<QLineEdit*>(control)) shown = field->text();
        if (auto* button = qobject_cast<QAbstractButton*>(control)) shown = button->text();
        EXPECT_EQ(shown, c.text);
    }
    for (const char* box : {"chkXLSX", "chkDOCX", "chkPDF"}) {
        EXPECT_FALSE(find<QCheckBox>(box)->isChecked()) << box;
        EXPECT_TRUE(find<QCheckBox>(box)->font().bold()) << box;
    }
    ListBox* list = items();
    EXPECT_EQ(list->columnCount(), 5);
    EXPECT_EQ(list->columnWidths(), "60,300,110,90,*");
    QStringList headings;
    for (int c = 0; c < 5; ++c) headings << list->heading(c);
    EXPECT_EQ(headings, QStringList({"ID", "Project", "Unit Price", "Units", "Total"}));
    EXPECT_EQ(list->rowCount(), 0);

    // Tab runs through the picker, the tax, the units, then the list and the format boxes.
    QStringList chain;
    QWidget* focus = find<QWidget>("popProjects");
    for (int i = 0; i < 7; ++i, focus = focus->nextInFocusChain()) {
        while (focus->focusPolicy() == Qt::NoFocus || focus->objectName().isEmpty())
            focus = focus->nextInFocusChain();
        chain << focus->objectName();
    }
    EXPECT_EQ(chain, QStringList({"popProjects", "txtSalesTax", "txtUnitsSold", "chkXLSX", "lstReceiptItems",
                                  "chkDOCX", "chkPDF"}));
}

// Opening reads the projects in name order with the first one picked, and the stored rate, which it
// stores again in its stored form (the first opening creates the setting).
TEST_F(ReceiptWindowTest, OpensWithThePickerTheStoredRateAndItsTotals) {
    const std::int64_t walnut = addProject("Walnut box", 1234.5);
    const std::int64_t oak = addProject("Oak - small", 0);
    const std::int64_t apple = addProject("apple", 3);
    ASSERT_EQ(storedTax(), "none");
    open();
    auto* pop = find<QComboBox>("popProjects");
    QStringList shown;
    for (int i = 0; i < pop->count(); ++i) shown << pop->itemText(i);
    EXPECT_EQ(shown, QStringList({QString::number(oak) + " - Oak - small ($0.00)",
                                  QString::number(walnut) + " - Walnut box ($1,234.50)",
                                  QString::number(apple) + " - apple ($3.00)"}));
    EXPECT_EQ(pop->currentIndex(), 0);
    EXPECT_EQ(text("txtSalesTax"), "0");
    EXPECT_EQ(storedTax(), "0");
    EXPECT_EQ(totals(), QStringList({"Subtotal: $0.00", "Sales Tax (0%): $0.00", "Total: $0.00"}));

    // The name after " - " does not disturb the id.
    add("Oak - small", "1");
    EXPECT_EQ(row(0), QStringList({QString::number(oak), "Oak - small", "0", "1", "0"}));

    QuorrelDB::SetReceiptTaxPercent(8.25);
    reopen();
    EXPECT_EQ(text("txtSalesTax"), "8.25");
    EXPECT_EQ(items()->rowCount(), 0);
    EXPECT_EQ(totals()[1], "Sales Tax (8.25%): $0.00");
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
}

TEST_F(ReceiptWindowTest, AddAndRemoveLinesWithTheNumbersTheyWereMadeOf) {
    const std::int64_t box = addProject("Box", 19.99);
    const std::int64_t bowl = addProject("Bowl", 10);
    open();

    add("Box", "7");
    add("Bowl", " 0.5 ");
    add("Bowl", "2");
    QuorrelDB::OverwriteProject(box, "Box v2", QString(), 1, 25, 0);  // a later price reaches new lines only
    add("Box", "1");
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();

    ASSERT_EQ(items()->rowCount(), 4);
    const QString b = QString::number(box);
    const QString w = QString::number(bowl);
    // The line total reads back to exactly the product, not to a rounded neighbour of it.
    EXPECT_EQ(row(0), QStringList({b, "Box", "19.99", "7", "139.92999999999998"}));
    EXPECT_EQ(NumberText::read(row(0)[4]), 19.99 * 7);
    EXPECT_EQ(row(1), QStringList({w, "Bowl", "10", "0.5", "5"}));
    EXPECT_EQ(row(2), QStringList({w, "Bowl", "10", "2", "20"}));
    EXPECT_EQ(row(3), QStringList({b, "Box v2", "25", "1", "25"}));
    EXPECT_EQ(totals()[0], "Subtotal: $189.93");
    EXPECT_EQ(text("txtUnitsSold"), "1");

    press("btnRemove");  // nothing selected: nothing happens
    EXPECT_EQ(items()->rowCount(), 4);
    editor::clickRow(window, "lstReceiptItems", 1);
    press("btnRemove");
    ASSERT_EQ(items()->rowCount(), 3);
    EXPECT_EQ(row(1)[3], "2");
    EXPECT_EQ(row(2)[1], "Box v2");
    EXPECT_EQ(totals()[0], "Subtotal: $184.93");
    while (items()->rowCount() > 0) {
        editor::clickRow(window, "lstReceiptItems", 0);
        press("btnRemove");
    }
    EXPECT_EQ(totals()[0], "Subtotal: $0.00");
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
}

TEST_F(ReceiptWindowTest, AddProjectRefusesWhatCannotBeALine) {
    addProject("Box", 19.99);
    const std::int64_t huge = addProject("Huge", 1);
    exec("UPDATE projects SET final_price = 1e300 WHERE name = 'Huge'");  // as another program might
    struct Case {
        const char* project;
        const char* units;
        QString message;
    };
    const QString prefix = "Could not add project to receipt: ";
    const QString zero = "Units sold must be greater than zero.";
    const Case cases[] = {
        {"Box", "0", zero},
        {"Box", "-2", zero},
        {"Box", "", zero},
        {"Box", "   ", zero},
        {"Box", "abc", prefix + "Units Sold: \"abc\" is not a number."},
        {"Box", "1,5", prefix + "Units Sold: \"1,5\" is not a number."},
        {"Box", "2e12", prefix + "Units Sold: \"2e12\" is too large; the limit is 1,000,000,000,000."},
        {"Huge", "1e12", prefix + "the line total of project 2 would not be a finite number (inf)."},
    };
    open();
    add("Box", "1");
    const QStringList before = totals();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.project) + " x \"" + c.units + "\"");
        rec->messages.clear();
        add(c.project, c.units);
        EXPECT_EQ(rec->messages, QStringList({c.message}));
        EXPECT_EQ(items()->rowCount(), 1);
        EXPECT_EQ(totals(), before);
        EXPECT_EQ(text("txtUnitsSold"), c.units);
    }
    // The huge price itself is a line as long as its total stays a number.
    rec->messages.clear();
    add("Huge", "1");
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    EXPECT_EQ(items()->cellText(1, 0), QString::number(huge));

    // Without any project the picker is empty, whatever the units say.
    QuorrelDB::CreateNewDatabase(db.file("empty.sqlite"), true);
    open();
    EXPECT_EQ(find<QComboBox>("popProjects")->currentIndex(), -1);
    rec->messages.clear();
    type("txtUnitsSold", "abc");
    press("btnAddProject");
    EXPECT_EQ(rec->messages, QStringList({"Create a project before adding receipt items."}));
    EXPECT_EQ(items()->rowCount(), 0);
}

// A project deleted since the picker was read is not added as a line with no name at $0.00: the user
// is told and the picker read again. Nor is a project whose price the costing could not work out
// (values another program wrote) added at the 0 it is stored at: the refusal names what stopped it.
TEST_F(ReceiptWindowTest, AddProjectRefusesAProjectThatIsGoneOrHasNoPrice) {
    addProject("Box", 19.99);
    const std::int64_t gone = addProject("Gone", 7);
    addProject("Odd", 5);
    addProject("Glued", 5);
    addProject("Split", 5);
    addMaterial("Glue", 10);
    exec("UPDATE projects SET markup_percentage = 1e999 WHERE name = 'Odd'");
    exec("INSERT INTO project_materials VALUES (4, 1, 1)");
    exec("UPDATE materials SET cost_per_unit = '12,5' WHERE name = 'Glue'");
    // Line costs of +inf and -inf, whose sum is no number.
    exec(
        "INSERT INTO materials (name, sku, unit_type, cost_per_unit) VALUES ('Ash', 'A', 'pc', 1e200), "
        "('Birch', 'B', 'pc', -1e200)");
    exec("INSERT INTO project_materials VALUES (5, 2, 1e200), (5, 3, 1e200)");
    QuorrelDB::OpenDatabase(db.path());  // the costing at open cannot price them
    open();
    QuorrelDB::DeleteProject(gone);  // from the project window, while this one is open

    rec->messages.clear();
    add("Gone", "2");
    EXPECT_EQ(rec->messages,
              QStringList({"Project 2 no longer exists. The list of projects has been read again."}));
    EXPECT_EQ(items()->rowCount(), 0);
    const auto* picker = find<QComboBox>("popProjects");
    QStringList menu;  // the ids the picker holds now
    for (int i = 0; i < picker->count(); ++i) menu << picker->itemText(i).section(" - ", 0, 0);
    EXPECT_EQ(menu, QStringList({"1", "4", "3", "5"}));
    EXPECT_EQ(picker->currentIndex(), 0);

    const QString refused = "Could not add project to receipt: the final price of project ";
    const std::pair<const char*, QString> unpriced[] = {
        {"Odd", "3 cannot be worked out: the markup percentage of project 3 is not a finite number (inf)."},
        {"Glued", "4 cannot be worked out: the cost per unit of material 1 is not a number (\"12,5\")."},
        {"Split",
         "5 cannot be worked out: the line cost of material 2 in project 5 is not a finite number "
         "(inf)."},
    };
    for (const auto& [project, refusal] : unpriced) {
        rec->messages.clear();
        add(project, "1");
        EXPECT_EQ(rec->messages, QStringList(refused + refusal));
        EXPECT_EQ(items()->rowCount(), 0);
        EXPECT_EQ(totals()[0], "Subtotal: $0.00");
    }

    rec->messages.clear();
    add("Box", "2");
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    EXPECT_EQ(row(0), QStringList({"1", "Box", "19.99", "2", "39.98"}));
}

// The totals of the typed rate; every change that is a number is stored (negative as 0), and a typo
// counts as no tax, which the totals say, without touching the stored rate.
TEST_F(ReceiptWindowTest, TotalsFollowTheLinesAndTheTypedRate) {
    for (const char* price : {"19.99", "40", "1234.5", "1.014", "1000", "10"}) {
        addProject(QStringLiteral("[%1]").arg(price), QString(price).toDouble());
    }
    struct Case {
        QStringList lines;
        const char* typed;
        QStringList totals;
        const char* stored;
    };
    const Case cases[] = {
        {{}, "7.25", {"Subtotal: $0.00", "Sales Tax (7.25%): $0.00", "Total: $0.00"}, "7.25"},
        {{"19.99", "40"}, "7.5", {"Subtotal: $59.99", "Sales Tax (7.5%): $4.50", "Total: $64.49"}, "7.5"},
        {{"1234.5"},
         "8.25",
         {"Subtotal: $1,234.50", "Sales Tax (8.25%): $101.85", "Total: $1,336.35"},
         "8.25"},
        {{"1.014"}, "0.1", {"Subtotal: $1.01", "Sales Tax (0.1%): $0.00", "Total: $1.02"}, "0.1"},
        {{"1000"}, "7.456", {"Subtotal: $1,000.00", "Sales Tax (7.46%): $74.56", "Total: $1,074.56"}, "7.46"},
        {{"10"}, "150", {"Subtotal: $10.00", "Sales Tax (150%): $15.00", "Total: $25.00"}, "150"},
        {{"10"}, "-5", {"Subtotal: $10.00", "Sales Tax (0%): $0.00", "Total: $10.00"}, "0"},
        {{"10"}, " 7.5 ", {"Subtotal: $10.00", "Sales Tax (7.5%): $0.75", "Total: $10.75"}, "7.5"},
        {{"10"}, "", {"Subtotal: $10.00", "Sales Tax (0%): $0.00", "Total: $10.00"}, "0"},
        // Typed key by key, "7.5" is stored on the way; the typo after it is not.
        {{"10"}, "7.5x", {"Subtotal: $10.00", "Sales Tax: % not a number", "Total: $10.00"}, "7.5"},
        {{"10"}, "8,5", {"Subtotal: $10.00", "Sales Tax: % not a number", "Total: $10.00"}, "8"},
        {{"10"}, "-", {"Subtotal: $10.00", "Sales Tax: % not a number", "Total: $10.00"}, "0"},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        reopen();
        for (const QString& line : c.lines) add("[" + line + "]", "1");
        type("txtSalesTax", c.typed);
        EXPECT_EQ(totals(), c.totals);
        EXPECT_EQ(storedTax(), c.stored);
        EXPECT_EQ(text("txtSalesTax"), c.typed);
    }
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();

    // The stored rate is the two-decimal one: the next receipt starts from it.
    type("txtSalesTax", "7.456");
    reopen();
    EXPECT_EQ(text("txtSalesTax"), "7.46");
    add("[1000]", "1");
    EXPECT_EQ(totals()[1], "Sales Tax (7.46%): $74.60");
}

TEST_F(ReceiptWindowTest, EachDatabaseRemembersItsOwnRate) {
    const QString first = db.path();
    const QString second = db.file("second.sqlite");
    open();
    type("txtSalesTax", "8.25");

    QuorrelDB::CreateNewDatabase(second, true);
    open();
    EXPECT_EQ(text("txtSalesTax"), "0");
    type("txtSalesTax", "5");

    QuorrelDB::OpenDatabase(first);
    open();
    EXPECT_EQ(text("txtSalesTax"), "8.25");
    QuorrelDB::OpenDatabase(second);
    open();
    EXPECT_EQ(text("txtSalesTax"), "5");
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
}

// A refused write of the rate is reported once, not at every keystroke, and again only after a write
// has worked in between. The window stays usable throughout.
TEST_F(ReceiptWindowTest, RefusedRateIsReportedOncePerFailingStretch) {
    addProject("Box", 100);
    const char* lock =
        "CREATE TRIGGER settings_locked BEFORE INSERT ON app_settings "
        "BEGIN SELECT RAISE(ABORT, 'settings are read-only'); END";
    const QString refused = "Could not save the sales tax: settings are read-only";
    exec(lock);
    open();  // opening stores the rate, which is refused: it still opens
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(rec->messages, QStringList({refused}));
    type("txtSalesTax", "12.5");
    EXPECT_EQ(rec->messages.size(), 1);
    add("Box", "1");
    EXPECT_EQ(totals()[1], "Sales Tax (12.5%): $12.50");

    exec("DROP TRIGGER settings_locked");
    type("txtSalesTax", "3");
    EXPECT_EQ(storedTax(), "3");
    exec(lock);
    type("txtSalesTax", "45");
    EXPECT_EQ(rec->messages, QStringList({refused, refused}));
    EXPECT_EQ(storedTax(), "3");
}

TEST_F(ReceiptWindowTest, OneWindowUntilClosedAndClosedWhenTheDatabaseIsReplaced) {
    addProject("Box", 10);
    ReceiptWindow* first = open();
    add("Box", "2");
    type("txtSalesTax", "6");
    tick("chkPDF");
    addProject("Chair", 50);  // not offered while this window stays open
    EXPECT_EQ(ReceiptWindow::instance(), first);
    EXPECT_EQ(find<QComboBox>("popProjects")->count(), 1);
    EXPECT_EQ(items()->rowCount(), 1);

    QPointer<ReceiptWindow> closed(first);
    press("btnClose");
    EXPECT_EQ(ReceiptWindow::existingInstance(), nullptr);
    deleteClosedWindows();
    EXPECT_TRUE(closed.isNull());
    open();
    EXPECT_EQ(find<QComboBox>("popProjects")->count(), 2);
    EXPECT_EQ(items()->rowCount(), 0);
    EXPECT_EQ(text("txtUnitsSold"), "1");
    EXPECT_EQ(text("txtSalesTax"), "6");
    EXPECT_FALSE(find<QCheckBox>("chkPDF")->isChecked());

    // Its lines hold the ids of this database: another one closes it.
    add("Box", "1");
    QPointer<ReceiptWindow> old(window);
    QuorrelDB::CreateNewDatabase(db.file("other.sqlite"), true);
    EXPECT_FALSE(old->isVisible());
    EXPECT_EQ(ReceiptWindow::existingInstance(), nullptr);
    deleteClosedWindows();
    EXPECT_TRUE(old.isNull());
    open();
    EXPECT_EQ(find<QComboBox>("popProjects")->count(), 0);
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
}

// A window that cannot read what it shows says why and does not open; the next request tries again.
TEST_F(ReceiptWindowTest, WindowThatCannotLoadDoesNotOpen) {
    storeTaxText("4");
    exec("ALTER TABLE app_settings RENAME TO app_settings_away");
    open();
    EXPECT_EQ(rec->messages, QStringList({"Could not open the receipt: no such table: app_settings"}));
    EXPECT_EQ(ReceiptWindow::existingInstance(), nullptr);
    deleteClosedWindows();

    exec("ALTER TABLE app_settings_away RENAME TO app_settings");
    open();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(text("txtSalesTax"), "4");
    EXPECT_EQ(rec->messages.size(), 1);
}

// A rate another program stored in a form that does not read is shown as the file holds it, as a typo
// in the field is: the window, the one place to change it, opens, writes nothing, and its totals say
// that the receipt counts no tax; the stored text stays until a rate is typed.
TEST_F(ReceiptWindowTest, StoredRateThatDoesNotReadIsShownAsStoredAndSaidSo) {
    addProject("Box", 100);
    const struct {
        const char* stored;
        const char* shown;
        const char* storedAfterOpening;
        const char* taxLine;
    } cases[] = {
        {"7,5", "7,5", "7,5", "Sales Tax: % not a number"},
        {"abc", "abc", "abc", "Sales Tax: % not a number"},
        {"8%", "8%", "8%", "Sales Tax: % not a number"},
        {"inf", "inf", "inf", "Sales Tax: % not a number"},
        {"nan", "nan", "nan", "Sales Tax: % not a number"},
        {"1e300", "1e300", "1e300", "Sales Tax: % too large"},
        {"2000000000000", "2000000000000", "2000000000000", "Sales Tax: % too large"},
        // Reads, so it is shown as stored; like a typed negative rate it counts, and is stored again, as 0.
        {"-5", "-5", "0", "Sales Tax (0%): $0.00"},
        // Reads as the very rate the field shows: the file keeps its own spelling.
        {" 8.25 ", "8.25", " 8.25 ", "Sales Tax (8.25%): $8.25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("stored \"") + c.stored + "\"");
        storeTaxText(c.stored);
        reopen();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(ReceiptWindow::existingInstance(), window);
        EXPECT_EQ(text("txtSalesTax"), c.shown);
        EXPECT_EQ(storedTax(), c.storedAfterOpening);
        add("Box", "1");
        EXPECT_EQ(totals()[1], c.taxLine);
    }
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();

    storeTaxText("7,5");
    reopen();
    type("txtSalesTax", "7.5");
    EXPECT_EQ(storedTax(), "7.5");
}

// A stored rate that reads as the number the field shows stays in the file's own spelling: opening
// commits nothing, so another program reading the file cannot make it fail. A keystroke that changes
// the number still writes it.
TEST_F(ReceiptWindowTest, OpeningKeepsTheStoredRateInItsOwnSpelling) {
    addProject("Box", 100);
    SQLite::Database reader(db.path().toStdString(), SQLite::OPEN_READONLY);
    for (const char* stored : {"8.0", " 8", "+8"}) {
        SCOPED_TRACE(std::string("stored \"") + stored + "\"");
        storeTaxText(stored);
        reader.exec("BEGIN");
        SQLite::Statement(reader, "SELECT count(*) FROM app_settings").executeStep();
        reopen();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(text("txtSalesTax"), "8");
        EXPECT_EQ(storedTax(), stored);
        add("Box", "1");
        EXPECT_EQ(totals()[1], "Sales Tax (8%): $8.00");
        EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
        reader.exec("COMMIT");
    }
    type("txtSalesTax", "8.5");
    EXPECT_EQ(storedTax(), "8.5");
}

// A rate over the typed-number limit is told by the totals as the user types, with no message that
// would take the next keystrokes from the field. The file keeps the last rate within the limit, which
// the next opening shows; a rate within the limit again is stored again. (Export Receipt refuses the
// field's text: ReceiptExportTest.)
TEST_F(ReceiptWindowTest, RateOverTheLimitIsToldByTheTotalsWithoutAMessage) {
    addProject("Box", 100);
    const QStringList overLimit = {"Subtotal: $100.00", "Sales Tax: % too large", "Total: $100.00"};
    const struct {
        const char* typed;
        const char* kept;  // the last rate within the limit on the way
    } cases[] = {
        {"1e300", "1000"},
        {"2000000000000", "200000000000"},
        {"-2e12", "0"},
        {"1e999", "1000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        reopen();
        rec->messages.clear();
        add("Box", "1");
        auto* field = find<QLineEdit>("txtSalesTax");
        field->setFocus();
        type("txtSalesTax", c.typed);
        EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
        EXPECT_EQ(window->focusWidget(), field);
        EXPECT_EQ(text("txtSalesTax"), c.typed) << "every keystroke reached the field";
        EXPECT_EQ(storedTax(), c.kept);
        EXPECT_EQ(totals(), overLimit);
    }
    reopen();
    EXPECT_EQ(text("txtSalesTax"), "1000000000");

    type("txtSalesTax", "9999999999999");
    QTest::keyClick(find<QLineEdit>("txtSalesTax"), Qt::Key_Backspace);
    EXPECT_EQ(storedTax(), "999999999999");
    EXPECT_TRUE(totals()[1].startsWith(QStringLiteral("Sales Tax ("))) << totals()[1].toStdString();
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
}

// The main window's Receipt Export button and File > Receipt... bring up the one window, and only
// while a database is loaded.
TEST_F(ReceiptWindowTest, MainWindowOpensItOnlyWithADatabase) {
    QAction* menuItem = MainMenuBar::instance()->item(QStringLiteral("FileReceipt"));
    unloadDatabaseForTests();
    winMain* main = winMain::instance();
    auto* button = main->findChild<CustomButton*>(QStringLiteral("btnReceipt"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(menuItem->isEnabled());
    menuItem->setEnabled(true);  // even if the command were reached, it opens nothing
    menuItem->trigger();
    EXPECT_EQ(ReceiptWindow::existingInstance(), nullptr);
    EXPECT_TRUE(rec->messages.isEmpty());

    QuorrelDB::CreateNewDatabase(db.path(), true);
    main->RefreshDashboard();
    QTest::mouseClick(button, Qt::LeftButton);
    ReceiptWindow* opened = ReceiptWindow::existingInstance();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->parentWidget(), nullptr);
    EXPECT_FALSE(opened->isModal());
    menuItem->trigger();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(ReceiptWindow::existingInstance(), opened);

    opened->close();
    deleteClosedWindows();
    menuItem->trigger();
    EXPECT_NE(ReceiptWindow::existingInstance(), nullptr);
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
}
