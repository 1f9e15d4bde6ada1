// The receipt sells a project only at a price that is a finite number and was worked out from what the
// file holds: what another program stores in its place, a costing whose save failed and a value mended
// since the last costing are each refused by name, never sold at the number a text starts with or at
// the 0 the file holds for no price. The menu says which.
#include "tests/windows/receipt/ReceiptWindowFixture.h"

#include "data/DataErrors.h"
#include "data/QuorrelDBTesting.h"
#include "export/ExportManager.h"
#include "platform/widgets/FittingFont.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>

#include <string>
#include <utility>

namespace {

QStringList menuTexts(const QComboBox* picker) {
    QStringList texts;
    for (int i = 0; i < picker->count(); ++i) texts << picker->itemText(i);
    return texts;
}

}  // namespace

// Written while the window is open: the picker still shows the price it read, but Add Project reads
// the price again and adds no line for one that is not a finite number. The picker read again says so.
TEST_F(ReceiptWindowTest, AddProjectSellsOnlyAStoredPriceThatIsAFiniteNumber) {
    addProject("Box", 19.99);
    open();
    const QString refused = "Could not add project to receipt: the final price of project 1 ";
    const std::pair<const char*, QString> cases[] = {
        {"'12,5'", "is not a number (\"12,5\")."},  {"'abc'", "is not a number (\"abc\")."},
        {"''", "is not a number (\"\")."},          {"x'00'", "is not a number (1 byte of binary data)."},
        {"1e999", "is not a finite number (inf)."}, {"-1e999", "is not a finite number (-inf)."},
    };
    for (const auto& [stored, verdict] : cases) {
        SCOPED_TRACE(stored);
        exec(("UPDATE projects SET final_price = " + std::string(stored)).c_str());
        rec->messages.clear();
        add("Box", "3");
        EXPECT_EQ(rec->messages, QStringList(refused + verdict));
        EXPECT_EQ(items()->rowCount(), 0);
        EXPECT_EQ(totals()[0], "Subtotal: $0.00");
    }
    reopen();
    EXPECT_EQ(menuTexts(find<QComboBox>("popProjects")),
              QStringList({"1 - Box (price not a finite number)"}));
}

// Glue's cost is "12,5" when the file is opened, so Box has no price; the user mends the cost, and the
// save of Box fails as its figures are written. Box is still unpriced: the menu says its price is out
// of date, and Add Project and the invoice refuse it with what to do, never at $0.00. Saved on a sound
// disk, it sells at its price.
TEST_F(ReceiptWindowTest, AProjectWhoseFiguresWereNotWrittenIsNotSold) {
    const std::int64_t glue = addMaterial("Glue", 10);
    const std::int64_t box = addProject("Box", 20);
    QuorrelDB::AddProjectMaterial(box, glue, 1);
    exec("UPDATE materials SET cost_per_unit = '12,5'");
    QuorrelDB::OpenDatabase(db.path());
    QuorrelDB::OverwriteMaterial(glue, "Glue", "", "pc", 12.5, 10, 0);
    exec(
        "CREATE TEMP TRIGGER refuse_figures BEFORE UPDATE OF final_price ON projects "
        "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    EXPECT_THROW(QuorrelDB::OverwriteProject(box, "Box", "", 1, 20, 0), DatabaseError);
    exec("DROP TRIGGER refuse_figures");

    open();
    EXPECT_EQ(menuTexts(find<QComboBox>("popProjects")), QStringList({"1 - Box (price out of date)"}));
    const QString stale =
        " was not worked out when project 1 was last priced, and the values it "
        "is worked out from have changed since: save project 1 to price it anew.";
    rec->messages.clear();
    add("Box", "3");
    EXPECT_EQ(rec->messages,
              QStringList("Could not add project to receipt: the final price of project 1" + stale));
    EXPECT_EQ(items()->rowCount(), 0);

    const QString invoice = db.file("Invoice.pdf");
    rec->messages.clear();
    ExportManager().ExportInvoicePDF(box, invoice);
    EXPECT_EQ(rec->messages, QStringList("PDF invoice export failed: " + QDir::toNativeSeparators(invoice) +
                                         ": the calculated cost of project 1" + stale));
    EXPECT_FALSE(QFile::exists(invoice));

    QuorrelDB::OverwriteProject(box, "Box", "", 1, 20, 0);
    reopen();
    EXPECT_EQ(menuTexts(find<QComboBox>("popProjects")), QStringList({"1 - Box ($32.50)"}));
    rec->messages.clear();
    add("Box", "3");
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    EXPECT_EQ(row(0), QStringList({"1", "Box", "32.5", "3", "97.5"}));
}

// The totals show every amount whole and readable: from 1e15 on in the menus' short form (typed figures
// reach it: a price of 1e12 sold 1,000 times), and below it too wherever the whole amount would not fit
// the label even in its smallest font, which depends on the desktop's fonts; the sign comes before the
// "$". The menu shows a price another program wrote the same way.
TEST_F(ReceiptWindowTest, TotalsShowLargeAmountsWhole) {
    addProject("Big", 1e12);
    addProject("Odd", 1);
    open();
    exec("UPDATE projects SET final_price = -1e300 WHERE name = 'Odd'");  // while the window is open
    reopen();
    EXPECT_EQ(find<QComboBox>("popProjects")->itemText(1), "2 - Odd (-$1.00e+300)");
    struct Shown {
        const char* whole;
        const char* shortForm;
    };
    struct Case {
        const char* project;
        const char* units;
        const char* rate;
        Shown subtotal, tax, total;
    };
    const Case cases[] = {
        {"Big",
         "999.99",
         "0",
         {"$999,990,000,000,000.00", "$1.00e+15"},
         {"$0.00", "$0.00e+00"},
         {"$999,990,000,000,000.00", "$1.00e+15"}},
        {"Big",
         "1000",
         "8.25",
         {"$1.00e+15", "$1.00e+15"},
         {"$82,500,000,000,000.00", "$8.25e+13"},
         {"$1.08e+15", "$1.08e+15"}},
        {"Odd",
         "1",
         "10",
         {"-$1.00e+300", "-$1.00e+300"},
         {"-$1.00e+299", "-$1.00e+299"},
         {"-$1.10e+300", "-$1.10e+300"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.project) + " x " + c.units);
        reopen();
        type("txtSalesTax", c.rate);
        add(c.project, c.units);
        EXPECT_EQ(items()->rowCount(), 1);
        const auto* label = find<QLabel>("lblTotal");
        const QFontMetricsF metrics(label->font());
        const QString captions[] = {"Subtotal: ", QStringLiteral("Sales Tax (%1%): ").arg(c.rate), "Total: "};
        const Shown shown[] = {c.subtotal, c.tax, c.total};
        const QStringList lines = totals();
        ASSERT_EQ(lines.size(), 3);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(lines[i].toStdString());
            EXPECT_TRUE(lines[i] == captions[i] + shown[i].whole ||
                        lines[i] == captions[i] + shown[i].shortForm);
            EXPECT_LE(metrics.horizontalAdvance(lines[i]), label->contentsRect().width());
        }
    }
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
}

// The tax line fits the label at every rate the field takes, up to the limit with two decimals, next to
// the widest amounts: where the whole line would not fit even at the smallest size, the amount takes its
// short form, then the percentage takes it too, and last the line goes without the percentage. Which of
// them fits depends on the desktop's font, so the window is tried with that font and with the same font
// wider, as another desktop's may be; that the line shown fits, measured with the font the label asks
// for, does not depend on it, and neither does which form it is: the first that fits.
TEST_F(ReceiptWindowTest, TheTaxLineFitsAtEveryRateTheFieldTakes) {
    addProject("Box", 130);
    addProject("Big", 1e12);
    addProject("Odd", 1);
    open();
    exec("UPDATE projects SET final_price = -1e300 WHERE name = 'Odd'");  // while the window is open
    struct Case {
        const char* project;
        const char* units;
        const char* rate;
        const char* shortRate;
        const char* whole;  // the tax, whole and short
        const char* brief;
    };
    const Case cases[] = {
        {"Box", "1", "999999999999", "1.00e+12", "$1,299,999,999,998.70", "$1.30e+12"},
        {"Box", "1", "999999999999.99", "1.00e+12", "$1,299,999,999,999.99", "$1.30e+12"},
        {"Big", "1000000000000", "999999999999.99", "1.00e+12", "$1.00e+34", "$1.00e+34"},
        {"Odd", "1", "12.5", "1.25e+01", "-$1.25e+299", "-$1.25e+299"},
        {"Odd", "1", "1000000000000", "1.00e+12", "not a finite number", "not a finite number"},
    };
    struct DesktopFont {
        QFont font;
        ~DesktopFont() { QApplication::setFont(font); }
    } const desktop{QApplication::font()};
    QFont wider = desktop.font;
    wider.setStretch(QFont::SemiExpanded);
    for (const QFont& font : {desktop.font, wider}) {
        QApplication::setFont(font);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.project) + " at " + c.rate + ", stretch " +
                         std::to_string(font.stretch()));
            reopen();
            type("txtSalesTax", "0");
            add(c.project, c.units);
            type("txtSalesTax", c.rate);
            ASSERT_EQ(items()->rowCount(), 1);
            const auto* label = find<QLabel>("lblTotal");
            EXPECT_EQ(label->font().stretch(), font.stretch());
            EXPECT_TRUE(label->font().bold());
            EXPECT_LE(label->font().pixelSize(), 12);
            EXPECT_GE(label->font().pixelSize(), kSmallestFittingPixelSize);
            const QFontMetricsF metrics(label->font());
            const QStringList lines = totals();
            ASSERT_EQ(lines.size(), 3);
            for (const QString& line : lines) {
                EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width())
                    << line.toStdString();
            }
            // The first form, longest first, that fits at the smallest size the label may take; the last
            // where none does.
            const QString full = QStringLiteral("Sales Tax (%1%): ").arg(c.rate);
            const QStringList forms = {full + c.whole, full + c.brief,
                                       QStringLiteral("Sales Tax (%1%): %2").arg(c.shortRate, c.brief),
                                       QStringLiteral("Sales Tax: ") + c.brief};
            QFont smallest = label->font();
            smallest.setPixelSize(kSmallestFittingPixelSize);
            const QFontMetricsF smallestMetrics(smallest);
            QString fitting = forms.last();
            for (const QString& form : forms) {
                if (smallestMetrics.horizontalAdvance(form) <= label->contentsRect().width()) {
                    fitting = form;
                    break;
                }
            }
            EXPECT_EQ(lines[1], fitting);
        }
    }
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
}

// A sales tax that makes a total no number can hold (over a price another program wrote as 1e308) is
// stored and shown like any other rate, and the totals say which amount is no finite number, in the
// words the receipt's documents refuse it with. A line that would make one so is refused by that figure.
TEST_F(ReceiptWindowTest, TotalsFollowTheRateEvenWhereTheyAreNoFiniteNumber) {
    addProject("Box", 19.99);
    addProject("Huge", 1);
    open();
    type("txtSalesTax", "10");
    exec("UPDATE projects SET final_price = 1e308 WHERE name = 'Huge'");
    add("Huge", "1");
    EXPECT_EQ(totals(),
              QStringList({"Subtotal: $1.00e+308", "Sales Tax (10%): $1.00e+307", "Total: $1.10e+308"}));

    type("txtSalesTax", "100");
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    EXPECT_EQ(text("txtSalesTax"), "100");
    EXPECT_EQ(storedTax(), "100");
    EXPECT_EQ(totals(), QStringList({"Subtotal: $1.00e+308", "Sales Tax (100%): $1.00e+308",
                                     "Total: not a finite number"}));

    const QString refused = "Could not add project to receipt: the ";
    add("Box", "1");
    EXPECT_EQ(rec->messages,
              QStringList(refused + "total of the receipt would not be a finite number (inf)."));
    type("txtSalesTax", "0");
    rec->messages.clear();
    add("Huge", "1");
    EXPECT_EQ(rec->messages,
              QStringList(refused + "subtotal of the receipt would not be a finite number (inf)."));
    EXPECT_EQ(items()->rowCount(), 1);
    EXPECT_EQ(totals(), QStringList({"Subtotal: $1.00e+308", "Sales Tax (0%): $0.00", "Total: $1.00e+308"}));

    // Two lines of 1e308 and -1e308, the second removed: what is left adds up to no finite number.
    rec->messages.clear();
    exec("UPDATE projects SET final_price = -1e308 WHERE name = 'Box'");
    add("Box", "1");
    add("Huge", "1");
    editor::clickRow(window, "lstReceiptItems", 1);
    press("btnRemove");
    EXPECT_EQ(items()->rowCount(), 2);
    EXPECT_EQ(totals(), QStringList({"Subtotal: not a finite number", "Sales Tax (0%): not a finite number",
                                     "Total: not a finite number"}));
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
}

// The menu's one query over the unpriced projects says "price out of date" exactly where the
// project's own costing would now work the price out, and nowhere else: each project below is unpriced
// when the file is opened, and another program then mends some of what stopped it, or not all of it.
TEST_F(ReceiptWindowTest, TheMenuSaysOutOfDateExactlyWhereThePriceWouldBeWorkedOutNow) {
    struct Case {
        const char* name;
        const char* before;  // written before the file is opened, with %1 for the project's id
        const char* after;   // written while it is open
        bool outOfDate;
    };
    const Case cases[] = {
        {"Glued", "UPDATE materials SET cost_per_unit = '12,5' WHERE name = 'Glue'", "", false},
        {"Mended", "UPDATE materials SET cost_per_unit = '12,5' WHERE name = 'Oak'",
         "UPDATE materials SET cost_per_unit = 12.5 WHERE name = 'Oak'", true},
        {"Half mended",
         "UPDATE materials SET cost_per_unit = 'abc' WHERE name IN ('Ash', 'Elm'); "
         "INSERT INTO project_materials VALUES (%1, 5, 1), (%1, 6, 1)",
         "UPDATE materials SET cost_per_unit = 3 WHERE name = 'Ash'", false},
        {"Mended to infinity", "UPDATE materials SET cost_per_unit = 'x' WHERE name = 'Fir'",
         "UPDATE materials SET cost_per_unit = 1e999 WHERE name = 'Fir'", false},
        {"Markup", "UPDATE projects SET markup_percentage = 'abc' WHERE id = %1",
         "UPDATE projects SET markup_percentage = 10 WHERE id = %1", true},
        {"No lines", "UPDATE projects SET labor_hours = x'01' WHERE id = %1",
         "UPDATE projects SET labor_hours = 2 WHERE id = %1", true},
        {"Lathe", "UPDATE tools SET lifespan_hours = 'long' WHERE name = 'Lathe'",
         "UPDATE tools SET lifespan_hours = 40 WHERE name = 'Lathe'", true},
        // The price alone overflowed: the cost was worked out, and a smaller markup prices it.
        {"Dear", "UPDATE projects SET hourly_labor_rate = 1e308, markup_percentage = 100 WHERE id = %1",
         "UPDATE projects SET markup_percentage = 0 WHERE id = %1", true},
        // Lines of 1e308, 1e308 and -1e308 overflow when added up in the order of their materials,
        // though not in the order they were linked: nothing changed, nothing is out of date.
        {"Overflowing",
         "INSERT INTO project_materials VALUES (%1, 9, 1), (%1, 7, 1), (%1, 8, 1); "
         "UPDATE materials SET cost_per_unit = 1e308 WHERE name IN ('Gold', 'Jade'); "
         "UPDATE materials SET cost_per_unit = -1e308 WHERE name = 'Iron'",
         "", false},
        // The cost is mended, but the markup still stops the price.
        {"Teak and markup",
         "INSERT INTO project_materials VALUES (%1, 10, 1); "
         "UPDATE materials SET cost_per_unit = '12,5' WHERE name = 'Teak'; "
         "UPDATE projects SET markup_percentage = 'abc' WHERE id = %1",
         "UPDATE materials SET cost_per_unit = 12.5 WHERE name = 'Teak'", false},
        // Lines of +inf and -inf from finite figures, whose sum the engine gives as nothing at all.
        {"Both ways",
         "INSERT INTO project_materials VALUES (%1, 11, 1e200), (%1, 12, 1e200); "
         "UPDATE materials SET cost_per_unit = 1e200 WHERE name = 'Yew'; "
         "UPDATE materials SET cost_per_unit = -1e200 WHERE name = 'Hazel'",
         "", false},
    };
    for (const char* material :
         {"Glue", "Oak", "Fir", "Pine", "Ash", "Elm", "Gold", "Jade", "Iron", "Teak", "Yew", "Hazel"}) {
        addMaterial(material, 10);
    }
    QuorrelDB::AddTool("Lathe", 100, 4);
    for (const Case& c : cases) addProject(c.name, 5);
    QuorrelDB::AddProjectMaterial(1, 1, 1);
    QuorrelDB::AddProjectMaterial(2, 2, 1);
    QuorrelDB::AddProjectMaterial(3, 4, 1);
    QuorrelDB::AddProjectMaterial(4, 3, 1);
    QuorrelDB::AddProjectTool(7, 1, 2);
    // The statements of the project at `index` in the table, for its id.
    const auto run = [](const char* sql, std::size_t index) {
        exec(QString::fromLatin1(sql).replace("%1", QString::number(index + 1)).toUtf8().constData());
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) run(cases[i].before, i);
    QuorrelDB::OpenDatabase(db.path());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_FALSE(QuorrelDB::testing::ProjectFigureWorkedOut(static_cast<std::int64_t>(i + 1),
                                                                QuorrelDB::ProjectFigure::FinalPrice))
            << cases[i].name;
        run(cases[i].after, i);
    }

    open();
    QStringList expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::int64_t id = static_cast<std::int64_t>(i + 1);
        EXPECT_EQ(QuorrelDB::UnworkedFigureOutOfDate(id, QuorrelDB::ProjectFigure::FinalPrice),
                  cases[i].outOfDate)
            << cases[i].name;
        expected << QStringLiteral("%1 - %2 (price %3)")
                        .arg(id)
                        .arg(cases[i].name)
                        .arg(cases[i].outOfDate ? "out of date" : "not a number");
    }
    expected.sort();  // the menu is in name order, and no name here starts with a digit
    QStringList shown = menuTexts(find<QComboBox>("popProjects"));
    shown.sort();
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
}
