// Every window opens over a database in which another program has put figures that are no finite
// number (SQLite keeps 1e999 as infinity), and the menus that show such a figure as an amount say so.
#include "tests/windows/main/MainWindowFixture.h"

#include "platform/widgets/CustomButton.h"
#include "windows/materials/MaterialEntryWindow.h"
#include "windows/project/ProjectEntryWindow.h"
#include "windows/receipt/ReceiptWindow.h"
#include "windows/tools/ToolEntryWindow.h"

#include <QComboBox>
#include <QTest>

#include <functional>

namespace {

// Every number column of every record, set by another program to infinity or its negative.
void writeFiguresThatAreNoNumber(const char* value) {
    const QString v = QString::fromLatin1(value);
    const QString statements[] = {
        "UPDATE materials SET cost_per_unit = %1, current_stock = %1, low_stock_alert = %1",
        "UPDATE tools SET purchase_cost = %1",
        "UPDATE projects SET labor_hours = %1, hourly_labor_rate = %1, markup_percentage = %1, "
        "calculated_cost = %1, final_price = %1",
        "UPDATE project_materials SET quantity_used = %1",
        "UPDATE project_tools SET hours_used = %1",
    };
    for (const QString& sql : statements) QuorrelDB::Connection().exec(sql.arg(v).toStdString());
}

QString firstItem(QWidget* window, const char* picker) {
    const auto* pop = window->findChild<QComboBox*>(QLatin1String(picker));
    return pop != nullptr && pop->count() > 0 ? pop->itemText(0) : QString();
}

}  // namespace

TEST_F(MainWindowTest, EveryWindowOpensOverFiguresThatAreNoNumber) {
    struct Case {
        const char* value;   // as another program writes it
        const char* notice;  // what the menus show in place of an amount
    };
    for (const Case& c : {Case{"1e999", "not a finite number"}, Case{"-1e999", "not a finite number"},
                          Case{"'12,5'", "not a number"}}) {
        const char* value = c.value;
        SCOPED_TRACE(value);
        TestDatabase db;
        QuorrelDB::AddMaterial("Birch ply", "BP-1", "sheet", 3.5, 10, 2);
        QuorrelDB::AddTool("Lathe", 100, 4);
        QuorrelDB::AddProject("Birdhouse", "Pine", 2, 20, 50);
        QuorrelDB::AddProjectMaterial(1, 1, 2);
        QuorrelDB::AddProjectTool(1, 1, 1);
        writeFiguresThatAreNoNumber(value);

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
        EXPECT_EQ(firstItem(ProjectEntryWindow::existingInstance(), "popTools"),
                  QStringLiteral("1 - Lathe (rate %1)").arg(c.notice));
        EXPECT_EQ(firstItem(ReceiptWindow::existingInstance(), "popProjects"),
                  QStringLiteral("1 - Birdhouse (price %1)").arg(c.notice));

        closeEveryWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
