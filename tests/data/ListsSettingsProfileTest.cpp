#include "data/QuorrelDBTesting.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/PictureBytes.h"
#include "tests/support/PromptsRecorder.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <tuple>

TEST(Lists, CellsHoldTheDatabasesOwnTextInNameOrder) {
    TestDatabase db;
    QuorrelDB::AddMaterial("apple", "A1", "kg", 2.5, 10, 1);
    QuorrelDB::AddMaterial("Zinc", "Z1", "kg", 1e-7, 3, 0);
    QuorrelDB::Connection().exec("UPDATE materials SET low_stock_alert = NULL WHERE name = 'Zinc'");
    VectorList list;
    list.selected = 0;
    QuorrelDB::LoadMaterials(list);
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[0], (QStringList{"2", "Zinc", "Z1", "kg", "1.0e-07", "3.0", ""}));
    EXPECT_EQ(list.rows[1], (QStringList{"1", "apple", "A1", "kg", "2.5", "10.0", "1.0"}));
    EXPECT_EQ(QuorrelDB::SelectedID(list), 0) << "filling leaves no row selected";
    // Every number cell reads back through the number conversion.
    for (const auto& row : list.rows) {
        for (int c : {4, 5, 6}) EXPECT_NO_THROW(QuorrelDB::DoubleFromText(row[c])) << row[c].toStdString();
    }
    list.selected = 1;
    EXPECT_EQ(QuorrelDB::SelectedID(list), 1);

    QuorrelDB::AddTool("Saw", 100, 8);
    QuorrelDB::AddProject("Box", "", 2, 10, 50);
    QuorrelDB::AddProjectMaterial(1, 1, 2);
    QuorrelDB::AddProjectTool(1, 1, 4);
    QuorrelDB::LoadTools(list);
    EXPECT_EQ(list.rows, (std::vector<QStringList>{{"1", "Saw", "100.0", "8", "12.5"}}));
    QuorrelDB::LoadProjects(list);
    EXPECT_EQ(list.rows, (std::vector<QStringList>{{"1", "Box", "2.0", "10.0", "50.0", "75.0", "112.5"}}));
    QuorrelDB::LoadProjectMaterials(1, list);
    EXPECT_EQ(list.rows, (std::vector<QStringList>{{"1", "apple", "A1", "kg", "2.0", "2.5", "5.0"}}));
    QuorrelDB::LoadProjectTools(1, list);
    EXPECT_EQ(list.rows, (std::vector<QStringList>{{"1", "Saw", "4.0", "12.5", "50.0"}}));
    QuorrelDB::LoadProjectTools(0, list);
    EXPECT_TRUE(list.rows.empty());
    EXPECT_EQ(QuorrelDB::testing::FirstColumnInteger("SELECT id FROM tools WHERE id = 99"), 0);
}

// A file damaged in the middle of a table while it is open (one of its pages overwritten, as by a
// failing disk; the open itself refuses a file damaged before) fails the list with the engine's own
// error, instead of showing the rows read before it as the whole list.
TEST(Lists, ADamagedTablePageFailsTheList) {
    TestDatabase db;
    QuorrelDB::Connection().exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
        "INSERT INTO materials (name, unit_type) SELECT printf('Material %03d %.90c', i, 'x'), 'board' "
        "FROM n");
    const auto pages =
        queryRows("SELECT pageno FROM dbstat WHERE name = 'materials' AND pagetype = 'leaf' ORDER BY pageno");
    ASSERT_GT(pages.size(), 2);
    const qint64 page = pages[pages.size() / 2][0].toLongLong();
    const qint64 pageSize = QuorrelDB::testing::FirstColumnInteger("PRAGMA page_size");

    QFile file(db.path());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek((page - 1) * pageSize));
    ASSERT_EQ(file.write(QByteArray(static_cast<int>(pageSize), '\xff')), pageSize);
    // The file's change counter moves as any writer moves it, so that the connection reads the file
    // anew instead of the pages it kept.
    ASSERT_TRUE(file.seek(24));
    QByteArray counter = file.read(4);
    ASSERT_EQ(counter.size(), 4);
    counter[3] = static_cast<char>(counter[3] + 1);
    ASSERT_TRUE(file.seek(24));
    ASSERT_EQ(file.write(counter), 4);
    file.close();

    VectorList list;
    try {
        QuorrelDB::LoadMaterials(list);
        ADD_FAILURE() << "the list was loaded with " << list.rows.size() << " rows";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.extendedCode() & 0xff, SQLITE_CORRUPT) << e.what();
    }
}

TEST(Numbers, ConversionIgnoresTheLocale) {
    // Under a comma-decimal locale the point is still the separator and a comma is refused.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* oldNumeric = std::setlocale(LC_NUMERIC, nullptr);
    const std::string savedNumeric = oldNumeric ? oldNumeric : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    struct Case {
        const char* text;
        double value;
    };
    const Case accepted[] = {{"", 0},           {"   ", 0},  {" 12.5 ", 12.5}, {"-3", -3},    {"+4.25", 4.25},
                             {"1.0e-07", 1e-7}, {".5", 0.5}, {"7.", 7},        {"1e-400", 0}, {"\t8\n", 8}};
    for (const Case& c : accepted) EXPECT_EQ(QuorrelDB::DoubleFromText(c.text), c.value) << c.text;
    for (const char* text : {"12,5", "abc", "1.2.3", "nan", "NaN", "inf", "-infinity", "1e400", "12abc",
                             "--1", "+", "0x10", "1 000"}) {
        EXPECT_THROW(QuorrelDB::DoubleFromText(text), InvalidNumberError) << text;
    }
    EXPECT_EQ(QuorrelDB::IntegerFromText("-42"), -42);
    for (const char* text : {"", " 4", "4.0", "x"})
        EXPECT_THROW(QuorrelDB::IntegerFromText(text), InvalidNumberError);

    std::setlocale(LC_NUMERIC, savedNumeric.c_str());
    QLocale::setDefault(previous);
}

TEST(Settings, ValuesAndTheRoundedTaxPercent) {
    TestDatabase db;
    EXPECT_EQ(QuorrelDB::testing::ReceiptTaxPercent(), 0.0);
    EXPECT_EQ(QuorrelDB::AppSetting("Key", "fallback"), "fallback");
    QuorrelDB::SetAppSetting("Key", "one");
    QuorrelDB::SetAppSetting("Key", "two");
    QuorrelDB::SetAppSetting("key", "");
    EXPECT_EQ(QuorrelDB::AppSetting("Key", "fallback"), "two");
    EXPECT_EQ(QuorrelDB::AppSetting("key", "fallback"), "") << "an empty value is not the default";

    // The rate handed over, the text stored for it and the rate that reads back.
    const std::tuple<double, const char*, double> stored[] = {
        {8.256, "8.26", 8.26},
        {-5, "0", 0},
        {0, "0", 0},
        {12.5, "12.5", 12.5},
        {7, "7", 7},
        {std::numeric_limits<double>::quiet_NaN(), "0", 0},
        {std::numeric_limits<double>::infinity(), "0", 0}};
    for (const auto& [percent, text, readBack] : stored) {
        QuorrelDB::SetReceiptTaxPercent(percent);
        EXPECT_EQ(QuorrelDB::AppSetting("receipt_tax_percent", "absent"), text) << percent;
        EXPECT_EQ(QuorrelDB::testing::ReceiptTaxPercent(), readBack) << percent;
    }
    EXPECT_EQ(QuorrelDB::AppSetting("markup_percent_migrated", "absent"), "true");
    QuorrelDB::SetAppSetting("receipt_tax_percent", "");
    EXPECT_EQ(QuorrelDB::testing::ReceiptTaxPercent(), 0.0);

    // The percentage is typed, so it has the typed numbers' size limit both ways: what is stored
    // always reads back, and a size nobody could type is refused rather than multiplied with prices.
    QuorrelDB::SetReceiptTaxPercent(1e12);
    EXPECT_EQ(QuorrelDB::testing::ReceiptTaxPercent(), 1e12);
    EXPECT_THROW(QuorrelDB::SetReceiptTaxPercent(2e12), InvalidNumberError);
    EXPECT_EQ(QuorrelDB::AppSetting("receipt_tax_percent", "absent"), "1000000000000");
}

namespace {

// The rate as another program writes it, past the data store.
void storeTaxDirectly(const char* value) {
    SQLite::Statement stmt(
        QuorrelDB::Connection(),
        "INSERT OR REPLACE INTO app_settings (key, value) VALUES ('receipt_tax_percent', ?)");
    stmt.bind(1, value);
    stmt.exec();
}

}  // namespace

// Another program may have written the rate. Text that does not read as a typed rate is refused in the
// words of a typed one, never read as 0, and stays as it is; text that reads is taken unclamped; a
// failing database still raises.
TEST(Settings, StoredTaxPercentWrittenByAnotherProgram) {
    TestDatabase db;
    const std::pair<const char*, const char*> unreadable[] = {
        {"7,5", "\"7,5\" is not a number."},
        {"abc", "\"abc\" is not a number."},
        {"7.5%", "\"7.5%\" is not a number."},
        {"inf", "\"inf\" is not a number."},
        {"nan", "\"nan\" is not a number."},
        {"1e300", "\"1e300\" is too large; the limit is 1,000,000,000,000."},
        {"2000000000000", "\"2000000000000\" is too large; the limit is 1,000,000,000,000."},
        {"-2e12", "\"-2e12\" is too large; the limit is 1,000,000,000,000."},
    };
    for (const auto& [text, refusal] : unreadable) {
        SCOPED_TRACE(text);
        storeTaxDirectly(text);
        try {
            QuorrelDB::testing::ReceiptTaxPercent();
            ADD_FAILURE() << "read as a rate";
        } catch (const InvalidNumberError& e) {
            EXPECT_STREQ(e.what(), refusal);
        }
        EXPECT_EQ(QuorrelDB::ReceiptTaxPercentText(), text);
        EXPECT_EQ(QuorrelDB::AppSetting("receipt_tax_percent", "absent"), text);
    }
    const std::pair<const char*, double> readable[] = {{" 8.25 ", 8.25}, {"-5", -5}, {"1e12", 1e12}, {"", 0}};
    for (const auto& [text, value] : readable) {
        storeTaxDirectly(text);
        EXPECT_EQ(QuorrelDB::testing::ReceiptTaxPercent(), value) << text;
        EXPECT_EQ(QuorrelDB::ReceiptTaxPercentText(), text);
    }

    QuorrelDB::Connection().exec("ALTER TABLE app_settings RENAME TO app_settings_away");
    EXPECT_THROW(QuorrelDB::testing::ReceiptTaxPercent(), DatabaseError);
    EXPECT_THROW(QuorrelDB::ReceiptTaxPercentText(), DatabaseError);
}

// The rate the file holds already is not written again (the receipt window stores it at every
// opening): that is no commit, which another program reading the file would refuse, and no change.
TEST(Settings, TheTaxPercentTheFileHoldsIsNotWrittenAgain) {
    TestDatabase db;
    QuorrelDB::SetReceiptTaxPercent(7.5);
    SQLite::Database reader(db.path().toStdString(), SQLite::OPEN_READONLY);
    reader.exec("BEGIN");
    SQLite::Statement(reader, "SELECT count(*) FROM app_settings").executeStep();
    const int changes = QuorrelDB::Connection().getTotalChanges();
    QuorrelDB::SetReceiptTaxPercent(7.5);
    EXPECT_EQ(QuorrelDB::Connection().getTotalChanges(), changes);
    EXPECT_THROW(QuorrelDB::SetReceiptTaxPercent(8), DatabaseError);
    reader.exec("COMMIT");
    QuorrelDB::SetReceiptTaxPercent(8);
    EXPECT_EQ(QuorrelDB::testing::ReceiptTaxPercent(), 8);
}

// The rate is compared as a number: the file's own spelling of the rate handed over (another program's
// "8.0", " 8", "+8") is not written again, even while another program reads the file and would refuse
// the commit; another number, or text that reads as none, is written in our spelling.
TEST(Settings, TheTaxPercentIsComparedAsANumber) {
    TestDatabase db;
    SQLite::Database reader(db.path().toStdString(), SQLite::OPEN_READONLY);
    for (const char* same : {"8.0", " 8", "+8", "8e0", "08.00", " +8.000 "}) {
        storeTaxDirectly(same);
        reader.exec("BEGIN");
        SQLite::Statement(reader, "SELECT count(*) FROM app_settings").executeStep();
        EXPECT_NO_THROW(QuorrelDB::SetReceiptTaxPercent(8)) << same;
        EXPECT_EQ(QuorrelDB::AppSetting("receipt_tax_percent", "absent"), same);
        reader.exec("COMMIT");
    }
    for (const char* other : {"8.01", "7,5", "-8", "1e300", "8%"}) {
        storeTaxDirectly(other);
        QuorrelDB::SetReceiptTaxPercent(8);
        EXPECT_EQ(QuorrelDB::AppSetting("receipt_tax_percent", "absent"), "8") << other;
    }
}

TEST(BusinessProfile, HeaderAndContactLinePermutations) {
    TestDatabase db;
    EXPECT_EQ(QuorrelDB::BusinessReportHeader(), "Your Business Name");
    EXPECT_EQ(QuorrelDB::BusinessContactLine(), "");
    struct Case {
        const char *name, *address, *phone, *web, *email, *contact, *header;
    };
    const Case cases[] = {
        {"Shop", "", "555", "shop.example", "", "Phone: 555 | Web: shop.example",
         "Shop\nPhone: 555 | Web: shop.example"},
        {"Shop", "", "", "", "a@b.example", "Email: a@b.example", "Shop\nEmail: a@b.example"},
        {"", "1 Road\nTown", "", "", "", "", "\n1 Road\nTown"},
        {"Shop", "", " 555 ", "", "", "Phone: 555", "Shop\nPhone: 555"},
        {"Shop", "  ", "   ", "", "", "", "Shop"},
        {" Shop ", "Road", "1", "w", "e", "Phone: 1 | Email: e | Web: w",
         "Shop\nRoad\nPhone: 1 | Email: e | Web: w"},
    };
    for (const Case& c : cases) {
        QuorrelDB::OverwriteBusinessProfile(c.name, c.address, c.phone, c.web, c.email, {}, "");
        EXPECT_EQ(QuorrelDB::BusinessContactLine(), c.contact) << c.header;
        EXPECT_EQ(QuorrelDB::BusinessReportHeader(), c.header);
    }
    EXPECT_EQ(QuorrelDB::BusinessPhone(), "1");
    EXPECT_THROW(QuorrelDB::BusinessColumn("logo_data"), std::invalid_argument);

    // Without the row every read is empty and a save creates it again.
    QuorrelDB::Connection().exec("DELETE FROM business_profile");
    EXPECT_EQ(QuorrelDB::BusinessReportHeader(), "");
    EXPECT_TRUE(QuorrelDB::BusinessLogoData().isEmpty());
    QuorrelDB::OverwriteBusinessProfile("Back", "", "", "", "", {}, "");
    EXPECT_EQ(queryRows("SELECT id, business_name FROM business_profile")[0], (QStringList{"1", "Back"}));
}

TEST(BusinessProfile, LogoBytesRoundTripExactly) {
    TestDatabase db;
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QByteArray png = encodedPicture(image, "PNG");

    const QByteArray odd("\n\t \x00 bytes with blanks \r\n", 25);
    for (const QByteArray& bytes : {png, odd}) {
        QuorrelDB::OverwriteBusinessProfile("Shop", "", "", "", "", bytes, " logo.png ");
        EXPECT_EQ(QuorrelDB::BusinessLogoData(), bytes);
    }
    EXPECT_EQ(QuorrelDB::BusinessLogoFileName(), "logo.png");
    EXPECT_TRUE(QuorrelDB::BusinessLogoPicture().isNull()) << "bytes that are no image give no picture";

    QuorrelDB::OverwriteBusinessProfile("Shop", "", "", "", "", png, "logo.png");
    const QImage first = QuorrelDB::BusinessLogoPicture();
    EXPECT_EQ(first.size(), QSize(30, 20));
    EXPECT_EQ(QuorrelDB::BusinessLogoPicture().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_FALSE(QFile::exists(QDir::temp().filePath("tesmorquorrel_business_logo.png")));

    QuorrelDB::OverwriteBusinessProfile("Shop", "", "", "", "", {}, "");
    EXPECT_EQ(queryRows("SELECT typeof(logo_data), length(logo_data) FROM business_profile")[0],
              (QStringList{"blob", "0"}));
    EXPECT_TRUE(QuorrelDB::BusinessLogoPicture().isNull());
}

TEST(BusinessProfile, PictureTypeFollowsTheFileName) {
    TestDatabase db;
    const std::pair<const char*, int> cases[] = {{"logo.JPG", 2}, {"logo.Jpeg", 2}, {"logo.jpg ", 2},
                                                 {"logo.png", 1}, {"logo.gif", 1},  {"logo", 1},
                                                 {"", 1},         {"jpg", 1}};
    for (const auto& [name, type] : cases) {
        QuorrelDB::OverwriteBusinessProfile("", "", "", "", "", QByteArray("x"), name);
        EXPECT_EQ(QuorrelDB::BusinessLogoPictureType(), type) << name;
    }
}
