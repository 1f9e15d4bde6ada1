// Every window opens over a database in which another program has put figures that are no finite
// number (SQLite keeps 1e999 as infinity), texts and blobs, or figures whose costs overflow, and the
// menus that show such a figure as an amount say so. The other program writes them before the file is
// opened, as the user meets them: opening the file works out every project's figures afresh.
#include "tests/windows/main/MainWindowFixture.h"

#include "platform/widgets/CustomButton.h"
#include "windows/materials/MaterialEntryWindow.h"
#include "windows/project/ProjectEntryWindow.h"
#include "windows/receipt/ReceiptWindow.h"
#include "windows/tools/ToolEntryWindow.h"

#include <SQLiteCpp/Database.h>

#include <QComboBox>
#include <QTest>

#include <functional>

namespace {

// Every number column of every record, set by another program, through a connection of its own, to
// the value as it writes it.
void writeFiguresThatAreNoNumber(const QString& path, const char* value) {
    const QString v = QString::fromLatin1(value);
    const QString statements[] = {
        "UPDATE materials SET cost_per_unit = %1, current_stock = %1, low_stock_alert = %1",
        "UPDATE tools SET purchase_cost = %1",
        "UPDATE projects SET labor_hours = %1, hourly_labor_rate = %1, markup_percentage = %1, "
        "calculated_cost = %1, final_price = %1",
        "UPDATE project_materials SET quantity_used = %1",
        "UPDATE project_tools SET hours_used = %1",
    };
    SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
    for (const QString& sql : statements) other.exec(sql.arg(v).toStdString());
}

QString firstItem(QWidget* window, const char* picker) {
    const auto* pop = window->findChild<QComboBox*>(QLatin1String(picker));
    return pop != nullptr && pop->count() > 0 ? pop->itemText(0) : QString();
}

}  // namespace

TEST_F(MainWindowTest, EveryWindowOpensOverFiguresThatAreNoNumber) {
    // What the menus show in place of an amount: a rate that is not finite says so, one worked out of a
    // text is no number; a price that opening could not work out is no number, whatever stopped it.
    struct Case {
        const char* value;  // as another program writes it
        const char* rate;   // the tool's item, nullptr where it is an amount
        const char* price;  // the project's item
        bool whileOpen;     // written while the program has the file open, not before
    };
    const Case cases[] = {
        {"1e999", "1 - Lathe (rate not a finite number)", "1 - Birdhouse (price not a number)", false},
        {"-1e999", "1 - Lathe (rate not a finite number)", "1 - Birdhouse (price not a number)", false},
        {"'12,5'", "1 - Lathe (rate not a number)", "1 - Birdhouse (price not a number)", false},
        {"x'3132'", "1 - Lathe (rate not a number)", "1 - Birdhouse (price not a number)", false},
        // Finite figures whose costs overflow: the rate is an amount, the price cannot be worked out.
        {"1e200", nullptr, "1 - Birdhouse (price not a number)", false},
        // Written while the file is open, a price stays as the other program wrote it until the project
        // is priced anew.
        {"1e999", "1 - Lathe (rate not a finite number)", "1 - Birdhouse (price not a finite number)", true},
        {"'12,5'", "1 - Lathe (rate not a number)", "1 - Birdhouse (price not a number)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) +
                     (c.whileOpen ? ", written while open" : ", written before opening"));
        TestDatabase db;
        QuorrelDB::AddMaterial("Birch ply", "BP-1", "sheet", 3.5, 10, 2);
        QuorrelDB::AddTool("Lathe", 100, 4);
        QuorrelDB::AddProject("Birdhouse", "Pine", 2, 20, 50);
        QuorrelDB::AddProjectMaterial(1, 1, 2);
        QuorrelDB::AddProjectTool(1, 1, 1);
        if (!c.whileOpen) unloadDatabaseForTests();
        writeFiguresThatAreNoNumber(db.path(), c.value);
        if (!c.whileOpen) {
            QuorrelDB::OpenDatabase(db.path());
            ASSERT_TRUE(QuorrelDB::DatabaseLoaded()) << rec->messages.join('\n').toStdString();
        }

        openMain();
        activate();
        struct Opened {
            const char* button;
            std::function<QWidget*()> window;
        };
        const Opened windows[] = {
            {"btnMaterials", [] { return MaterialEntryWindow::existingInstance(); }},
            {"btnTools", [] { return ToolEntryWindow::existingInstance(); }},
            {"btnProjects", [] { return ProjectEntryWindow::existingInstance(); }},
            {"btnReceipt", [] { return ReceiptWindow::existingInstance(); }},
        };
        for (const Opened& w : windows) {
            SCOPED_TRACE(w.button);
            QTest::mouseClick(child<CustomButton>(w.button), Qt::LeftButton);
            ASSERT_NE(w.window(), nullptr);
            EXPECT_TRUE(w.window()->isVisible());
        }
        EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join('\n').toStdString();
        if (c.rate != nullptr) {
            EXPECT_EQ(firstItem(ProjectEntryWindow::existingInstance(), "popTools"), c.rate);
        }
        EXPECT_EQ(firstItem(ReceiptWindow::existingInstance(), "popProjects"), c.price);

        closeEveryWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
