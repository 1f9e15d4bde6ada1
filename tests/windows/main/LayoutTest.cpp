// Where every control stands at the design size, in a larger window and at the minimum size, and
// how the keyboard focus moves.
#include "tests/windows/main/MainWindowFixture.h"

#include "platform/widgets/CustomButton.h"
#include "platform/widgets/ListBox.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QTest>

namespace {

// Compares the main window with a table of expected rectangles, then checks its fonts, captions,
// column settings and Tab order. The geometry case takes one window through the table's content
// sizes in turn and checks each row at each size; the caption case reads the design widths again
// as the room a text may take. Controls are looked up by object name through the fixture's
// child(), so openMain() has to run first in each case. Beyond the table the cases share nothing,
// as the fixture destroys the window after each.
struct Placement {
    const char* name;
    // Rectangles are x, y, width, height. The differences between the columns show the anchoring:
    // 200 more in width and 100 more in height move btnReceipt from (910, 588) to (1110, 688),
    // while lstMaterials keeps its top at 340 and grows from 190 to 290.
    QRect design;   // content area 1040 x 640
    QRect larger;   // 1240 x 740
    // The content is 120 lower than the design here. lstMaterials shrinks from 190 to 70, and the
    // format boxes, 24 high by design, would come to -96 and are expected at 0.
    QRect minimum;  // 900 x 520
};

// clang-format off
const Placement kPlacements[] = {
    {"lblMaterialsMetric", {20, 20, 210, 28},   {20, 20, 210, 28},    {20, 20, 210, 28}},
    {"lblToolsMetric",     {250, 20, 180, 28},  {250, 20, 180, 28},   {250, 20, 180, 28}},
    {"lblProjectsMetric",  {450, 20, 190, 28},  {450, 20, 190, 28},   {450, 20, 190, 28}},
    {"lblLowStockMetric",  {660, 20, 220, 28},  {660, 20, 220, 28},   {660, 20, 220, 28}},
    {"btnReceipt",         {910, 588, 110, 32}, {1110, 688, 110, 32}, {770, 468, 110, 32}},
    {"lstProjects",        {20, 60, 1000, 260}, {20, 60, 1200, 260},  {20, 60, 860, 260}},
    {"lstMaterials",       {20, 340, 1000, 190},{20, 340, 1200, 290}, {20, 340, 860, 70}},
    {"btnMaterials",       {20, 588, 80, 32},   {20, 688, 80, 32},    {20, 468, 80, 32}},
    {"btnTools",           {112, 588, 80, 32},  {112, 688, 80, 32},   {112, 468, 80, 32}},
    {"btnProjects",        {204, 588, 80, 32},  {204, 688, 80, 32},   {204, 468, 80, 32}},
    {"btnInventory",       {343, 588, 110, 32}, {343, 688, 110, 32},  {343, 468, 110, 32}},
    {"btnLowStock",        {465, 588, 110, 32}, {465, 688, 110, 32},  {465, 468, 110, 32}},
    {"btnInvoice",         {587, 588, 110, 32}, {587, 688, 110, 32},  {587, 468, 110, 32}},
    {"btnRefresh",         {750, 588, 110, 32}, {950, 688, 110, 32},  {610, 468, 110, 32}},
    {"chkXLSX",            {396, 552, 70, 24},  {396, 552, 70, 124},  {396, 552, 70, 0}},
    {"chkDOCX",            {476, 552, 70, 24},  {476, 552, 70, 124},  {476, 552, 70, 0}},
    {"chkPDF",             {556, 552, 70, 24},  {556, 552, 70, 124},  {556, 552, 70, 0}},
};
// clang-format on

}  // namespace

class LayoutTest : public MainWindowTest {
protected:
    // Resizes the window so that its content area (below the menu bar) gets the given size.
    QSize resizeContent(QSize content) {
        // Measured on every call, so the expected sizes don't depend on how high the menu bar is
        // on this desktop.
        const QSize chrome = win->size() - win->centralWidget()->size();
        win->resize(content + chrome);
        QCoreApplication::processEvents();
        // The size really reached, which is not the requested one when a limit applies: asking for
        // 700 x 400 gives 900 x 520.
        return win->centralWidget()->size();
    }
};

TEST_F(LayoutTest, ControlsFollowTheirAnchors) {
    openMain();
    QCoreApplication::processEvents();
    // The design column holds only at this exact size, so the case stops here rather than report
    // every control as misplaced.
    ASSERT_EQ(win->centralWidget()->size(), QSize(1040, 640));
    for (const Placement& p : kPlacements) EXPECT_EQ(child<QWidget>(p.name)->geometry(), p.design) << p.name;

    ASSERT_EQ(resizeContent({1240, 740}), QSize(1240, 740));
    for (const Placement& p : kPlacements) EXPECT_EQ(child<QWidget>(p.name)->geometry(), p.larger) << p.name;

    // The window goes straight from the larger size to the minimum, 340 narrower and 220 lower, so
    // the rectangles must also come out right when the resize doesn't start from the design size.
    ASSERT_EQ(resizeContent({900, 520}), QSize(900, 520));
    for (const Placement& p : kPlacements) EXPECT_EQ(child<QWidget>(p.name)->geometry(), p.minimum) << p.name;

    // It cannot be made smaller than that, and its content area cannot grow beyond 32000 x 32000.
    EXPECT_EQ(resizeContent({700, 400}), QSize(900, 520));
    // maximumSize() covers the menu bar too, so what lies outside the content area is taken off
    // before comparing.
    EXPECT_EQ(win->maximumSize() - (win->size() - win->centralWidget()->size()), QSize(32000, 32000));
}

TEST_F(LayoutTest, DesignedLookOfControls) {
    openMain();
    EXPECT_EQ(win->windowTitle(), "Tesmor Quorrel - No database loaded");
    EXPECT_EQ(win->menuBar(), MainMenuBar::instance());
    for (const char* name :
         {"lblMaterialsMetric", "lblToolsMetric", "lblProjectsMetric", "lblLowStockMetric"}) {
        auto* label = child<QLabel>(name);
        // pixelSize() is -1 for a font set in points, so this also proves that the size was given
        // in pixels.
        EXPECT_EQ(label->font().pixelSize(), 18) << name;
        EXPECT_TRUE(label->font().bold()) << name;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black)) << name;
    }
    const std::pair<const char*, const char*> captions[] = {
        {"btnReceipt", "Receipt Export"},
        {"btnMaterials", "Materials"},
        {"btnTools", "Tools"},
        {"btnProjects", "Projects"},
        {"btnInventory", "Export Inventory"},
        {"btnLowStock", "Export Low Stock"},
        {"btnInvoice", "Export Invoice"},
        {"btnRefresh", "Refresh"},
        {"chkXLSX", "XLSX"},
        {"chkDOCX", "DOCX"},
        {"chkPDF", "PDF"},
    };
    for (const auto& [name, caption] : captions) {
        auto* button = child<QAbstractButton>(name);
        EXPECT_EQ(button->text(), caption);
        EXPECT_EQ(button->font().pixelSize(), 12) << name;
        EXPECT_TRUE(button->font().bold()) << name;
    }
    // std::pair turns the literals into const char*, which gives both entries one type although
    // their texts differ in length; the braced list needs that.
    for (const auto& [name, widths] : {std::pair{"lstProjects", "50,240,90,100,90,120,*"},
                                       std::pair{"lstMaterials", "50,210,110,80,110,110,*"}}) {
        auto* list = child<ListBox>(name);
        EXPECT_EQ(list->columnCount(), 7) << name;
        EXPECT_EQ(list->columnWidths(), widths) << name;
        EXPECT_EQ(list->font().pixelSize(), 12) << name;
        EXPECT_FALSE(list->font().bold()) << name;
    }
}

// The design's sizes go to the designed controls alone. The menus, and whatever else the desktop draws
// for the program, keep the desktop's own font, and nothing changes how fonts are measured for the
// whole process (that would reach the programs it starts, too).
TEST_F(LayoutTest, MenusAndTheApplicationKeepTheDesktopFont) {
    openMain();
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_FONT_DPI"))
        << "a font resolution is set for the whole process (or the tests were started with one)";
    EXPECT_EQ(QApplication::font(), QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // QApplication::font(widget) is the default for that widget's class, which a desktop may set
    // apart from the general font.
    EXPECT_EQ(win->menuBar()->font(), QApplication::font(win->menuBar()));
    for (const char* name : {"FileMenu", "EditMenu", "HelpMenu"}) {
        const QMenu* menu = MainMenuBar::instance()->menu(QLatin1String(name));
        ASSERT_NE(menu, nullptr) << name;
        EXPECT_EQ(menu->font(), QApplication::font(menu)) << name;
    }
}

TEST_F(LayoutTest, TabMovesThroughListsAndFormatBoxesOnly) {
    openMain();
    // A widget gets the keyboard focus only in the active window, so activation is requested and
    // confirmed before setFocus().
    win->activateWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), win);
    child<ListBox>("lstProjects")->setFocus();

    QStringList visited;
    // Five stops are recorded and five Tabs sent. The fifth Tab leaves chkPDF and must wrap round
    // to the first list, which is checked after the loop.
    for (int i = 0; i < 5; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        visited << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(visited, QStringList({"lstProjects", "lstMaterials", "chkXLSX", "chkDOCX", "chkPDF"}));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "lstProjects");
}

TEST_F(LayoutTest, ButtonAndMetricCaptionsFitTheirDesignedWidths) {
    openMain();
    for (const Placement& p : kPlacements) {
        const auto* widget = child<QWidget>(p.name);
        QString caption;
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) caption = button->text();
        if (const auto* label = qobject_cast<const QLabel*>(widget)) caption = label->text();
        // The lists are neither buttons nor labels and arrive here with an empty caption. Check
        // boxes are QAbstractButtons, so they have to be left out by name.
        if (caption.isEmpty() || qobject_cast<const QCheckBox*>(widget)) continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            // The metric labels must hold a count of several digits too.
            caption = label->text().section(':', 0, 0) + QStringLiteral(": 100000");
        }
        // A CustomButton may draw its caption in a smaller font than font() reports, so the width
        // is measured with the font it draws with.
        const auto* button = qobject_cast<const CustomButton*>(widget);
        const QFont drawnWith = button ? button->captionFont() : widget->font();
        // Four pixels are kept spare: an 80 pixel button leaves 76 for its caption.
        EXPECT_LE(QFontMetrics(drawnWith).horizontalAdvance(caption) + 4, p.design.width()) << p.name;
        // Only a caption that would not fit is drawn smaller, and never below 10 pixels here.
        EXPECT_GE(drawnWith.pixelSize(), 10) << p.name;
    }
}
