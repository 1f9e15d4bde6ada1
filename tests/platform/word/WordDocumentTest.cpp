/*
 * Drives the Word writer as a caller would, saves real files into a temporary folder and checks
 * what comes back out of the package. Most tests build a document, call Save and compare the body
 * or whole parts, read through Archive, with exact XML, so a change in attribute order or spacing
 * fails them too. One test walks the body with an XML reader instead and checks the structure of
 * its tables. The rest pin down which rows can still be changed, the wording of errors, and what
 * is on disk after a failed save or none at all.
 */
#include "platform/word/WordDocument.h"

#include "tests/platform/word/DocxTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>

using docx_test::Archive;

namespace {

// The expected XML repeats these two as 737373 and A6A6A6, so a change here must be made there as
// well.
const QColor kDarkGrey(0x73, 0x73, 0x73);
const QColor kLightGrey(0xA6, 0xA6, 0xA6);

// GoogleTest makes a new fixture for each test, so a test starts with an empty folder and may
// count on finding no file from another.
class WordDocumentTest : public ::testing::Test {
protected:
    // The name may hold a folder, as in missing/out.docx; nothing is created here, the result is
    // just a path inside the temporary folder.
    QString path(const char* name = "out.docx") const { return dir_.filePath(QString::fromLatin1(name)); }

    // The body of a document holding only its first, empty paragraph and what `build` adds.
    QString bodyOf(const std::function<void(WordDocument&)>& build) const {
        // The same file is used at each call, so a test that calls this in a loop also relies on
        // Save replacing the package of the round before.
        WordDocument document(path());
        build(document);
        document.Save();
        // The archive is a temporary that lives until the end of this statement, long enough for
        // body() to copy the text out before the file is closed.
        return Archive(path()).body();
    }

    // Parts 0 to 3 are the outer edges and get the dark grey; 4 and 5 are the lines between rows
    // and between columns and get the light one. Width 4 is in eighths of a point, so each line is
    // half a point wide.
    static void setGreyBorders(WordTable& table) {
        for (int part = 0; part < 6; ++part) {
            table.Border(static_cast<WordBorderPart>(part))
                .SetBorderStyle(WordBorderStyle::Single, 4, 0, part < 4 ? kDarkGrey : kLightGrey);
        }
    }

    // Removes the folder and the saved files when the fixture is destroyed, after the test body
    // and its documents and archives are gone.
    QTemporaryDir dir_;
};

// A carriage return with a line feed counts as one line end, and either of them alone counts as
// one too. Two in a row give two breaks with no empty text between, and those at the end of a text
// are kept.
TEST_F(WordDocumentTest, ParagraphLineEndsBecomeBreaksBetweenTexts) {
    const QString body = bodyOf([](WordDocument& document) {
        // Left is written out as an alignment because it was asked for; the second paragraph asks
        // for none and so has no w:pPr at all.
        document.AppendParagraph(QStringLiteral("Maple & Oak\r\n12 Elm St\rPhone: 555\n\nInvoice"))
            .SetAlignment(WordAlignment::Left);
        document.AppendParagraph(QStringLiteral("Receipt\n\n"));
    });
    EXPECT_EQ(
        body.toStdString(),
        "<w:p/>"
        "<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr><w:r><w:t>Maple &amp; Oak</w:t><w:br/><w:t>12 Elm St</w:t>"
        "<w:br/><w:t>Phone: 555</w:t><w:br/><w:br/><w:t>Invoice</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>Receipt</w:t><w:br/><w:br/></w:r></w:p>");
}

TEST_F(WordDocumentTest, TableHasGridBordersHeadingRowAndAParagraphInEveryCell) {
    const QString body = bodyOf([](WordDocument& document) {
        // Columns come first, then rows: this is a table of two columns and one row.
        WordTable table = document.AppendTable(2, 1);
        setGreyBorders(table);
        table.Row(0).SetRepeatAsHeaderRow(true);
        table.Row(0).Cell(0).Paragraph(0).AppendRun(QStringLiteral("Item"));
        table.Row(0).Cell(1).Paragraph(0).AppendRun(QStringLiteral("Price"));
        // The handle is filled before the next AppendRow, which has to be so: once another row
        // follows, this one is no longer the last and can't be changed.
        WordTableRow glue = table.AppendRow();
        glue.Cell(0).Paragraph(0).AppendRun(QStringLiteral("Glue"));
        glue.Cell(1).Paragraph(0).AppendRun(QStringLiteral("$4.50"));
        // The second cell is left untouched on purpose: it must still come out with an empty
        // paragraph, since the format wants one in a table cell.
        table.AppendRow().Cell(0).Paragraph(0).AppendRun(QStringLiteral("Saw"));
    });
    const std::string dark = "w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"737373\"/>";
    const std::string light = "w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"A6A6A6\"/>";
    // The width of 9360 is shared out as 4680 for each of the two columns. The paragraph after the
    // table is the writer's own; no call here asks for it.
    EXPECT_EQ(body.toStdString(),
              "<w:p/>"
              "<w:tbl><w:tblPr><w:tblW w:w=\"9360\" w:type=\"dxa\"/><w:tblBorders>"
              "<w:top " +
                  dark + "<w:left " + dark + "<w:bottom " + dark + "<w:right " + dark + "<w:insideH " +
                  light + "<w:insideV " + light +
                  "</w:tblBorders><w:tblLayout w:type=\"fixed\"/></w:tblPr>"
                  "<w:tblGrid><w:gridCol w:w=\"4680\"/><w:gridCol w:w=\"4680\"/></w:tblGrid>"
                  "<w:tr><w:trPr><w:tblHeader/></w:trPr>"
                  "<w:tc><w:p><w:r><w:t>Item</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>Price</w:t></w:r></"
                  "w:p></w:tc></w:tr>"
                  "<w:tr><w:tc><w:p><w:r><w:t>Glue</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>$4.50</w:t></"
                  "w:r></w:p></w:tc></w:tr>"
                  "<w:tr><w:tc><w:p><w:r><w:t>Saw</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc></w:tr>"
                  "</w:tbl><w:p/>");
}

TEST_F(WordDocumentTest, PictureRunIsAnInlineDrawingOfItsOwnMediaFile) {
    // Neither array is a real picture. The test passes because the writer stores the bytes as
    // given and takes type and size from the arguments, not from the data.
    const QByteArray png = QByteArrayLiteral("\x89PNG\r\n\x1a\n-the logo's bytes-");
    const QByteArray jpeg = QByteArrayLiteral("\xff\xd8\xff-more bytes-");
    {
        WordDocument document(path());
        WordParagraph logo = document.Paragraph(0);
        // The name has a path and markup characters in it. It may show up as the escaped name
        // attribute of the picture, but the media file is numbered, image1.png, whatever the name
        // says.
        logo.AppendRun(png, WordPictureType::Png, QStringLiteral("../logo <1>.png"), 90, 60);
        // Set after the run was added, yet w:pPr has to stand before the run in the paragraph, so
        // the alignment can't simply be written in the order of the calls.
        logo.SetAlignment(WordAlignment::Right);
        document.AppendParagraph(QStringLiteral("x")).AppendRun(jpeg, WordPictureType::Jpeg, QString(), 1, 2);
        document.Save();
    }
    const Archive archive(path());
    // The order of the parts is checked along with their names, the content types first.
    EXPECT_EQ(archive.names(), QStringList({"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                            "word/_rels/document.xml.rels", "word/media/image1.png",
                                            "word/media/image2.jpeg"}));
    EXPECT_EQ(archive.read("word/media/image1.png"), png);
    EXPECT_EQ(archive.read("word/media/image2.jpeg"), jpeg);

    const std::string relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // Each picture type in use adds a Default entry for its extension. The main document needs an
    // Override, since the Default for xml gives it only the general type.
    EXPECT_EQ(
        archive.read("[Content_Types].xml").toStdString(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>\n");
    EXPECT_EQ(archive.read("_rels/.rels").toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"" +
                  relationships +
                  "/officeDocument\" Target=\"word/document.xml\"/>"
                  "</Relationships>\n");
    // Targets are relative to the word folder, so media/image1.png is word/media/image1.png. The
    // ids must match the r:embed values in the document, or a picture would show the wrong file or
    // none.
    EXPECT_EQ(archive.read("word/_rels/document.xml.rels").toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"" +
                  relationships +
                  "/image\" Target=\"media/image1.png\"/>"
                  "<Relationship Id=\"rId2\" Type=\"" +
                  relationships +
                  "/image\" Target=\"media/image2.jpeg\"/>"
                  "</Relationships>\n");

    const QString document = QString::fromUtf8(archive.read("word/document.xml"));
    // The 6 is the length of the closing tag, so the cut keeps it. The first paragraph holds
    // nothing but the picture.
    const qsizetype firstParagraphEnd = document.indexOf(QLatin1String("</w:p>")) + 6;
    // Sizes go in as pixels and come out in English Metric Units, 914400 to the inch; at 96 pixels
    // to the inch that is 9525 each. So 90 by 60 gives 857250 by 571500, and both places that
    // state the size must agree.
    EXPECT_EQ(
        document.left(firstParagraphEnd).toStdString(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"" +
            relationships +
            "\" "
            "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
            "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>"
            "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr><w:r><w:drawing>"
            "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
            "<wp:extent cx=\"857250\" cy=\"571500\"/><wp:docPr id=\"1\" name=\"Picture 1\"/>"
            "<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
            "<a:graphic><a:graphicData "
            "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
            "<pic:nvPicPr><pic:cNvPr id=\"1\" name=\"../logo &lt;1&gt;.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
            "<pic:blipFill><a:blip r:embed=\"rId1\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
            "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"857250\" cy=\"571500\"/></a:xfrm>"
            "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>"
            "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>");
    // The drawing number goes on counting through the document, so the second picture doesn't
    // repeat id 1.
    EXPECT_TRUE(document.contains(QLatin1String("<wp:docPr id=\"2\" name=\"Picture 2\"/>")));
    EXPECT_TRUE(document.contains(QLatin1String("<a:blip r:embed=\"rId2\"/>")));
    // Page measures are in twentieths of a point: 12240 less two margins of 1440 leaves 9360, the
    // width the tables are given.
    EXPECT_TRUE(document.endsWith(QLatin1String(
        "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
        "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>"
        "</w:body></w:document>\n")));
}

// Each text as its run holds it: markup escaped, a tab as the format's tab (word processors show a tab
// inside a text as a blank), line ends as breaks, and what XML forbids left out.
TEST_F(WordDocumentTest, TextsAreEscapedAndCharactersXmlForbidsLeftOut) {
    struct Case {
        QString text;
        const char* run;
    };
    // Forbidden characters go before blanks are looked at: in the text ending in a blank and
    // U+0002 the blank becomes the last character and needs the preserve mark. Blanks inside a
    // text need none. A text with nothing left still gives an empty w:t, while one made of just a
    // tab or a line end gives no w:t.
    const Case cases[] = {
        {QStringLiteral("<w:t>&amp;\"it's\""), "<w:r><w:t>&lt;w:t&gt;&amp;amp;&quot;it's&quot;</w:t></w:r>"},
        {QStringLiteral("a\u0001b\u000Bc\u000Cd\u001Fe\uFFFEf\uFFFFg"), "<w:r><w:t>abcdefg</w:t></w:r>"},
        {QString(QChar(0)) + QChar(0x1), "<w:r><w:t/></w:r>"},
        {QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00) + QStringLiteral("c"),
         "<w:r><w:t>abc</w:t></w:r>"},
        {QStringLiteral("\U0001F600 tab\tin"),
         "<w:r><w:t>\xF0\x9F\x98\x80 tab</w:t><w:tab/><w:t>in</w:t></w:r>"},
        {QStringLiteral("\uFEFFOak"), "<w:r><w:t>\xEF\xBB\xBFOak</w:t></w:r>"},
        {QStringLiteral(""), "<w:r><w:t/></w:r>"},
        {QStringLiteral(" lead"), "<w:r><w:t xml:space=\"preserve\"> lead</w:t></w:r>"},
        {QStringLiteral("trail\t"), "<w:r><w:t>trail</w:t><w:tab/></w:r>"},
        {QStringLiteral("\t"), "<w:r><w:tab/></w:r>"},
        {QStringLiteral("a\t\tb\r\n\t c"),
         "<w:r><w:t>a</w:t><w:tab/><w:tab/><w:t>b</w:t><w:br/><w:tab/>"
         "<w:t xml:space=\"preserve\"> c</w:t></w:r>"},
        {QStringLiteral("in  side"), "<w:r><w:t>in  side</w:t></w:r>"},
        {QStringLiteral("two\r\nlines \u0002"),
         "<w:r><w:t>two</w:t><w:br/><w:t xml:space=\"preserve\">lines </w:t></w:r>"},
        {QStringLiteral("\n"), "<w:r><w:br/></w:r>"},
    };
    for (const Case& c : cases) {
        const QString body = bodyOf([&](WordDocument& document) { document.AppendParagraph(c.text); });
        EXPECT_EQ(body.toStdString(), std::string("<w:p/><w:p>") + c.run + "</w:p>") << c.text.toStdString();
    }
}

// Reads the body with an XML reader: the kinds of its blocks in order, and for every table whether
// it has a full grid and a paragraph in each cell.
TEST_F(WordDocumentTest, AdjacentTablesAreKeptApartAndEveryTableHasItsGrid) {
    {
        // Three and seven columns are chosen for the division: 9360 / 3 is 3120 exactly, but 9360
        // / 7 is 1337 with 1 left over, which must go to some column for the sum to be right.
        WordDocument document(path());
        document.AppendTable(3, 1);
        document.AppendTable(7, 2).Row(1).Cell(6).Paragraph(0).AppendRun(QStringLiteral("last"));
        document.AppendParagraph(QStringLiteral("between"));
        document.AppendTable(1, 4);
        document.Save();
    }
    QXmlStreamReader xml(Archive(path()).read("word/document.xml"));
    QStringList blocks;
    int depth = 0;
    int gridColumns = 0;
    int gridWidth = 0;
    int cellsInRow = 0;
    int paragraphsInCell = 0;
    while (xml.readNext() != QXmlStreamReader::EndDocument && !xml.hasError()) {
        const QString name = xml.qualifiedName().toString();
        if (xml.isStartElement()) {
            ++depth;
            // The document element is at depth 1 and the body at 2, so its blocks are at 3. The
            // page setup stands there too but is no block of text.
            if (depth == 3 && name != QLatin1String("w:sectPr")) blocks << name;
            if (name == QLatin1String("w:tblGrid")) gridColumns = gridWidth = 0;
            if (name == QLatin1String("w:gridCol")) {
                ++gridColumns;
                // A column without a readable width adds 0, so the sum below fails for it.
                gridWidth += xml.attributes().value(QLatin1String("w:w")).toInt();
            }
            if (name == QLatin1String("w:tr")) cellsInRow = 0;
            if (name == QLatin1String("w:tc")) paragraphsInCell = 0;
            // Table 3, row 4, cell 5, paragraph 6: the depth keeps paragraphs of the body itself,
            // at 3, out of the count.
            if (name == QLatin1String("w:p") && depth == 6) ++paragraphsInCell;
        } else if (xml.isEndElement()) {
            --depth;
            if (name == QLatin1String("w:tblGrid")) {
                EXPECT_EQ(gridWidth, 9360);
            }
            if (name == QLatin1String("w:tc")) {
                ++cellsInRow;
                EXPECT_EQ(paragraphsInCell, 1);
            }
            if (name == QLatin1String("w:tr")) {
                // The grid stands before the rows of its table, so gridColumns still holds the
                // count of the table this row belongs to.
                EXPECT_EQ(cellsInRow, gridColumns);
            }
        }
    }
    // An error ends the loop as the end of the document does; without this line a broken file
    // would be judged by the part that was read.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // One paragraph is put between the first two tables, since word processors join tables that
    // touch. The second table gets none of its own, as the text "between" already parts it from
    // the third; the last is closed off by one.
    EXPECT_EQ(blocks, QStringList({"w:p", "w:tbl", "w:p", "w:tbl", "w:p", "w:tbl", "w:p"}));
}

TEST_F(WordDocumentTest, OnlyTheFirstAndLastRowsStayReachableAndRowsKeepTheirOrder) {
    WordDocument document(path());
    WordTable table = document.AppendTable(1, 3);  // rows 0 and 2 stay, row 1 is written out
    // Row 2 is the last row at this moment and can be had; the rows added next push it out of
    // reach while the handle lives on.
    const WordTableRow middle = table.Row(2);
    for (int row = 3; row <= 5; ++row) table.AppendRow();
    for (int row = 0; row <= 5; ++row) {
        // With six rows, 0 and 5 are the ones still held, so a caller must finish a row before
        // adding the next.
        if (row == 0 || row == 5) {
            table.Row(row).Cell(0).Paragraph(0).AppendRun(QString::number(row));
        } else {
            EXPECT_THROW(table.Row(row), WordError) << row;
        }
    }
    EXPECT_THROW(table.Row(6), WordError);
    try {
        middle.Cell(0);  // a handle to a row that has been written out since
        FAIL() << "no error";
    } catch (const WordError& e) {
        EXPECT_STREQ(e.what(),
                     "Row 2 of the table has been written out already and can no longer be changed.");
    }
    // This is why the first row is held back: its heading mark can come at any time before the
    // save.
    table.Row(0).SetRepeatAsHeaderRow(true);  // after rows have followed it
    document.Save();
    EXPECT_EQ(
        Archive(path()).body().toStdString(),
        "<w:p/><w:tbl><w:tblPr><w:tblW w:w=\"9360\" w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/></w:tblPr>"
        "<w:tblGrid><w:gridCol w:w=\"9360\"/></w:tblGrid>"
        "<w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc><w:p><w:r><w:t>0</w:t></w:r></w:p></w:tc></w:tr>" +
            std::string("<w:tr><w:tc><w:p/></w:tc></w:tr>") + "<w:tr><w:tc><w:p/></w:tc></w:tr>" +
            "<w:tr><w:tc><w:p/></w:tc></w:tr>" + "<w:tr><w:tc><w:p/></w:tc></w:tr>" +
            "<w:tr><w:tc><w:p><w:r><w:t>5</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/>");
}

// Most cases sit just outside a limit, such as 0 and 64 columns or widths of 1 and 97. They share
// one document and table, so a request that left something behind would show in the checks at the
// end.
TEST_F(WordDocumentTest, InvalidRequestsRaiseErrorsWithAMessage) {
    WordDocument document(path());
    WordTable table = document.AppendTable(2, 1);
    WordParagraph first = document.Paragraph(0);
    const QByteArray bytes("picture");
    struct Case {
        const char* message;
        std::function<void()> call;
    };
    // The height of 2863311530 is more than a signed 32-bit number holds; narrowed to one it would
    // be -1431655766 and the message would differ. In the last case the constructor itself must
    // throw, as nothing else is called.
    const Case cases[] = {
        {"The document has no paragraph 1.", [&] { document.Paragraph(1); }},
        {"The document has no paragraph -1.", [&] { document.Paragraph(-1); }},
        {"A table cannot have 0 columns.", [&] { document.AppendTable(0, 1); }},
        {"A table cannot have 64 columns.", [&] { document.AppendTable(64, 1); }},
        {"A table cannot have 0 rows.", [&] { document.AppendTable(2, 0); }},
        {"The table has no row 1.", [&] { table.Row(1); }},
        {"The table row has no cell 2.", [&] { table.Row(0).Cell(2); }},
        {"The table row has no cell -1.", [&] { table.Row(0).Cell(-1); }},
        {"A table cell has no paragraph 1.", [&] { table.Row(0).Cell(0).Paragraph(1); }},
        {"There is no table border part 6.", [&] { table.Border(static_cast<WordBorderPart>(6)); }},
        {"There is no border style 2.",
         [&] {
             table.Border(WordBorderPart::Top)
                 .SetBorderStyle(static_cast<WordBorderStyle>(2), 4, 0, kDarkGrey);
         }},
        {"A border cannot be 1 eighths of a point wide.",
         [&] { table.Border(WordBorderPart::Top).SetBorderStyle(WordBorderStyle::Single, 1, 0, kDarkGrey); }},
        {"A border cannot be 97 eighths of a point wide.",
         [&] {
             table.Border(WordBorderPart::Top).SetBorderStyle(WordBorderStyle::Single, 97, 0, kDarkGrey);
         }},
        {"A border cannot stand 32 points from the text.",
         [&] {
             table.Border(WordBorderPart::Top).SetBorderStyle(WordBorderStyle::Single, 4, 32, kDarkGrey);
         }},
        {"The border colour is not valid.",
         [&] { table.Border(WordBorderPart::Top).SetBorderStyle(WordBorderStyle::Single, 4, 0, QColor()); }},
        {"There is no paragraph alignment 3.", [&] { first.SetAlignment(static_cast<WordAlignment>(3)); }},
        {"The picture holds no data.",
         [&] { first.AppendRun(QByteArray(), WordPictureType::Png, {}, 1, 1); }},
        {"There is no picture type 3.",
         [&] { first.AppendRun(bytes, static_cast<WordPictureType>(3), {}, 1, 1); }},
        {"A picture cannot be 0 by 60 pixels.",
         [&] { first.AppendRun(bytes, WordPictureType::Png, {}, 0, 60); }},
        {"A picture cannot be 180 by 2863311530 pixels.",
         [&] { first.AppendRun(bytes, WordPictureType::Png, {}, 180, 2863311530LL); }},
        {"The document has no file to be saved to.", [] { WordDocument unnamed{QString()}; }},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no error: " << c.message;
        } catch (const WordError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // None of the refused requests changed the document.
    document.Save();
    // The four parts are those of a document without pictures, so a refused picture has left no
    // media file.
    EXPECT_EQ(Archive(path()).names().size(), 4);
    // Several cases took hold of the top border before their style was refused; that alone must
    // not add a borders element.
    EXPECT_FALSE(Archive(path()).body().contains(QLatin1String("tblBorders")));
}

TEST_F(WordDocumentTest, FailedSaveRaisesLibzipsReasonAndLeavesNoFile) {
    // Two ways to fail: a folder that doesn't exist, and a path that is itself a folder.
    for (const QString& target : {path("missing/out.docx"), dir_.path()}) {
        WordDocument document(target);
        document.AppendParagraph(QStringLiteral("lost"));
        try {
            document.Save();
            ADD_FAILURE() << "saved to " << target.toStdString();
        } catch (const WordError& e) {
            // Only the start is compared, because the reason after it comes from the library and
            // the system.
            EXPECT_TRUE(
                QString::fromUtf8(e.what()).startsWith(QLatin1String("The document could not be written: ")))
                << e.what();
        }
    }
    // Folders are listed as well as files, so creating the absent folder on the way to the failure
    // would count as a leftover too.
    EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(WordDocumentTest, SaveReplacesAnyFileAtThePathAndADroppedDocumentWritesNothing) {
    { WordDocument dropped(path("dropped.docx")); }
    // Save is the one step that makes the file; the destructor must not do it instead.
    EXPECT_FALSE(QFile::exists(path("dropped.docx")));

    QFile old(path());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("not a package at all");
    // Closing writes the buffered bytes to disk, so Save really meets a file that is no zip
    // archive and has to replace it rather than open and extend it.
    old.close();
    WordDocument document(path());
    document.Save();
    EXPECT_EQ(Archive(path()).body().toStdString(), "<w:p/>");
}

}  // namespace
