// The dashboard's two states, its refresh triggers and how a failing refresh is reported.
#include "tests/windows/main/MainWindowFixture.h"

#include "platform/widgets/CustomButton.h"
#include "platform/widgets/ListBox.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTest>

namespace {

// These are the buttons that are off without a database and on with one; expectButtonsEnabled goes
// through the whole list.
const char* const kButtons[] = {"btnReceipt",   "btnMaterials", "btnTools",   "btnProjects",
                                "btnInventory", "btnLowStock",  "btnInvoice", "btnRefresh"};

// Both heading lists are compared in the empty state and again after the lists are filled, so a
// refresh that loses or reorders columns fails the tests.
const QStringList kProjectHeadings = {"ID",       "Project", "Labor Hrs",  "Labor Rate",
                                      "Markup %", "Cost",    "Final Price"};
const QStringList kMaterialHeadings = {"ID", "Material", "SKU", "Unit", "Cost", "Stock", "Low Alert"};

QStringList headings(const ListBox* list) {
    QStringList texts;
    for (int c = 0; c < list->columnCount(); ++c) texts << list->heading(c);
    return texts;
}

}  // namespace

class DashboardTest : public MainWindowTest {
protected:
    QString label(const char* name) const { return child<QLabel>(name)->text(); }

    // The order is materials, tools, projects, low stock; the expected lists in the tests must
    // follow it.
    QStringList metricTexts() const {
        return {label("lblMaterialsMetric"), label("lblToolsMetric"), label("lblProjectsMetric"),
                label("lblLowStockMetric")};
    }

    // Streaming the name into the expectation tells which button failed, since all of them share
    // one line.
    void expectButtonsEnabled(bool enabled) const {
        for (const char* name : kButtons) EXPECT_EQ(child<CustomButton>(name)->isEnabled(), enabled) << name;
    }

    // Stock at the alert level, 0 and 0, below a zero alert, above the alert, and an empty alert level.
    static void addLowStockFixture() {
        QuorrelDB::AddMaterial("Walnut board", "W-1", "board", 12.5, 5, 5);
        QuorrelDB::AddMaterial("Beeswax", "B-1", "kg", 8, 0, 0);
        QuorrelDB::AddMaterial("Linen thread", "L-1", "spool", 3, -2, 0);
        QuorrelDB::AddMaterial("Oak board", "O-1", "board", 9, 10, 2);
        // Raw SQL is used here to store a real NULL as the alert level, which is a different case
        // from the zero levels above.
        exec(
            "INSERT INTO materials (name, sku, unit_type, current_stock, low_stock_alert) VALUES ('Cedar', "
            "'C-1', "
            "'board', 1, NULL)");
        QuorrelDB::AddTool("Lathe", 1200, 400);
        QuorrelDB::AddTool("Chisel set", 90, 300);
        // The projects go in out of alphabetical order, so the row checks can tell sorting by name
        // from insertion order.
        QuorrelDB::AddProject("Candle", "", 1, 20, 50);
        QuorrelDB::AddProject("Apron", "", 2, 20, 50);
        QuorrelDB::AddProject("Birdhouse", "", 3, 20, 50);
    }
};

TEST_F(DashboardTest, WithoutDatabaseShowsEmptyStateWithHeadingsAndDisabledCommands) {
    openMain();

    EXPECT_EQ(win->windowTitle(), "Tesmor Quorrel - No database loaded");
    EXPECT_EQ(metricTexts(), QStringList({"Materials: 0", "Tools: 0", "Projects: 0", "Low Stock: 0"}));
    EXPECT_EQ(child<ListBox>("lstProjects")->rowCount(), 0);
    EXPECT_EQ(child<ListBox>("lstMaterials")->rowCount(), 0);
    EXPECT_EQ(headings(child<ListBox>("lstProjects")), kProjectHeadings);
    EXPECT_EQ(headings(child<ListBox>("lstMaterials")), kMaterialHeadings);
    expectButtonsEnabled(false);
    // The format boxes do not depend on a database: they stay usable and start unticked.
    for (const char* box : {"chkXLSX", "chkDOCX", "chkPDF"}) {
        EXPECT_TRUE(child<QCheckBox>(box)->isEnabled()) << box;
        EXPECT_FALSE(child<QCheckBox>(box)->isChecked()) << box;
    }
    EXPECT_TRUE(menuItem("FileNew")->isEnabled());
    EXPECT_TRUE(menuItem("FileLoad")->isEnabled());
    EXPECT_FALSE(menuItem("FileBusinessInfo")->isEnabled());
    EXPECT_FALSE(menuItem("FileReceipt")->isEnabled());
    EXPECT_TRUE(rec->messages.isEmpty());
}

TEST_F(DashboardTest, WithDatabaseShowsCountsListsAndTitle) {
    TestDatabase db;
    addLowStockFixture();
    openMain();

    // Low stock: at the level (5/5), 0/0 and below a zero alert count; above the level and NULL do not.
    EXPECT_EQ(metricTexts(), QStringList({"Materials: 5", "Tools: 2", "Projects: 3", "Low Stock: 3"}));
    EXPECT_EQ(win->windowTitle(),
              "Tesmor Quorrel - " + QDir::toNativeSeparators(QFileInfo(db.path()).absoluteFilePath()));
    expectButtonsEnabled(true);
    EXPECT_TRUE(menuItem("FileBusinessInfo")->isEnabled());
    EXPECT_TRUE(menuItem("FileReceipt")->isEnabled());

    auto* projects = child<ListBox>("lstProjects");
    ASSERT_EQ(projects->rowCount(), 3);
    EXPECT_EQ(projects->cellText(0, 1), "Apron");
    EXPECT_EQ(projects->cellText(2, 1), "Candle");
    EXPECT_EQ(projects->cellText(0, 2), "2.0");  // plain stored value, no formatting
    auto* materials = child<ListBox>("lstMaterials");
    ASSERT_EQ(materials->rowCount(), 5);
    EXPECT_EQ(materials->cellText(0, 1), "Beeswax");
    // Sorted by name the rows are Beeswax, Cedar, Linen thread, Oak board, Walnut board, so row 1
    // is Cedar, and column 6 is "Low Alert". NULL has to appear as empty text, not as 0.
    EXPECT_EQ(materials->cellText(1, 6), "");  // Cedar's empty alert level
    EXPECT_EQ(headings(projects), kProjectHeadings);
    EXPECT_EQ(headings(materials), kMaterialHeadings);
    EXPECT_TRUE(rec->messages.isEmpty());
}

TEST_F(DashboardTest, ActivationAndRefreshReadTheDatabaseAgain) {
    TestDatabase db;
    openMain();
    auto* materials = child<ListBox>("lstMaterials");
    QuorrelDB::AddMaterial("Resin", "R-1", "l", 20, 1, 2);
    // A write to the database alone does not touch the dashboard; the old count stands until an
    // activation or Refresh.
    EXPECT_EQ(label("lblMaterialsMetric"), "Materials: 0");

    activate();
    EXPECT_EQ(label("lblMaterialsMetric"), "Materials: 1");
    EXPECT_EQ(label("lblLowStockMetric"), "Low Stock: 1");
    // The selection serves as a probe: refilling the list clears it, so -1 afterwards shows that
    // the activation really reloaded the rows.
    materials->setSelectedRowIndex(0);
    activate();
    EXPECT_EQ(materials->selectedRowIndex(), -1);

    // Counts are plain digits, never grouped.
    exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1233) INSERT INTO "
        "materials "
        "(name, sku, unit_type) SELECT 'm' || i, 's' || i, 'ea' FROM n");
    QTest::mouseClick(child<CustomButton>("btnRefresh"), Qt::LeftButton);
    EXPECT_EQ(label("lblMaterialsMetric"), "Materials: 1234");
    EXPECT_EQ(materials->rowCount(), 1234);
    EXPECT_EQ(headings(materials), kMaterialHeadings);
}

TEST_F(DashboardTest, FailingActivationRefreshIsReportedOnceUntilARefreshSucceeds) {
    TestDatabase db;
    openMain();
    exec("DROP TABLE tools");

    // Two failing activations in a row must leave one message, because the second failure is not
    // reported again.
    activate();
    activate();
    ASSERT_EQ(rec->messages.size(), 1);
    EXPECT_EQ(rec->messages[0], "Could not refresh the dashboard: " + QDir::toNativeSeparators(db.path()) +
                                    ": no such table: tools");

    // Pressing Refresh is the user's own request: it always answers.
    QTest::mouseClick(child<CustomButton>("btnRefresh"), Qt::LeftButton);
    EXPECT_EQ(rec->messages.size(), 2);
    // The failure reported by the button does not make activations report again; only a successful
    // refresh does that.
    activate();
    EXPECT_EQ(rec->messages.size(), 2);

    // A bare table is enough for the count to succeed. That success ends the silence, so dropping
    // the table again brings the third message.
    exec("CREATE TABLE tools (id INTEGER PRIMARY KEY, name TEXT)");
    activate();
    EXPECT_EQ(label("lblToolsMetric"), "Tools: 0");
    exec("DROP TABLE tools");
    activate();
    EXPECT_EQ(rec->messages.size(), 3);
}

namespace {

// Behaves like a real modal message box: it takes the activation while it is open and gives it back
// to the main window when it closes, with the event loop running in between.
class ModalBoxPrompts : public PromptsRecorder {
public:
    // The text is recorded before the depth check, so a nested report is counted in messages even
    // when no box is opened for it.
    void showMessage(const QString& text) override {
        messages << text;
        // Closing a box activates the main window, which may refresh, fail and call this again
        // before the first call has returned. Three nested boxes are allowed; the fourth call sets
        // the flag and returns, so a faulty build ends in a failed test instead of endless
        // recursion.
        if (depth_ >= 3) {
            runaway = true;  // a report raised by closing the previous report's box
            return;
        }
        ++depth_;
        QWidget box;
        box.show();
        box.activateWindow();
        QCoreApplication::processEvents();
        box.close();
        QCoreApplication::processEvents();
        if (QWidget* main = winMain::existingInstance()) main->activateWindow();
        QCoreApplication::processEvents();
        --depth_;
    }
    bool runaway = false;

private:
    int depth_ = 0;
};

class ActivationCounter : public QObject {
public:
    // Returning false lets the event go on to the window, so counting does not suppress the
    // refresh under test.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) ++count;
        return false;
    }
    int count = 0;
};

}  // namespace

TEST_F(DashboardTest, ClosingTheFailureMessageDoesNotReportAgain) {
    TestDatabase db;
    openMain();
    // Events left over from opening are handled while the table still exists, so they cannot add a
    // failure of their own.
    QCoreApplication::processEvents();
    exec("DROP TABLE projects");
    auto owned = std::make_unique<ModalBoxPrompts>();
    // The raw pointer stays usable only while the recorder is installed, so the checks on it come
    // before the previous prompts are put back.
    ModalBoxPrompts* box = owned.get();
    std::unique_ptr<Prompts> previous = prompts::install(std::move(owned));
    ActivationCounter counter;
    win->installEventFilter(&counter);

    activate();

    win->removeEventFilter(&counter);
    // One activation comes from the call above and at least one more from closing the box. Without
    // the second, a single message would prove nothing.
    EXPECT_GE(counter.count, 2) << "the box never gave the activation back";
    EXPECT_EQ(box->messages.size(), 1);
    EXPECT_FALSE(box->runaway);
    prompts::install(std::move(previous));
}

TEST_F(DashboardTest, HeaderCellsArePaintedGrey) {
    openMain();
    auto* list = child<ListBox>("lstProjects");
    QHeaderView* header = list->horizontalHeader();
    const QImage image = header->grab().toImage();
    const int last = list->columnCount() - 1;
    for (int column : {0, last}) {
        // The sample point lies 4 pixels inside the section's right edge. The grabbed image may
        // have more pixels than the header has units, so x is scaled: at double resolution, 96
        // becomes 192.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) - 4;
        EXPECT_EQ(image.pixelColor(x * image.width() / header->width(), 3), QColor(210, 210, 210)) << column;
    }
}
