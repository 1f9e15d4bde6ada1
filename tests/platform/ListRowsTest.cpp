/*
 * Drives the packed row store through a fixed series of edits and, after each one, compares its
 * cells with a plain list of string lists that received the same edit. The steps share both
 * containers and depend on the order they are listed in, since each starts from what the one
 * before left. A second test fills a list box through its bulk UTF-8 interface and its QString
 * interface, then reads cells back through the record interface and the Qt model.
 */
#include "platform/widgets/ListBox.h"
#include "platform/widgets/ListRows.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<QStringList>;

void append(ListRows& rows, const QStringList& cells) {
    std::vector<std::string> utf8;
    for (const QString& cell : cells) utf8.push_back(cell.toStdString());
    // The views are taken only once utf8 is complete: a growing vector moves its strings, and a
    // short string carries its characters with it, which would leave earlier views dangling.
    const std::vector<std::string_view> views(utf8.begin(), utf8.end());
    rows.append(views);
}

// Every cell, one column beyond the widest row included, against what a plain list of rows holds.
void expectSame(const ListRows& rows, const Rows& expected) {
    // Stops here on a count mismatch, because the loop below indexes expected with row numbers
    // taken from rows.
    ASSERT_EQ(rows.rowCount(), static_cast<int>(expected.size()));
    for (int r = -1; r <= rows.rowCount(); ++r) {
        for (int c = -1; c <= 5; ++c) {
            // QStringList::value() gives an empty string past the end of a short row, so a missing
            // column expects the same as a row outside the list.
            const QString want =
                r >= 0 && r < rows.rowCount() && c >= 0 ? expected[size_t(r)].value(c) : QString();
            EXPECT_EQ(rows.cell(r, c), want) << "row " << r << ", column " << c;
        }
    }
}

}  // namespace

// Rows are packed into shared buffers, so every edit in the middle has to move the cells after it
// exactly; each step is checked against a plain list of rows doing the same.
TEST(ListRows, EditsInTheMiddleKeepEveryOtherCell) {
    const QStringList fruit{"1", QString::fromUtf8("Poire \xC3\xA9t\xC3\xA9"), "", "2.5"};
    const QStringList emoji{"2", QString::fromUtf8("\xF0\x9F\x8C\xB2 Pine"), "SKU-9"};
    const QStringList cjk{"3", QString::fromUtf8("\xE6\x9C\xA8\xE6\x9D\x90"), "x", "4", "5"};
    ListRows rows;
    Rows expected;
    const struct Step {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"append three rows",
         [&] {
             for (const QStringList& row : {fruit, emoji, cjk}) {
                 append(rows, row);
                 expected.push_back(row);
             }
         }},
        {"append a row without cells",
         [&] {
             append(rows, {});
             expected.push_back({});
         }},
        {"longer text in the middle",
         [&] {
             // The cell grows from 9 UTF-8 bytes to 23, so "SKU-9" and both rows after it must
             // still read the same.
             rows.setCell(1, 1, "Douglas fir, rough sawn");
             expected[1][1] = "Douglas fir, rough sawn";
         }},
        {"shorter text in the first cell",
         [&] {
             rows.setCell(0, 0, "");
             expected[0][0] = "";
         }},
        {"a cell beyond the row's last",
         [&] {
             // Row 1 has cells 0 to 2; writing column 4 must also create column 3, empty.
             rows.setCell(1, 4, "far");
             expected[1] << ""
                         << "far";
         }},
        {"a cell in the empty row",
         [&] {
             rows.setCell(3, 1, "late");
             expected[3] = QStringList{"", "late"};
         }},
        {"remove the middle row",
         [&] {
             rows.removeRow(1);
             expected.erase(expected.begin() + 1);
         }},
        {"remove the first row",
         [&] {
             rows.removeRow(0);
             expected.erase(expected.begin());
         }},
        {"rows out of range change nothing",
         [&] {
             // Two rows are left by now, so 5 and 9 lie past the end and -1 before the start.
             rows.removeRow(5);
             rows.setCell(-1, 0, "x");
             rows.setCell(9, 0, "x");
         }},
        {"clear and refill",
         [&] {
             rows.clear();
             expected.clear();
             append(rows, emoji);
             expected.push_back(emoji);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        expectSame(rows, expected);
    }
}

// The list box takes rows both ways: from the data store's fillers as UTF-8 and from windows as
// QStrings, and reads them back the same through RecordList and for display.
TEST(ListRows, ListBoxReadsBackWhatEitherWayOfAddingGave) {
    ListBox list;
    list.setColumnCount(3);
    RecordList& records = list;
    const std::string_view utf8Cells[] = {"7", "\xC3\x89rable", ""};
    records.beginBulkUpdate();
    records.removeAllRows();
    records.addUtf8Row(utf8Cells);
    records.endBulkUpdate();
    // The accented literal is split because a hex escape takes in every hex digit after it, and
    // the a would become part of \xA9.
    list.addRow({"8",
                 QString::fromUtf8("\xC3\x89pic\xC3\xA9"
                                   "a"),
                 "9.5"});
    list.setCellText(0, 2, "12");
    ASSERT_EQ(records.rowCount(), 2);
    EXPECT_EQ(records.cellText(0, 1), QString::fromUtf8("\xC3\x89rable"));
    EXPECT_EQ(records.cellText(0, 2), "12");
    EXPECT_EQ(list.model()->index(1, 1).data().toString(), QString::fromUtf8("\xC3\x89pic\xC3\xA9"
                                                                             "a"));
    EXPECT_EQ(list.model()->index(1, 2).data().toString(), "9.5");
    list.removeRowAt(0);
    EXPECT_EQ(records.cellText(0, 0), "8");
}
