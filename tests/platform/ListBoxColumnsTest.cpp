#include "platform/widgets/DesignedFont.h"
#include "platform/widgets/ListBox.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// A heading no font draws in 10 px; the one-letter headings fit 200 px in any.
const QString kLong = QStringLiteral("Hourly Depreciation");

struct ColumnsCase {
    const char* what;
    QString widths;  // the last column is always "*"
    QStringList headings;
    int listWidth;
    bool scrolls;  // the columns outgrow the list
};

void settle() {
    for (int round = 0; round < 3; ++round) QApplication::processEvents();
}

}  // namespace

// Designed widths stay as they are where the heading fits; a column too narrow for its heading gets
// exactly the heading's room, no more, and the list scrolls sideways when the columns outgrow it.
TEST(ListBoxColumns, ADesignedWidthGivesWayOnlyToItsHeading) {
    const ColumnsCase cases[] = {
        {"every heading fits", "200,200,*", {"A", "B", "C"}, 600, false},
        {"a fixed column too narrow", "10,200,*", {kLong, "B", "C"}, 700, false},
        {"the rest too narrow", "200,200,*", {"A", "B", kLong}, 300, true},
    };
    for (const ColumnsCase& c : cases) {
        SCOPED_TRACE(c.what);
        ListBox list;
        list.setColumnCount(int(c.headings.size()));
        list.setColumnWidths(c.widths);
        list.resize(c.listWidth, 200);
        list.show();
        // As the windows do it: the headings come after the widths.
        list.setHeadings(c.headings);
        settle();

        const QHeaderView* header = list.horizontalHeader();
        const QStringList designed = c.widths.split(',');
        const int last = list.columnCount() - 1;
        for (int col = 0; col < last; ++col) {
            EXPECT_EQ(header->sectionSize(col),
                      std::max(designed[col].toInt(), list.standardHeadingWidth(col)))
                << "column " << col;
        }
        const int viewport = list.viewport()->width();
        if (c.scrolls) {
            EXPECT_EQ(header->sectionSize(last), list.standardHeadingWidth(last));
            EXPECT_GT(header->length(), viewport);
        } else {
            EXPECT_EQ(header->length(), viewport) << "the last column takes the rest";
        }
        EXPECT_EQ(list.horizontalScrollBar()->maximum(), std::max(0, header->length() - viewport));
    }
}

// A larger font needs more room for the same heading, on a list already laid out.
TEST(ListBoxColumns, ALargerFontWidensTheColumns) {
    ListBox list;
    list.setColumnCount(2);
    list.setColumnWidths(QStringLiteral("10,*"));
    list.setHeadings({kLong, "B"});
    list.resize(400, 200);
    list.show();
    settle();
    const int before = list.horizontalHeader()->sectionSize(0);
    list.setFont(designedFont(list.font().pixelSize() * 2));
    settle();
    EXPECT_GT(list.horizontalHeader()->sectionSize(0), before);
    EXPECT_EQ(list.horizontalHeader()->sectionSize(0), list.standardHeadingWidth(0));
}
