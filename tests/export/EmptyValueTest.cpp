// An empty value (NULL), which only a table of an older schema can hold, in every format of the
// invoice: it counts as none in the costing; a PDF or Word document shows it as $0.00 where it shows
// an amount of money and blank everywhere else, and a workbook writes it as 0 (the README says so).
#include "tests/export/DocxReader.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/export/XlsxReader.h"

#include <SQLiteCpp/Database.h>

#include <QJsonArray>
#include <QJsonObject>

namespace {

// A workshop written before the number columns were NOT NULL, with an empty value in each of them
// that an invoice shows or works out a line from.
void writeOlderWorkshop(const QString& path) {
    SQLite::Database older(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    older.exec(
        "CREATE TABLE materials (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, sku TEXT UNIQUE, "
        "unit_type TEXT NOT NULL, cost_per_unit REAL DEFAULT 0.0, current_stock REAL DEFAULT 0.0, "
        "low_stock_alert REAL DEFAULT 0.0);"
        "CREATE TABLE tools (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, purchase_cost REAL "
        "DEFAULT 0.0, lifespan_hours INTEGER DEFAULT 1, hourly_depreciation REAL GENERATED ALWAYS AS "
        "(purchase_cost / lifespan_hours) STORED);"
        "CREATE TABLE projects (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, description TEXT, "
        "labor_hours REAL DEFAULT 0.0, hourly_labor_rate REAL DEFAULT 0.0, markup_percentage REAL DEFAULT "
        "0.0, calculated_cost REAL DEFAULT 0.0, final_price REAL DEFAULT 0.0);"
        "CREATE TABLE project_materials (project_id INTEGER, material_id INTEGER, quantity_used REAL DEFAULT "
        "0.0, PRIMARY KEY (project_id, material_id));"
        "CREATE TABLE project_tools (project_id INTEGER, tool_id INTEGER, hours_used REAL DEFAULT 0.0, "
        "PRIMARY KEY (project_id, tool_id));"
        "INSERT INTO materials (name, sku, unit_type, cost_per_unit, current_stock, low_stock_alert) VALUES "
        "('Ash', 'A-1', 'board', 2, 5, 1), ('Birch', 'B-1', 'board', 4, 5, 1), "
        "('Oak', 'O-1', 'board', NULL, 5, 1);"
        "INSERT INTO tools (name, purchase_cost, lifespan_hours) VALUES ('Lathe', 1200, 400), "
        "('Saw', NULL, 100);"
        "INSERT INTO projects (name, description, labor_hours, hourly_labor_rate, markup_percentage) VALUES "
        "('Stool', NULL, NULL, 30, 50);"
        "INSERT INTO project_materials VALUES (1, 1, 3), (1, 2, NULL), (1, 3, 2);"
        "INSERT INTO project_tools VALUES (1, 1, 2), (1, 2, 5);");
}

}  // namespace

class EmptyValueTest : public ExportTest {};

// Oak's cost per unit, Birch's quantity, the Saw's purchase cost (so its rate) and the labour hours are
// empty. The lines made of them add nothing: the project costs 3 × $2.00 + 2 × $3.00 = $12.00 and sells
// for $18.00. The invoice shows each empty amount of money as $0.00 and each other empty value blank.
TEST_F(EmptyValueTest, AnEmptyValueIsNoneInEveryFormatOfTheInvoice) {
    const QString path = db->file("older.sqlite");
    writeOlderWorkshop(path);
    QuorrelDB::OpenDatabase(path);
    ASSERT_TRUE(QuorrelDB::DatabaseLoaded()) << rec->messages.join('\n').toStdString();

    exporter.ExportInvoicePDF(1, doc("Invoice.pdf"));
    exporter.ExportInvoiceDOCX(1, doc("Invoice.docx"));
    exporter.ExportInvoiceXLSX(1, doc("Invoice.xlsx"));
    ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();

    QStringList pdf = poppler::pageTexts(doc("Invoice.pdf"))[0].split('\n', Qt::SkipEmptyParts);
    for (QString& line : pdf) line = line.simplified();
    pdf = pdf.mid(pdf.indexOf("Project: Stool"));
    EXPECT_EQ(pdf, (QStringList{"Project: Stool", "Description:", "Labor Hours:", "Hourly Rate: 30.0",
                                "Calculated Cost: $12.00", "Final Price: $18.00", "Materials",
                                "Material SKU Unit Quantity Unit Cost Line Cost",
                                "Ash A-1 board 3.0 $2.00 $6.00", "Birch B-1 board $4.00 $0.00",
                                "Oak O-1 board 2.0 $0.00 $0.00", "Tools", "Tool Hours Rate Line Cost",
                                "Lathe 2.0 $3.00 $6.00", "Saw 5.0 $0.00 $0.00", "Final Price $18.00"}));

    const QJsonArray body = readDocx(doc("Invoice.docx")).value("body").toArray();
    const QString fields = body.at(1).toObject().value("paragraph").toString();
    EXPECT_TRUE(
        fields.endsWith("Invoice\nProject: Stool\nDescription: \nLabor Hours: \nHourly Rate: 30.0\n"
                        "Calculated Cost: $12.00\nFinal Price: $18.00"))
        << fields.toStdString();
    EXPECT_EQ(tableRows(body, 2), (QList<QStringList>{{"Ash", "A-1", "board", "3.0", "$2.00", "$6.00"},
                                                      {"Birch", "B-1", "board", "", "$4.00", "$0.00"},
                                                      {"Oak", "O-1", "board", "2.0", "$0.00", "$0.00"}}));
    EXPECT_EQ(tableRows(body, 4),
              (QList<QStringList>{{"Lathe", "2.0", "$3.00", "$6.00"}, {"Saw", "5.0", "$0.00", "$0.00"}}));

    const openpyxl::Sheet sheet = openpyxl::read(doc("Invoice.xlsx"));
    EXPECT_EQ(sheet.table(8).mid(0, 6), (QList<QJsonArray>{{"Project", "Stool"},
                                                           {"Description", QJsonValue()},
                                                           {"Labor Hours", 0},
                                                           {"Hourly Rate", 30},
                                                           {"Calculated Cost", 12},
                                                           {"Final Price", 18}}));
    EXPECT_EQ(sheet.table(18).mid(0, 3), (QList<QJsonArray>{{"Ash", "A-1", "board", 3, 2, 6},
                                                            {"Birch", "B-1", "board", 0, 4, 0},
                                                            {"Oak", "O-1", "board", 2, 0, 0}}));
    EXPECT_EQ(sheet.table(25), (QList<QJsonArray>{{"Lathe", 2, 3, 6}, {"Saw", 5, 0, 0}}));
}
