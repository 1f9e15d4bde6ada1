// The invoice workbook: the project's fields under "Field" and "Value", then its material lines and
// its tool lines, each section two rows below the one before.
#include "tests/export/ExportTestSupport.h"
#include "tests/export/XlsxReader.h"

namespace {

const QString kBordered = QStringLiteral("thin FF8C8C8C");

}  // namespace

class XlsxInvoiceTest : public ExportTest {};

// Figures as numeric cells with the values the database holds, texts as text (a SKU of digits too,
// a description with its line end), lines in byte order of their names. "Final Price" is bold and
// bordered, the fields above it bordered only, the section captions bold only.
TEST_F(XlsxInvoiceTest, FieldsAndLines) {
    QuorrelDB::AddMaterial("Walnut", "W-1", "board", 1234.5, 10, 1);
    QuorrelDB::AddMaterial("ash", "007", "m", 0.5, 10, 1);
    QuorrelDB::AddTool("Lathe", 1200, 400);
    QuorrelDB::AddProject("Walnut stool", "Three legs,\noiled", 2.5, 30, 25);
    QuorrelDB::AddProjectMaterial(1, 2, 3);
    QuorrelDB::AddProjectMaterial(1, 1, 1.5);
    QuorrelDB::AddProjectTool(1, 1, 2);
    const double cost = queryDouble("SELECT calculated_cost FROM projects");
    const double price = queryDouble("SELECT final_price FROM projects");
    ASSERT_EQ(cost, 1851.75 + 1.5 + 6 + 75);

    exporter.ExportInvoiceXLSX(1, doc("Invoice.xlsx"));
    ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();

    const openpyxl::Sheet sheet = openpyxl::read(doc("Invoice.xlsx"));
    EXPECT_EQ(sheet.values(5), QJsonArray{"Invoice"});
    EXPECT_EQ(sheet.table(7),
              (QList<QJsonArray>{{"Field", "Value"},
                                 {"Project", "Walnut stool"},
                                 {"Description", "Three legs,\noiled"},
                                 {"Labor Hours", 2.5},
                                 {"Hourly Rate", 30},
                                 {"Calculated Cost", cost},
                                 {"Final Price", price},
                                 {},
                                 {},
                                 {"Materials"},
                                 {"Material", "SKU", "Unit", "Quantity", "Unit Cost", "Line Cost"},
                                 {"Walnut", "W-1", "board", 1.5, 1234.5, 1851.75},
                                 {"ash", "007", "m", 3, 0.5, 1.5},
                                 {},
                                 {},
                                 {"Tools"},
                                 {"Tool", "Hours", "Rate", "Line Cost"},
                                 {"Lathe", 2, 3, 6}}));
    const auto style = [&](int row, int column) {
        const openpyxl::Cell* cell = sheet.cell(row, column);
        return cell ? std::pair(cell->bold, cell->border) : std::pair(false, QString("no cell"));
    };
    const std::pair<bool, QString> bold(true, kBordered), plain(false, kBordered), caption(true, "");
    for (int column : {1, 2}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(style(7, column), bold);
        for (int row = 8; row <= 12; ++row) EXPECT_EQ(style(row, column), plain) << row;
        EXPECT_EQ(style(13, column), bold);
    }
    EXPECT_EQ(style(16, 1), caption);
    EXPECT_EQ(style(22, 1), caption);
    for (int column = 1; column <= 6; ++column) {
        EXPECT_EQ(style(17, column), bold) << column;
        EXPECT_EQ(style(18, column), plain) << column;
    }
    EXPECT_EQ(style(24, 4), plain);
    EXPECT_EQ(sheet.widths, (QMap<QString, double>{{"A", 24 + 182.0 / 256}, {"B", 40 + 182.0 / 256}}));
}

// Without lines each section is its caption and headings, still two rows apart.
TEST_F(XlsxInvoiceTest, AProjectWithoutLines) {
    QuorrelDB::AddProject("Bare", "", 0, 0, 0);
    exporter.ExportInvoiceXLSX(1, doc("Invoice.xlsx"));
    ASSERT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
    EXPECT_EQ(openpyxl::read(doc("Invoice.xlsx")).table(15),
              (QList<QJsonArray>{{},
                                 {"Materials"},
                                 {"Material", "SKU", "Unit", "Quantity", "Unit Cost", "Line Cost"},
                                 {},
                                 {},
                                 {"Tools"},
                                 {"Tool", "Hours", "Rate", "Line Cost"}}));
}

// A project that is not there writes nothing and says nothing; a failure once the workbook is being
// built shows its message. Either way an old file stays and nothing is left beside it.
TEST_F(XlsxInvoiceTest, NothingWrittenWithoutTheProjectOrAfterAFailure) {
    QuorrelDB::AddProject("Stool", "", 1, 10, 0);
    const QString destination = doc("Invoice.xlsx");
    writeOldFile(destination);
    const FileState before = FileState::of(destination);

    exporter.ExportInvoiceXLSX(0, destination);
    exporter.ExportInvoiceXLSX(999, destination);
    EXPECT_TRUE(rec->messages.isEmpty());

    QuorrelDB::Connection().exec("DROP TABLE project_tools");  // the last of the three queries fails
    exporter.ExportInvoiceXLSX(1, destination);
    ASSERT_EQ(rec->messages.size(), 1);
    EXPECT_EQ(rec->messages[0],
              "XLSX invoice export failed: " + destination + ": no such table: project_tools");

    EXPECT_EQ(FileState::of(destination), before);
    EXPECT_EQ(folderEntries(docs.path()), QStringList{"Invoice.xlsx"});
}
