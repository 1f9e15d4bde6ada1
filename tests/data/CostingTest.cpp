// The costing of inputs that another program wrote: a text in a number column is never read as the
// number at its start, and neither it nor a figure that is not finite is costed at all. The project
// is stored at cost and price 0, the file opens, and the store tells that 0 from a true one.
#include "data/DataErrors.h"
#include "data/QuorrelDBTesting.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/PromptsRecorder.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using QuorrelDB::ProjectFigure;

// What the store says of a project's two stored figures.
struct Costed {
    double cost, price;
    bool costWorkedOut, priceWorkedOut;
    bool operator==(const Costed&) const = default;
};

void PrintTo(const Costed& c, std::ostream* os) {
    *os << "{" << c.cost << ", " << c.price << ", " << c.costWorkedOut << ", " << c.priceWorkedOut << "}";
}

Costed costed(std::int64_t projectId) {
    SQLite::Statement q(QuorrelDB::Connection(),
                        "SELECT calculated_cost, final_price FROM projects WHERE id = ?");
    q.bind(1, static_cast<int64_t>(projectId));
    EXPECT_TRUE(q.executeStep());
    return {q.getColumn(0).getDouble(), q.getColumn(1).getDouble(),
            QuorrelDB::testing::ProjectFigureWorkedOut(projectId, ProjectFigure::CalculatedCost),
            QuorrelDB::testing::ProjectFigureWorkedOut(projectId, ProjectFigure::FinalPrice)};
}

// Box (project 1): 3 of Oak at 2, 2 hours of Saw at 3 an hour, 1 labour hour at 30 and a markup of 25,
// so cost 42 and price 52.5. Stool (project 2) uses neither and costs 10.
void seed() {
    QuorrelDB::AddMaterial("Oak", "", "board", 2, 10, 1);
    QuorrelDB::AddTool("Saw", 300, 100);
    QuorrelDB::AddProject("Box", "", 1, 30, 25);
    QuorrelDB::AddProjectMaterial(1, 1, 3);
    QuorrelDB::AddProjectTool(1, 1, 2);
    QuorrelDB::AddProject("Stool", "", 1, 10, 0);
}

// Closes the database and opens it again, as the user opens a file another program has written to.
void reopen(const TestDatabase& db) {
    unloadDatabaseForTests();
    PromptsRecorder::Installed rec;
    QuorrelDB::OpenDatabase(db.path());
    ASSERT_TRUE(QuorrelDB::DatabaseLoaded()) << rec->messages.join('\n').toStdString();
    EXPECT_TRUE(rec->messages.isEmpty());
}

const Costed kCostUnknown = {0, 0, false, false};
const Costed kPriceUnknown = {0, 0, true, false};

}  // namespace

// What a refusal says after the name of project 1's final price: the value that stopped its costing,
// or "" when the price was worked out.
std::string priceRefusal() {
    return QuorrelDB::UnworkedFigureRefusal(1, ProjectFigure::FinalPrice).value_or("");
}

// Every input of the costing that holds no number or is not finite leaves the project's figures
// unknown from that input on, and is named by field, record and stored value wherever one of them is
// refused; a text that reads as a number is one, as the column keeps it.
TEST(Costing, InputsThatAreNoNumberOrNotFiniteAreNeverCostedAndAreNamed) {
    struct Case {
        const char* change;  // as another program could write it; SQLite keeps 1e999 as an infinity
        Costed box;
        const char* stop;  // what stopped the costing, as a refusal names it
    };
    const Case cases[] = {
        {"", {42, 52.5, true, true}, ""},
        {"UPDATE materials SET cost_per_unit = '12.5'", {73.5, 91.875, true, true}, ""},  // stored as 12.5
        // The engine would cost 12 ...
        {"UPDATE materials SET cost_per_unit = '12,5'", kCostUnknown,
         "the cost per unit of material 1 is not a number (\"12,5\")."},
        // ... and 0.
        {"UPDATE materials SET cost_per_unit = 'abc'", kCostUnknown,
         "the cost per unit of material 1 is not a number (\"abc\")."},
        {"UPDATE materials SET cost_per_unit = x'3132'", kCostUnknown,
         "the cost per unit of material 1 is not a number (2 bytes of binary data)."},
        {"UPDATE materials SET cost_per_unit = 1e999", kCostUnknown,
         "the cost per unit of material 1 is not a finite number (inf)."},
        {"UPDATE project_materials SET quantity_used = 'two'", kCostUnknown,
         "the quantity of material 1 in project 1 is not a number (\"two\")."},
        // Infinity times 0 is no number, which the engine's sum would skip as NULL.
        {"UPDATE project_materials SET quantity_used = 0; UPDATE materials SET cost_per_unit = -1e999",
         kCostUnknown, "the cost per unit of material 1 is not a finite number (-inf)."},
        {"UPDATE project_tools SET hours_used = '2 h'", kCostUnknown,
         "the number of hours of tool 1 in project 1 is not a number (\"2 h\")."},
        // A rate of 3 per hour otherwise.
        {"UPDATE tools SET purchase_cost = '300,5'", kCostUnknown,
         "the purchase cost of tool 1 is not a number (\"300,5\")."},
        {"UPDATE tools SET lifespan_hours = 'ten'", kCostUnknown,
         "the lifespan in hours of tool 1 is not a number (\"ten\")."},
        // A rate of 0 otherwise.
        {"UPDATE tools SET lifespan_hours = 1e999", kCostUnknown,
         "the lifespan in hours of tool 1 is not a finite number (inf)."},
        {"UPDATE projects SET labor_hours = 'one' WHERE id = 1", kCostUnknown,
         "the number of labor hours of project 1 is not a number (\"one\")."},
        {"UPDATE projects SET hourly_labor_rate = 1e999 WHERE id = 1", kCostUnknown,
         "the hourly rate of project 1 is not a finite number (inf)."},
        {"UPDATE projects SET labor_hours = 2, hourly_labor_rate = 1e308 WHERE id = 1", kCostUnknown,
         "the labor cost of project 1 is not a finite number (inf)."},
        {"UPDATE projects SET markup_percentage = '25%' WHERE id = 1", kPriceUnknown,
         "the markup percentage of project 1 is not a number (\"25%\")."},
        {"UPDATE projects SET markup_percentage = 1e999 WHERE id = 1", kPriceUnknown,
         "the markup percentage of project 1 is not a finite number (inf)."},
        // The first value met stops the costing: the lines before the project's own figures.
        {"UPDATE projects SET labor_hours = 'one' WHERE id = 1; UPDATE tools SET purchase_cost = 'n/a'",
         kCostUnknown, "the purchase cost of tool 1 is not a number (\"n/a\")."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        TestDatabase db;
        seed();
        if (*c.change != '\0') QuorrelDB::Connection().exec(c.change);
        reopen(db);
        EXPECT_EQ(costed(1), c.box);
        EXPECT_EQ(priceRefusal(), *c.stop == '\0' ? "" : std::string("cannot be worked out: ") + c.stop);
        EXPECT_EQ(costed(2), (Costed{10, 10, true, true}));
    }
}

// Lines whose costs lie beyond the range of numbers, one way, the other or both (whose sum is then no
// number at all, which the engine's sum gives as nothing), leave the figures unknown like an input
// that is no number, however ordinary the project's other lines; the line is named. Finite line costs
// whose sum overflows name the sum, and a cost that overflows only in its total, or a price that
// overflows only in its markup, is itself not finite. Ordinary lines beside them stay exact.
TEST(Costing, LinesThatOverflowEitherWayAreNotWorkedOut) {
    struct Line {
        double quantity, cost;
    };
    struct Case {
        const char* what;
        std::vector<Line> lines;  // materials 1, 2, ... in order of their names
        double labor;             // hours at 1 an hour
        Costed box;
        const char* line1;  // how line 1's cost is refused
    };
    const double big = std::ldexp(1.0, 500);  // its square, 2^1000, is exact
    const Case cases[] = {
        {"ordinary lines", {{2, 3.5}, {1.5, 4}, {4, 0.25}}, 60, {74, 92.5, true, true}, ""},
        {"large lines",
         {{big, big}, {1, 0.5}},
         0,
         {std::ldexp(1.0, 1000), std::ldexp(1.25, 1000), true, true},
         ""},
        {"to +inf", {{1e200, 1e200}, {1, 2}}, 0, kCostUnknown, "(inf)."},
        {"to -inf", {{1e200, -1e200}, {1, 2}}, 0, kCostUnknown, "(-inf)."},
        {"to both", {{1e200, 1e200}, {1e200, -1e200}, {1, 2}}, 0, kCostUnknown, "(inf)."},
        {"to both, the other way first", {{1e200, -1e200}, {1e200, 1e200}}, 0, kCostUnknown, "(-inf)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDatabase db;
        QuorrelDB::AddProject("Box", "", c.labor, 1, 25);
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            QuorrelDB::AddMaterial(QString("M%1").arg(i + 1), QString("S%1").arg(i + 1), "pc", 1, 1, 1);
            QuorrelDB::AddProjectMaterial(1, static_cast<std::int64_t>(i + 1), 1);
        }
        // As another program writes them: the data store takes no such number.
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            SQLite::Statement line(QuorrelDB::Connection(),
                                   "UPDATE project_materials SET quantity_used = ? WHERE material_id = ?");
            line.bind(1, c.lines[i].quantity);
            line.bind(2, static_cast<int64_t>(i + 1));
            line.exec();
            SQLite::Statement cost(QuorrelDB::Connection(),
                                   "UPDATE materials SET cost_per_unit = ? WHERE id = ?");
            cost.bind(1, c.lines[i].cost);
            cost.bind(2, static_cast<int64_t>(i + 1));
            cost.exec();
        }
        reopen(db);
        EXPECT_EQ(costed(1), c.box);
        const std::string refusal =
            *c.line1 == '\0'
                ? ""
                : std::string(
                      "cannot be worked out: the line cost of material 1 in project 1 is not a finite "
                      "number ") +
                      c.line1;
        // The price cannot be worked out from a cost that was not, for the same reason.
        EXPECT_EQ(QuorrelDB::UnworkedFigureRefusal(1, ProjectFigure::CalculatedCost).value_or(""), refusal);
        EXPECT_EQ(priceRefusal(), refusal);
    }
}

// A part of the cost or the price that overflows while every line is finite.
TEST(Costing, FiguresThatOverflowWithFiniteLinesAreNamed) {
    struct Case {
        const char* change;
        Costed box;
        const char* cost;   // after "the calculated cost of project 1"
        const char* price;  // after "the final price of project 1"
    };
    const Case cases[] = {
        {"UPDATE materials SET cost_per_unit = 1e308; UPDATE project_materials SET quantity_used = 1; INSERT "
         "INTO materials (name, sku, unit_type, cost_per_unit) VALUES ('Ash', 'A', 'board', 1e308); INSERT "
         "INTO "
         "project_materials VALUES (1, 2, 1)",
         kCostUnknown, "cannot be worked out: the material cost of project 1 is not a finite number (inf).",
         "cannot be worked out: the material cost of project 1 is not a finite number (inf)."},
        {"UPDATE materials SET cost_per_unit = 5e307; UPDATE projects SET labor_hours = 1e308, "
         "hourly_labor_rate = 1 WHERE id = 1",
         kCostUnknown, "is not a finite number (inf).",
         "cannot be worked out: the calculated cost of project 1 is not a finite number (inf)."},
        // A cost of 1.5e308 is a number, but a quarter more is none.
        {"UPDATE projects SET labor_hours = 1e300, hourly_labor_rate = 1.5e8 WHERE id = 1", kPriceUnknown, "",
         "is not a finite number (inf)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        TestDatabase db;
        seed();
        QuorrelDB::Connection().exec(c.change);
        reopen(db);
        EXPECT_EQ(costed(1), c.box);
        EXPECT_EQ(QuorrelDB::UnworkedFigureRefusal(1, ProjectFigure::CalculatedCost).value_or(""), c.cost);
        EXPECT_EQ(QuorrelDB::UnworkedFigureRefusal(1, ProjectFigure::FinalPrice).value_or(""), c.price);
        EXPECT_EQ(costed(2), (Costed{10, 10, true, true}));
    }
}

// The stored 0 stays unknown until the project is costed again from inputs that are numbers; then its
// figures are the costing's own. Another database knows nothing of this one's costings.
TEST(Costing, AProjectIsKnownAgainOnceItIsCostedFromNumbers) {
    TestDatabase db;
    seed();
    QuorrelDB::Connection().exec("UPDATE materials SET cost_per_unit = '12,5'");
    reopen(db);
    ASSERT_EQ(costed(1), kCostUnknown);

    // A new cost per unit alone does not cost the project again, so its stored 0 is still no figure.
    QuorrelDB::OverwriteMaterial(1, "Oak", "", "board", 12.5, 10, 1);
    EXPECT_EQ(costed(1), kCostUnknown);
    QuorrelDB::OverwriteProject(1, "Box", "", 1, 30, 25);
    EXPECT_EQ(costed(1), (Costed{73.5, 91.875, true, true}));

    // And the other way: a line that would link a material holding no number is not written, and the
    // figures stay as they are.
    QuorrelDB::AddMaterial("Walnut", "", "board", 1, 1, 1);
    QuorrelDB::Connection().exec("UPDATE materials SET cost_per_unit = 'n/a' WHERE id = 2");
    EXPECT_THROW(QuorrelDB::AddProjectMaterial(1, 2, 1), InvalidNumberError);
    EXPECT_EQ(costed(1), (Costed{73.5, 91.875, true, true}));

    TestDatabase other;
    seed();
    EXPECT_EQ(costed(1), (Costed{42, 52.5, true, true}));
}
