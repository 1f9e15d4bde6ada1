/*
 * Checks how the project window is laid out, painted and opened, and what its pickers list.
 * Geometry is compared with a table of designed rectangles, scaled to several window sizes by a
 * small anchoring rule; the two line lists follow a different rule on narrow windows and have a
 * test of their own. Painting is checked by grabbing widgets into images and sampling or counting
 * pixels. The remaining tests cover starting values, tab order, closing, and how the pickers build
 * and refresh their items.
 */
#include "tests/windows/project/ProjectWindowFixture.h"

#include "tests/support/SpellTesting.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>

namespace {

// One expected control. The row's position in kControls matters as well, since it is compared with
// the order of the window's children.
struct Designed {
    const char* name;
    QRect rect;           // at the designed size of 1038 x 760
    QPoint moves;         // how far it moves per pixel of added width and height (0 or 1)
    QPoint grows;         // how much it grows per pixel of added width and height
    const char* caption;  // labels and buttons; nullptr for the others
};

// Creation order, designed rectangles and anchoring of all 29 controls.
const Designed kControls[] = {
    {"lstProjects", {20, 20, 998, 250}, {0, 0}, {1, 1}, nullptr},
    {"txtName", {20, 300, 220, 24}, {0, 1}, {0, 0}, nullptr},
    {"lblName", {20, 278, 220, 20}, {0, 1}, {0, 0}, "Project Name"},
    {"txtLaborHours", {260, 300, 90, 24}, {0, 1}, {0, 0}, nullptr},
    {"lblLaborHours", {260, 278, 90, 20}, {0, 1}, {0, 0}, "Labor Hours"},
    {"txtLaborRate", {370, 300, 100, 24}, {0, 1}, {0, 0}, nullptr},
    {"lblLaborRate", {370, 278, 100, 20}, {0, 1}, {0, 0}, "Hourly Rate"},
    {"txtMarkup", {490, 300, 90, 24}, {0, 1}, {0, 0}, nullptr},
    {"lblMarkup", {490, 278, 90, 20}, {0, 1}, {0, 0}, "Markup %"},
    {"txtDescription", {20, 358, 560, 70}, {0, 1}, {0, 0}, nullptr},
    {"lblDescription", {20, 336, 560, 20}, {0, 1}, {0, 0}, "Description"},
    {"popMaterials", {620, 300, 210, 24}, {0, 1}, {0, 0}, nullptr},
    {"lblMaterialID", {620, 278, 210, 20}, {0, 1}, {0, 0}, "Material"},
    {"txtQuantityUsed", {850, 300, 100, 24}, {0, 1}, {0, 0}, nullptr},
    {"lblQuantityUsed", {850, 278, 100, 20}, {0, 1}, {0, 0}, "Quantity"},
    {"popTools", {620, 360, 210, 24}, {0, 1}, {0, 0}, nullptr},
    {"lblToolID", {620, 338, 210, 20}, {0, 1}, {0, 0}, "Tool"},
    {"txtToolHours", {850, 360, 100, 24}, {0, 1}, {0, 0}, nullptr},
    {"lblToolHours", {850, 338, 100, 20}, {0, 1}, {0, 0}, "Tool Hours"},
    {"btnSaveProject", {20, 450, 120, 32}, {0, 1}, {0, 0}, "Save Project"},
    {"btnNew", {152, 450, 100, 32}, {0, 1}, {0, 0}, "New"},
    {"btnDelete", {264, 450, 100, 32}, {0, 1}, {0, 0}, "Delete"},
    {"btnAddMaterial", {678, 450, 120, 32}, {1, 1}, {0, 0}, "Add Material"},
    {"btnAddTool", {810, 450, 100, 32}, {1, 1}, {0, 0}, "Add Tool"},
    {"btnClose", {918, 710, 100, 32}, {1, 1}, {0, 0}, "Close"},
    {"lblProjectMaterials", {20, 492, 450, 20}, {0, 1}, {0, 0}, "Project Materials"},
    {"lstProjectMaterials", {20, 515, 474, 183}, {0, 1}, {0, 0}, nullptr},
    {"lblProjectTools", {514, 494, 460, 20}, {1, 1}, {0, 0}, "Project Tools"},
    {"lstProjectTools", {514, 515, 504, 183}, {1, 1}, {0, 0}, nullptr},
};

// Below the designed width the two line lists share the bottom row instead of overlapping.
bool sharesBottomRow(const char* name) {
    // Covers the headings as well as the lists, because a heading moves with its list. QByteArray
    // makes == compare the characters instead of the pointers.
    return QByteArray(name) == "lstProjectMaterials" || QByteArray(name) == "lstProjectTools" ||
           QByteArray(name) == "lblProjectMaterials" || QByteArray(name) == "lblProjectTools";
}

// Applies the anchoring to the difference from the designed size, which is negative for a smaller
// window. At 1238 x 860 the differences are 200 and 100, so btnClose moves from (918, 710) to
// (1118, 810) and stays 100 x 32. At 840 x 700 they are -198 and -60, so lstProjects stays at (20,
// 20) and shrinks from 998 x 250 to 800 x 190.
QRect expectedAt(const Designed& d, QSize size) {
    const int dx = size.width() - 1038;
    const int dy = size.height() - 760;
    return {d.rect.x() + d.moves.x() * dx, d.rect.y() + d.moves.y() * dy, d.rect.width() + d.grows.x() * dx,
            d.rect.height() + d.grows.y() * dy};
}

// Empty for a widget that is neither a label nor a button; the caller asks only where the table
// gives a caption.
QString captionOf(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    return {};
}

}  // namespace

TEST_F(ProjectWindowTest, ControlsStandWhereDesignedAndFollowTheirEdges) {
    openWindow();
    EXPECT_EQ(window->windowTitle(), "Projects");
    EXPECT_EQ(window->size(), QSize(1038, 760));
    EXPECT_EQ(window->minimumSize(), QSize(840, 700));
    EXPECT_TRUE(window->isWindow());
    EXPECT_FALSE(window->isModal());

    QStringList created;
    // children() lists direct children in creation order, but raise() and lower() reorder it too,
    // so either would show up here. Nameless helper widgets are left out; a named control missing
    // from the table makes the comparison fail.
    for (QObject* child : window->children()) {
        if (child->isWidgetType() && !child->objectName().isEmpty()) created << child->objectName();
    }
    QStringList designed;
    for (const Designed& d : kControls) designed << d.name;
    EXPECT_EQ(created, designed);

    for (const QSize size : {QSize(1038, 760), QSize(1238, 860), QSize(900, 720), QSize(840, 700)}) {
        window->resize(size);
        QApplication::processEvents();
        // Stops here if the size was not taken, since the expected rectangles below are all worked
        // out from it.
        ASSERT_EQ(window->size(), size);
        for (const Designed& d : kControls) {
            QWidget* w = find<QWidget>(d.name);
            // Skipped only after find(), so these four must still exist at the narrow sizes.
            // LineCostColumnsStayOnScreen checks their placement there.
            if (size.width() < 1038 && sharesBottomRow(d.name)) continue;
            EXPECT_EQ(w->geometry(), expectedAt(d, size))
                << d.name << " at " << size.width() << "x" << size.height();
            if (d.caption) {
                EXPECT_EQ(captionOf(w), d.caption) << d.name;
            }
        }
    }
    // Asking for less than the minimum must give exactly the minimum.
    window->resize(500, 400);
    EXPECT_EQ(window->size(), QSize(840, 700));
}

// The material lines' designed widths leave "Line Cost" no room; every column of both line lists must
// be on screen at the designed size, just under it and at the minimum size, also with a scroll bar, each
// with its heading readable whole.
TEST_F(ProjectWindowTest, LineCostColumnsStayOnScreen) {
    const std::int64_t project = addProject("Box");
    const std::int64_t tool = addTool("Router", 25, 100);
    QuorrelDB::AddProjectTool(project, tool, 2);
    // Twenty lines are more than the 183 px high list can show, which brings up the vertical
    // scroll bar and narrows the room for columns. Zero padding makes the names sort in the order
    // they were added.
    for (int i = 0; i < 20; ++i) {
        const std::int64_t m = addMaterial(QStringLiteral("Material %1").arg(i, 2, 10, QLatin1Char('0')),
                                           QStringLiteral("SKU-%1").arg(i), "sheet", 123.25);
        QuorrelDB::AddProjectMaterial(project, m, 8);
    }
    openWindow();
    clickProject(project);
    ListBox* materials = list("lstProjectMaterials");
    ListBox* tools = list("lstProjectTools");
    ASSERT_EQ(materials->rowCount(), 20);
    // 8 x 123.25 = 986. The lines all have the same quantity and cost, so row 0 stands for the
    // rest whatever their order.
    EXPECT_EQ(materials->cellText(0, 6), "986.0");

    // A little under the designed width too, where the tool lines would already slide over.
    for (const QSize size : {QSize(1038, 760), QSize(988, 760), QSize(840, 700), QSize(1400, 900)}) {
        window->resize(size);
        settle();
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        EXPECT_TRUE(materials->verticalScrollBar()->isVisible());
        // The lists neither overlap nor leave the window.
        EXPECT_LE(materials->geometry().right() + 20, tools->geometry().left());
        EXPECT_GE(materials->geometry().left(), 20);
        EXPECT_LE(tools->geometry().right(), window->width() - 20);
        EXPECT_LT(find<QLabel>("lblProjectMaterials")->geometry().right(),
                  find<QLabel>("lblProjectTools")->geometry().left());
        for (ListBox* l : {materials, tools}) {
            const QHeaderView* header = l->horizontalHeader();
            const int last = l->columnCount() - 1;
            const int lineCostWidth = header->sectionSize(last);
            // The viewport's width already excludes the vertical scroll bar, so a last column
            // ending inside it is not covered by the bar.
            EXPECT_LE(header->sectionViewportPosition(last) + lineCostWidth, l->viewport()->width())
                << l->objectName().toStdString();
            // Asks for 8 px beyond the text, so that the amount is not cut off at the cell's
            // edges.
            EXPECT_GE(lineCostWidth, l->fontMetrics().horizontalAdvance(l->cellText(0, last)) + 8)
                << l->objectName().toStdString();
            // Headings are drawn bold, 4 px in from the cell's left edge and ending 2 px before its right.
            QFont headingFont = header->font();
            // Measured on a bold copy, because the header's own font need not be bold and regular
            // text would come out too narrow.
            headingFont.setBold(true);
            const QFontMetrics heading(headingFont);
            for (int c = 0; c <= last; ++c) {
                EXPECT_LE(heading.horizontalAdvance(l->heading(c)) + 6, header->sectionSize(c))
                    << l->objectName().toStdString() << " " << l->heading(c).toStdString();
            }
        }
    }
}

TEST_F(ProjectWindowTest, FieldsCaptionsHeadingsAndTabOrder) {
    openWindow();
    for (const char* number :
         {"txtLaborHours", "txtLaborRate", "txtMarkup", "txtQuantityUsed", "txtToolHours"}) {
        EXPECT_EQ(text(number), "0.00") << number;
    }
    EXPECT_EQ(text("txtName"), "");
    EXPECT_EQ(text("txtDescription"), "");
    for (QLabel* label : window->findChildren<QLabel*>()) {
        EXPECT_TRUE(label->font().bold()) << label->objectName().toStdString();
        EXPECT_EQ(label->font().pixelSize(), 12);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    }
    for (QWidget* field :
         {find<QWidget>("txtName"), find<QWidget>("txtDescription"), find<QWidget>("txtToolHours")}) {
        EXPECT_EQ(field->palette().color(QPalette::Base), QColor(Qt::white));
        EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::black));
        EXPECT_FALSE(field->font().bold());
        EXPECT_EQ(field->font().pixelSize(), 12);
    }
    for (CustomButton* b : window->findChildren<CustomButton*>()) {
        // Without focus a button takes no part in tabbing, and clicking it leaves the focus in the
        // field being edited.
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(b->currentFaceColor(), QColor(0xE8, 0xEE, 0xF5));
    }

    ListBox* projects = list("lstProjects");
    EXPECT_EQ(projects->heading(1), "Name");
    EXPECT_EQ(projects->heading(6), "Final Price");
    QStringList materialHeadings;
    for (int c = 0; c < 7; ++c) materialHeadings << list("lstProjectMaterials")->heading(c);
    EXPECT_EQ(materialHeadings,
              QStringList({"ID", "Material", "SKU", "Unit", "Qty", "Unit Cost", "Line Cost"}));
    EXPECT_EQ(list("lstProjectTools")->heading(4), "Line Cost");

    // Tab from the project list visits the form in filling order, then the two line lists.
    QStringList tabStops;
    QWidget* w = projects;
    // The focus chain is a ring that also runs through inner widgets such as viewports and scroll
    // bars. Only visible direct children of the window that accept Tab are kept, and the walk ends
    // when it comes back to the project list. Testing at the end lets the starting list be counted
    // itself.
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && w->parentWidget() == window) {
            tabStops << w->objectName();
        }
        w = w->nextInFocusChain();
    } while (w != projects);
    EXPECT_EQ(tabStops, QStringList({"lstProjects", "txtName", "txtLaborHours", "txtLaborRate", "txtMarkup",
                                     "txtDescription", "popMaterials", "txtQuantityUsed", "popTools",
                                     "txtToolHours", "lstProjectMaterials", "lstProjectTools"}));
}

// The description draws its selection only while it has the focus, and its spelling marks either way.
TEST_F(ProjectWindowTest, DescriptionShowsItsSelectionOnlyWithTheFocus) {
    ForcedSpelling spelling;
    openWindow();
    window->activateWindow();
    settle();
    // Focus only takes effect in the active window, so without activation the pixel counts below
    // would mean nothing.
    ASSERT_EQ(QApplication::activeWindow(), window);
    auto* description = find<QTextEdit>("txtDescription");
    description->setFocus();
    type("txtDescription", QStringLiteral("Walnut tray, teh edges oiled"));
    description->selectAll();

    const QColor highlight = description->palette().color(QPalette::Active, QPalette::Highlight);
    // Grabs the viewport afresh on each call, so the count shows how the description is painted at
    // that moment.
    const auto pixels = [description](auto matches) {
        const QImage image = description->viewport()->grab().toImage();
        int found = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) found += matches(image.pixelColor(x, y)) ? 1 : 0;
        return found;
    };
    const auto isHighlight = [&highlight](QColor c) { return c == highlight; };
    // The wavy mark is thin and smoothed, so few of its pixels (none, with some fonts' underline
    // metrics) are pure red; a strongly red-tinted pixel counts.
    const auto isRed = [](QColor c) { return c.red() - std::max(c.green(), c.blue()) > 100; };
    EXPECT_GT(pixels(isHighlight), 0) << "the focused description shows its selection";

    // Focus moves within the same window, which stays active, so losing the focus is the only
    // change.
    find<QLineEdit>("txtName")->setFocus();
    settle();
    EXPECT_EQ(pixels(isHighlight), 0);
    EXPECT_GT(pixels(isRed), 0) << "the misspelled word keeps its red mark";
    EXPECT_TRUE(description->textCursor().hasSelection()) << "hidden, not dropped";

    // Nothing is selected again here; the highlight has to come back from the selection that was
    // kept.
    description->setFocus();
    settle();
    EXPECT_GT(pixels(isHighlight), 0);
}

TEST_F(ProjectWindowTest, HeaderCellsArePaintedGrey) {
    openWindow();
    for (const char* name : {"lstProjects", "lstProjectMaterials", "lstProjectTools"}) {
        QHeaderView* header = list(name)->horizontalHeader();
        const QImage image = header->grab().toImage();
        // Both samples lie 2 px in from a cell's left edge. Heading text starts 4 px in, so they
        // hit the fill and not a letter. The first looks at the last column near the top, the
        // second at the first column halfway down.
        const int lastColumnX = header->sectionViewportPosition(header->count() - 1) + 2;
        EXPECT_EQ(image.pixelColor(lastColumnX, 2), QColor(0xD2, 0xD2, 0xD2)) << name;
        EXPECT_EQ(image.pixelColor(2, image.height() / 2), QColor(0xD2, 0xD2, 0xD2)) << name;
    }
}

TEST_F(ProjectWindowTest, OneWindowAtATimeAndCloseDiscardsIt) {
    const std::int64_t id = addProject("Box");
    ProjectEntryWindow* first = openWindow();
    EXPECT_EQ(ProjectEntryWindow::instance(), first);
    ProjectEntryWindow::instance()->show();
    int open = 0;
    // Counts real top-level windows, so a second one would be found even if instance() kept
    // returning the first.
    for (QWidget* top : QApplication::topLevelWidgets())
        open += qobject_cast<ProjectEntryWindow*>(top) ? 1 : 0;
    EXPECT_EQ(open, 1);

    clickProject(id);
    type("txtLaborRate", "99");
    // QPointer turns null when the window is destroyed, which separates closing from deletion:
    // existingInstance() is already null after the click, and the object is gone once the deferred
    // deletion is delivered.
    QPointer<ProjectEntryWindow> closing(first);
    press("btnClose");
    EXPECT_EQ(ProjectEntryWindow::existingInstance(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());

    // The new window must show neither the old selection nor the unsaved rate of 99, while the
    // project itself is still listed from the database.
    openWindow();
    EXPECT_EQ(selectedProject(), 0);
    EXPECT_EQ(text("txtLaborRate"), "0.00");
    EXPECT_EQ(list("lstProjects")->rowCount(), 1);
}

TEST_F(ProjectWindowTest, ClosesWhenAnotherDatabaseIsCreatedOrLoaded) {
    // Kept before the switch, so that the second half can load the first database again.
    const QString first = db.path();
    openWindow();
    QuorrelDB::CreateNewDatabase(db.file("other.sqlite"), true);
    EXPECT_EQ(ProjectEntryWindow::existingInstance(), nullptr);

    openWindow();
    QuorrelDB::OpenDatabase(first);
    EXPECT_EQ(ProjectEntryWindow::existingInstance(), nullptr);
    // Switching databases closes the window without showing a message.
    EXPECT_TRUE(rec->messages.isEmpty());
}

// ---- pickers ----

TEST_F(ProjectWindowTest, PickerItemTextsCarryTheIdAndDescribeTheRecord) {
    struct Material {
        const char* name;
        const char* sku;
        const char* unit;
        const char* shown;  // after "<id> - "
    };
    // An SKU that is empty or only blanks loses its parentheses, while " MP " keeps its spaces
    // because it is not trimmed for display. The oak's name contains the separator " - " itself,
    // and the lower-case "ash" shows the sort order.
    const Material materials[] = {
        {"Walnut board", "WB-12", "board", "Walnut board (WB-12) [board]"},
        {"Pine", "", "plank", "Pine [plank]"},
        {"Spruce", "   ", "plank", "Spruce [plank]"},
        {"Maple", " MP ", "board", "Maple ( MP ) [board]"},
        {"Oak - quarter sawn", "OQ", "board", "Oak - quarter sawn (OQ) [board]"},
        {"ash", "A1", "board", "ash (A1) [board]"},
    };
    QMap<QString, QString> expectedMaterials;  // by name, the order the picker must follow
    for (const Material& m : materials) {
        const std::int64_t id = addMaterial(m.name, m.sku, m.unit, 1);
        expectedMaterials[m.name] = QString::number(id) + " - " + m.shown;
    }
    struct Tool {
        const char* name;
        double cost;
        int lifespan;
        const char* shown;
    };
    // The rate is cost divided by lifespan hours, rounded to cents: 125 / 100 = 1.25 and 100 / 3 =
    // 33.33. The kiln covers thousands separators and rounds 1234567.891 to 1,234,567.89.
    const Tool tools[] = {{"Band saw", 125, 100, "Band saw ($1.25/hr)"},
                          {"Lathe", 100, 3, "Lathe ($33.33/hr)"},
                          {"Kiln", 1234567.891, 1, "Kiln ($1,234,567.89/hr)"}};
    QMap<QString, QString> expectedTools;
    for (const Tool& t : tools)
        expectedTools[t.name] = QString::number(addTool(t.name, t.cost, t.lifespan)) + " - " + t.shown;

    const std::int64_t project = addProject("Box");
    openWindow();
    const auto items = [](QComboBox* pop) {
        QStringList texts;
        for (int i = 0; i < pop->count(); ++i) texts << pop->itemText(i);
        return texts;
    };
    // QMap orders by code point, as the database orders names: capitals before small letters.
    EXPECT_EQ(items(find<QComboBox>("popMaterials")), expectedMaterials.values());
    EXPECT_EQ(items(find<QComboBox>("popTools")), expectedTools.values());
    EXPECT_EQ(find<QComboBox>("popMaterials")->currentIndex(), 0);

    // The id is read up to the first " - " only.
    clickProject(project);
    pick("popMaterials", "Oak - quarter sawn");
    press("btnAddMaterial");
    // The oak was added fifth of six, just before "ash", so its id is one less than the last. If
    // no line had been added, number() would return -1.0 and the comparison would fail.
    EXPECT_EQ(number("SELECT material_id FROM project_materials WHERE project_id = ?", project),
              double(lastId("materials") - 1));
}

TEST_F(ProjectWindowTest, ActivationRebuildsThePickers) {
    addMaterial("Birch ply", "", "sheet", 3.5);
    addMaterial("Cedar", "", "board", 5);
    openWindow();
    // Moves the picker off its first item, so that index 0 further down proves the selection was
    // reset.
    pick("popMaterials", "Cedar");
    // Added behind the open window's back; the pickers are checked only after the activation
    // event.
    addMaterial("Alder", "", "board", 2);
    addTool("Router", 25, 100);

    QEvent activate(QEvent::WindowActivate);
    // Sent directly, so the handler has finished when the call returns and the test does not
    // depend on the desktop's real activation.
    QApplication::sendEvent(window, &activate);
    auto* materials = find<QComboBox>("popMaterials");
    EXPECT_EQ(materials->count(), 3);
    EXPECT_EQ(materials->currentIndex(), 0);
    // Alder was added last but sorts first by name, so a picker that merely appended new items
    // would fail here.
    EXPECT_TRUE(materials->currentText().contains("Alder"));
    EXPECT_EQ(find<QComboBox>("popTools")->count(), 1);
}
