// The read-back of a finished workbook: a package whose every checksum is right but whose parts lost
// a block anywhere, or were changed, is refused; the workbook as written passes.
#include "platform/spreadsheet/SpreadsheetWriter.h"
#include "platform/spreadsheet/WorkbookCheck.h"
#include "tests/support/PictureBytes.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace {

using Parts = std::map<std::string, std::string>;

Parts partsOf(const QString& path) {
    Parts parts;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    EXPECT_NE(archive, nullptr);
    if (archive == nullptr) return parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t info;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &info);
        std::string bytes(info.size, '\0');
        zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        EXPECT_EQ(zip_fread(entry, bytes.data(), bytes.size()), static_cast<zip_int64_t>(bytes.size()));
        zip_fclose(entry);
        parts[info.name] = bytes;
    }
    zip_discard(archive);
    return parts;
}

// A package of the given parts, each with its checksum right.
void pack(const QString& path, const Parts& parts) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, bytes] : parts) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// The bytes from `from` on, up to `length` of them, cut out of a part.
void cut(std::string& part, std::size_t from, std::size_t length) {
    ASSERT_LT(from + length, part.size());
    part.erase(from, length);
}

std::size_t find(const std::string& part, const std::string& what, std::size_t from = 0) {
    const std::size_t at = part.find(what, from);
    EXPECT_NE(at, std::string::npos) << what;
    return at;
}

const std::string kSheet = "xl/worksheets/sheet1.xml";

}  // namespace

class WorkbookCheckTest : public ::testing::Test {
protected:
    // A workbook with what the documents hold and the cases the file writes in another form: texts
    // with markup characters, white space at an end, a carriage return, a text longer than the
    // library's buffers, an empty text, numbers that need 17 digits, negative zero and an exponent.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        workbook.emplace(path(), folder.path());
        SpreadsheetSheet sheet = workbook->addWorksheet();
        sheet.setColumnWidth(0, 28);
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::darkGreen);
        sheet.insertPicture(7, 0, encodedPicture(logo, "PNG"), {10, 4, 0.5, 0.5});
        SpreadsheetFormat bold = workbook->addFormat();
        bold.setBold(true);
        SpreadsheetFormat bordered = workbook->addFormat();
        bordered.setBorder(1);
        sheet.writeText(0, 0, QStringLiteral("Workshop & Co <Ltd>"), &bold);
        sheet.writeText(0, 1, QStringLiteral("  indented"));
        sheet.writeText(0, 2, QString(10000, QLatin1Char('w')) + QStringLiteral("& the end"), &bordered);
        sheet.writeText(0, 3, QStringLiteral("line\r\nend"));
        sheet.writeText(0, 4, QString(), &bordered);
        sheet.writeText(1, 4, QString());
        sheet.writeNumber(0, 5, 1234.5678, &bordered);
        sheet.writeNumber(1, 5, 0.1 * 3);
        sheet.writeNumber(2, 5, -0.0);
        sheet.writeNumber(3, 5, 1e20, &bold);
        for (std::uint32_t row = 6; row < 306; ++row) {
            sheet.writeText(0, row, QStringLiteral("Material %1").arg(row, 3, 10, QLatin1Char('0')),
                            &bordered);
            sheet.writeNumber(1, row, row * 1.37 + 0.01, &bordered);
            sheet.writeNumber(2, row, row % 97, &bordered);
        }
        workbook->close();
        original = partsOf(path());
    }

    QString path() const { return folder.filePath("Book.xlsx"); }

    // Packs the parts anew under another name and checks that file against what was written.
    void checkRepacked(const Parts& parts) {
        const QString repacked = folder.filePath("Repacked.xlsx");
        pack(repacked, parts);
        checkWrittenWorkbook(repacked, workbook->writtenSheets());
    }

    QTemporaryDir folder;
    std::optional<SpreadsheetWorkbook> workbook;
    Parts original;
};

TEST_F(WorkbookCheckTest, TheWorkbookAsWrittenPasses) {
    EXPECT_NO_THROW(checkWrittenWorkbook(path(), workbook->writtenSheets()));
    EXPECT_NO_THROW(checkRepacked(original));
}

// Every damage leaves each part's checksum right; the check finds it all the same, and names the part.
TEST_F(WorkbookCheckTest, AnyPartThatLostOrChangedBytesIsRefused) {
    const struct {
        const char* what;
        std::string part;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"a block cut from the middle of the sheet", kSheet, [](std::string& s) { cut(s, 4096, 4096); }},
        {"bytes cut from inside a long text", kSheet,
         [](std::string& s) { cut(s, find(s, "wwww") + 5000, 100); }},
        {"one digit cut from a number", kSheet, [](std::string& s) { cut(s, find(s, "1234.5678") + 5, 1); }},
        {"a whole row cut", kSheet,
         [](std::string& s) {
             const std::size_t start = find(s, "<row r=\"101\">");
             cut(s, start, find(s, "</row>", start) + 6 - start);
         }},
        {"a cell's style changed", kSheet,
         [](std::string& s) { s.replace(find(s, "s=\"", find(s, "<row r=\"51\">")), 5, "s=\"1\""); }},
        {"two texts of one length swapped", kSheet,
         [](std::string& s) {
             const std::size_t a = find(s, "Material 010");
             const std::size_t b = find(s, "Material 011");
             s.replace(a, 12, "Material 011");
             s.replace(b, 12, "Material 010");
         }},
        {"an entity cut", kSheet, [](std::string& s) { cut(s, find(s, "&amp;") + 1, 4); }},
        {"the sheet cut short", kSheet, [](std::string& s) { s.resize(s.size() - 64); }},
        {"a block cut from the middle of the theme", "xl/theme/theme1.xml",
         [](std::string& s) { cut(s, 1024, 4096); }},
        {"bytes cut from the styles", "xl/styles.xml", [](std::string& s) { cut(s, 300, 200); }},
        {"the XML declaration lost", "[Content_Types].xml", [](std::string& s) { cut(s, 0, 56); }},
        // The text is the same, so only the mark tells.
        {"the mark of kept spaces cut from a text", kSheet,
         [](std::string& s) { cut(s, find(s, "<t xml:space=\"preserve\">  indented") + 2, 21); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Parts parts = original;
        ASSERT_EQ(parts.count(c.part), 1u);
        c.damage(parts[c.part]);
        try {
            checkRepacked(parts);
            ADD_FAILURE() << "the damaged workbook passed";
        } catch (const SpreadsheetError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("the workbook was not written whole: " + c.part + " ", 0),
                      0u)
                << e.what();
        }
    }

    Parts withoutSheet = original;
    withoutSheet.erase(kSheet);
    EXPECT_THROW(checkRepacked(withoutSheet), SpreadsheetError);
}

// A write lost in a part other than the rows can leave it well-formed: a style, a relationship or a
// content type gone, a bold mark or a width changed. Only the second writing of the workbook, which
// the library makes byte for byte alike, shows it, and the part is named.
TEST_F(WorkbookCheckTest, AWellFormedPartThatLostAPieceDiffersFromItsSecondWriting) {
    const auto erase = [](const std::string& piece) {
        return [piece](std::string& s) { s.erase(find(s, piece), piece.size()); };
    };
    const struct {
        const char* what;
        std::string part;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"a bold mark", "xl/styles.xml", erase("<b/>")},
        {"a cell style", "xl/styles.xml",
         [](std::string& s) {
             const std::size_t start = find(s, "<xf ", find(s, "<cellXfs"));
             cut(s, start, find(s, "/>", start) + 2 - start);
         }},
        {"a content type", "[Content_Types].xml", erase("<Override PartName=\"/docProps/app.xml\" "
                                                        "ContentType=\"application/"
                                                        "vnd.openxmlformats-officedocument.extended-properties+xml\"/>")},
        {"a relationship", "xl/worksheets/_rels/sheet1.xml.rels",
         [](std::string& s) {
             const std::size_t start = find(s, "<Relationship ");
             cut(s, start, find(s, "/>", start) + 2 - start);
         }},
        {"a picture's size", "xl/drawings/drawing1.xml",
         [](std::string& s) { s.replace(find(s, "<a:ext cx=\"") + 11, 1, "7"); }},
        {"a column's width", kSheet, [](std::string& s) { s.replace(find(s, "width=\"") + 7, 1, "9"); }},
    };
    const QString asWritten = folder.filePath("AsWritten.xlsx");
    pack(asWritten, original);
    const WorkbookOutline second = checkWrittenWorkbook(asWritten, workbook->writtenSheets());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Parts parts = original;
        ASSERT_EQ(parts.count(c.part), 1u);
        c.damage(parts[c.part]);
        ASSERT_NE(parts[c.part], original[c.part]);
        const QString damaged = folder.filePath("Damaged.xlsx");
        pack(damaged, parts);
        WorkbookOutline outline;
        ASSERT_NO_THROW(outline = checkWrittenWorkbook(damaged, workbook->writtenSheets()))
            << "every other check passes it";
        try {
            compareWithSecondWriting(outline, second);
            ADD_FAILURE() << "the damaged workbook passed";
        } catch (const SpreadsheetError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "the workbook was not written whole: " + c.part + " differs from a second writing of it.");
        }
    }

    // A package that lost the parts at its end (as a workbook may lose its logo) has fewer than its
    // second writing, and one with a part too many more: the part is named either way.
    WorkbookOutline shorter = second;
    shorter.parts.pop_back();
    for (const auto& [written, again, what] :
         {std::tuple{shorter, second, second.parts.back().first + " is missing."},
          std::tuple{second, shorter, second.parts.back().first + " should not be there."}}) {
        try {
            compareWithSecondWriting(written, again);
            ADD_FAILURE() << "a package of " << written.parts.size() << " parts passed for one of "
                          << again.parts.size();
        } catch (const SpreadsheetError& e) {
            EXPECT_EQ(std::string(e.what()), "the workbook was not written whole: " + what);
        }
    }
}
