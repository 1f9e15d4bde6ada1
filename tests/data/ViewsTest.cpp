// What the windows read besides the record lists: the dashboard's counts, a project's description and
// the pickers' entries.
#include "tests/data/DataTestSupport.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Each choice becomes one string, so a single list comparison checks ids, field values and row
// order together.
QStringList texts(const std::vector<QuorrelDB::MaterialChoice>& choices) {
    QStringList out;
    for (const auto& c : choices)
        out << QString::number(c.id) + "|" + c.name + "|" + c.sku + "|" + c.unitType;
    return out;
}

// QString::number keeps at most six significant digits for a double, so expected values here and
// in the project overload must fit in six.
QStringList texts(const std::vector<QuorrelDB::ToolChoice>& choices) {
    QStringList out;
    for (const auto& c : choices)
        out << QString::number(c.id) + "|" + c.name + "|" + QString::number(c.hourlyDepreciation);
    return out;
}

QStringList texts(const std::vector<QuorrelDB::ProjectChoice>& choices) {
    QStringList out;
    for (const auto& c : choices)
        out << QString::number(c.id) + "|" + c.name + "|" + QString::number(c.finalPrice);
    return out;
}

}  // namespace

TEST(Views, AnEmptyWorkshopHasNoCountsChoicesOrDescriptions) {
    TestDatabase db;
    const QuorrelDB::RecordCounts counts = QuorrelDB::DashboardCounts();
    EXPECT_EQ(counts.materials + counts.tools + counts.projects + counts.lowStock, 0);
    EXPECT_TRUE(QuorrelDB::MaterialChoices().empty());
    EXPECT_TRUE(QuorrelDB::ToolChoices().empty());
    EXPECT_TRUE(QuorrelDB::ProjectChoices().empty());
    // An absent project gives no value, which differs from a project whose description is empty.
    EXPECT_FALSE(QuorrelDB::ProjectDescription(1).has_value());
}

TEST(Views, CountsAndChoicesComeAsStoredInByteOrderOfTheirNames) {
    TestDatabase db;
    // Low stock is stock at or below the alert; a material without an alert level is never low.
    QuorrelDB::AddMaterial("Zebrawood", "Z-1", "board", 9, 2, 2);
    QuorrelDB::AddMaterial("ash", "", "m", 1, 5, 1);
    QuorrelDB::AddMaterial("Ash", " A-1 ", "m", 1, 0.5, 1);
    // Stock 0 at alert 0 would count as low, so the NULL set next is what keeps Birch out of the
    // count.
    QuorrelDB::AddMaterial("Birch", "B-1", "sheet", 1, 0, 0);
    QuorrelDB::Connection().exec("UPDATE materials SET low_stock_alert = NULL WHERE name = 'Birch'");
    // Depreciation is cost over lifespan: 100 / 8 = 12.5.
    QuorrelDB::AddTool("saw", 100, 8);
    QuorrelDB::AddTool("Lathe", 10, 1);
    // A lifespan of 0 leaves the stored depreciation NULL, which reads as 0.
    QuorrelDB::Connection().exec("UPDATE tools SET lifespan_hours = 0 WHERE name = 'Lathe'");
    // The price is hours times rate plus markup: 1 × 10 × 1.5 = 15.
    QuorrelDB::AddProject("Zebra", "", 1, 10, 50);
    QuorrelDB::AddProject("apple", "", 0, 0, 0);
    QuorrelDB::AddProject("Apple", "", 1, 1234.5, 0);

    const QuorrelDB::RecordCounts counts = QuorrelDB::DashboardCounts();
    EXPECT_EQ(counts.materials, 4);
    EXPECT_EQ(counts.tools, 2);
    EXPECT_EQ(counts.projects, 3);
    // Zebrawood (2 at alert 2) and Ash (0.5 at alert 1) are low; ash has 5 against 1.
    EXPECT_EQ(counts.lowStock, 2);

    // Capitals sort before small letters in byte order, so Zebrawood precedes ash. The ids follow
    // the order of adding, and the blanks around A-1 survive.
    EXPECT_EQ(texts(QuorrelDB::MaterialChoices()),
              QStringList({"3|Ash| A-1 |m", "4|Birch|B-1|sheet", "1|Zebrawood|Z-1|board", "2|ash||m"}));
    EXPECT_EQ(texts(QuorrelDB::ToolChoices()), QStringList({"2|Lathe|0", "1|saw|12.5"}));
    EXPECT_EQ(texts(QuorrelDB::ProjectChoices()), QStringList({"3|Apple|1234.5", "1|Zebra|15", "2|apple|0"}));
}

TEST(Views, ProjectDescriptionIsTheStoredTextAndNothingForAMissingProject) {
    TestDatabase db;
    QuorrelDB::AddProject("Box", "  dovetailed\nwalnut ", 0, 0, 0);
    QuorrelDB::AddProject("Tray", "", 0, 0, 0);
    // Tray then holds NULL instead of an empty text, and must still read as a present, empty
    // description.
    QuorrelDB::Connection().exec("UPDATE projects SET description = NULL WHERE name = 'Tray'");
    EXPECT_EQ(QuorrelDB::ProjectDescription(1), std::optional<QString>("  dovetailed\nwalnut "));
    // Qt treats a null QString and an empty one as equal, so either passes.
    EXPECT_EQ(QuorrelDB::ProjectDescription(2), std::optional<QString>(""));
    EXPECT_EQ(QuorrelDB::ProjectDescription(3), std::nullopt);
}
