// The costing of inputs that another program wrote: a text in a number column is never read as the
// number at its start, and neither it nor a figure that is not finite is costed at all. The project
// is stored at cost and price 0, the file opens, and the store tells that 0 from a true one.
#include "tests/data/DataTestSupport.h"
#include "tests/support/PromptsRecorder.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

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
            QuorrelDB::ProjectFigureWorkedOut(projectId, ProjectFigure::CalculatedCost),
            QuorrelDB::ProjectFigureWorkedOut(projectId, ProjectFigure::FinalPrice)};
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

// Every input of the costing that holds no number or is not finite leaves the project's figures
// unknown from that input on; a text that reads as a number is one, as the column keeps it.
TEST(Costing, InputsThatAreNoNumberOrNotFiniteAreNeverCosted) {
    struct Case {
        const char* change;  // as another program could write it; SQLite keeps 1e999 as an infinity
        Costed box;
    };
    const Case cases[] = {
        {"", {42, 52.5, true, true}},
        {"UPDATE materials SET cost_per_unit = '12.5'", {73.5, 91.875, true, true}},  // stored as 12.5
        {"UPDATE materials SET cost_per_unit = '12,5'", kCostUnknown},  // the engine would cost 12
        {"UPDATE materials SET cost_per_unit = 'abc'", kCostUnknown},   // ... and 0
        {"UPDATE materials SET cost_per_unit = x'3132'", kCostUnknown},
        {"UPDATE materials SET cost_per_unit = 1e999", kCostUnknown},
        {"UPDATE project_materials SET quantity_used = 'two'", kCostUnknown},
        // Infinity times 0 is no number, which the engine's sum would skip as NULL.
        {"UPDATE project_materials SET quantity_used = 0; UPDATE materials SET cost_per_unit = -1e999",
         kCostUnknown},
        {"UPDATE project_tools SET hours_used = '2 h'", kCostUnknown},
        {"UPDATE tools SET purchase_cost = '300,5'", kCostUnknown},  // a rate of 3 per hour otherwise
        {"UPDATE tools SET lifespan_hours = 'ten'", kCostUnknown},
        {"UPDATE tools SET lifespan_hours = 1e999", kCostUnknown},  // a rate of 0 otherwise
        {"UPDATE projects SET labor_hours = 'one' WHERE id = 1", kCostUnknown},
        {"UPDATE projects SET hourly_labor_rate = 1e999 WHERE id = 1", kCostUnknown},
        {"UPDATE projects SET labor_hours = 2, hourly_labor_rate = 1e308 WHERE id = 1", kCostUnknown},
        {"UPDATE projects SET markup_percentage = '25%' WHERE id = 1", kPriceUnknown},
        {"UPDATE projects SET markup_percentage = 1e999 WHERE id = 1", kPriceUnknown},
        // A cost of 1.5e308 is a number, but a quarter more is none.
        {"UPDATE projects SET labor_hours = 1e300, hourly_labor_rate = 1.5e8 WHERE id = 1", kPriceUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        TestDatabase db;
        seed();
        if (*c.change != '\0') QuorrelDB::Connection().exec(c.change);
        reopen(db);
        EXPECT_EQ(costed(1), c.box);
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
    QuorrelDB::UpdateMaterial(1, "Oak", "", "board", 12.5, 10, 1);
    EXPECT_EQ(costed(1), kCostUnknown);
    QuorrelDB::UpdateProject(1, "Box", "", 1, 30, 25);
    EXPECT_EQ(costed(1), (Costed{73.5, 91.875, true, true}));

    // And the other way: a line that links a material holding no number makes the figures unknown.
    QuorrelDB::AddMaterial("Walnut", "", "board", 1, 1, 1);
    QuorrelDB::Connection().exec("UPDATE materials SET cost_per_unit = 'n/a' WHERE id = 2");
    QuorrelDB::AddProjectMaterial(1, 2, 1);
    EXPECT_EQ(costed(1), kCostUnknown);

    TestDatabase other;
    seed();
    EXPECT_EQ(costed(1), (Costed{42, 52.5, true, true}));
}
