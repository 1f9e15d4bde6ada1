// The receipt sells a project only at a price that is a finite number and was worked out from what the
// file holds: what another program stores in its place, a costing whose save failed and a value mended
// since the last costing are each refused by name, never sold at the number a text starts with or at
// the 0 the file holds for no price. The menu says which.
#include "tests/windows/receipt/ReceiptWindowFixture.h"

#include "data/DataErrors.h"
#include "export/ExportManager.h"

#include <QDir>
#include <QFile>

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
        {"'12,5'", "is not a number (\"12,5\")."},
        {"'abc'", "is not a number (\"abc\")."},
        {"''", "is not a number (\"\")."},
        {"x'00'", "is not a number (1 byte of binary data)."},
        {"1e999", "is not a finite number (inf)."},
        {"-1e999", "is not a finite number (-inf)."},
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
    EXPECT_EQ(menuTexts(find<QComboBox>("popProjects")), QStringList({"1 - Box (price not a finite number)"}));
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
    QuorrelDB::UpdateMaterial(glue, "Glue", "", "pc", 12.5, 10, 0);
    exec("CREATE TEMP TRIGGER refuse_figures BEFORE UPDATE OF final_price ON projects "
         "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    EXPECT_THROW(QuorrelDB::UpdateProject(box, "Box", "", 1, 20, 0), DatabaseError);
    exec("DROP TRIGGER refuse_figures");

    open();
    EXPECT_EQ(menuTexts(find<QComboBox>("popProjects")), QStringList({"1 - Box (price out of date)"}));
    const QString stale =
        " was not worked out when project 1 was last priced, and the values it "
        "is worked out from have changed since: save project 1 to price it anew.";
    rec->messages.clear();
    add("Box", "3");
    EXPECT_EQ(rec->messages, QStringList("Could not add project to receipt: the final price of project 1" + stale));
    EXPECT_EQ(items()->rowCount(), 0);

    const QString invoice = db.file("Invoice.pdf");
    rec->messages.clear();
    ExportManager().ExportInvoicePDF(box, invoice);
    EXPECT_EQ(rec->messages,
              QStringList("PDF invoice export failed: " + QDir::toNativeSeparators(invoice) +
                          ": the calculated cost of project 1" + stale));
    EXPECT_FALSE(QFile::exists(invoice));

    QuorrelDB::UpdateProject(box, "Box", "", 1, 20, 0);
    reopen();
    EXPECT_EQ(menuTexts(find<QComboBox>("popProjects")), QStringList({"1 - Box ($32.50)"}));
    rec->messages.clear();
    add("Box", "3");
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    EXPECT_EQ(row(0), QStringList({"1", "Box", "32.5", "3", "97.5"}));
}
