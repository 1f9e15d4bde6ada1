#include "data/QuorrelDB.h"
#include "platform/widgets/DesignedFont.h"
#include "platform/widgets/ListBox.h"
#include "tests/support/EditorDriver.h"
#include "tests/support/PromptsRecorder.h"
#include "tests/support/TestDatabase.h"
#include "tests/windows/main/MainWindowFixture.h"
#include "windows/main/MainMenuBar.h"
#include "windows/main/winMain.h"

#include <QApplication>
#include <QHeaderView>
#include <QMap>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextItem>

#include <gtest/gtest.h>

#include <vector>

// Every heading of every list the windows show must be drawn whole, in its designed font, inside its
// own column. The heading rows are painted for real onto a surface that records the texts they draw,
// so the widths checked are those of whatever font this machine resolves the design's font to, as
// the header paints it; the test holds no widths of its own.

namespace {

// One run of text a heading row drew, in its viewport's coordinates.
struct DrawnText {
    QString text;
    QFont font;
    qreal left = 0;
    qreal right = 0;
    QRectF clip;  // null when nothing clipped the painter
};

// Keeps the texts and drops everything else.
class TextRecordingEngine : public QPaintEngine {
public:
    TextRecordingEngine() : QPaintEngine(AllFeatures) {}
    std::vector<DrawnText> texts;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    void updateState(const QPaintEngineState&) override {}

    void drawTextItem(const QPointF& origin, const QTextItem& item) override {
        // The header paints each cell with the painter moved to the cell's corner.
        const QTransform toViewport = painter()->worldTransform();
        const QRectF extent = toViewport.mapRect(QRectF(origin.x(), origin.y(), item.width(), 1));
        QRectF clip;
        if (painter()->hasClipping()) clip = toViewport.mapRect(painter()->clipBoundingRect());
        texts.push_back({item.text(), item.font(), extent.left(), extent.right(), clip});
    }

    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
};

// A surface with the measures of the widget painted onto it, so fonts lay out as on screen.
class TextRecordingSurface : public QPaintDevice {
public:
    explicit TextRecordingSurface(const QWidget* source) : source_(source) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    const std::vector<DrawnText>& texts() const { return engine_.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return source_->width();
            case PdmHeight:
                return source_->height();
            case PdmWidthMM:
                return source_->widthMM();
            case PdmHeightMM:
                return source_->heightMM();
            case PdmNumColors:
                return source_->colorCount();
            case PdmDepth:
                return source_->depth();
            case PdmDpiX:
                return source_->logicalDpiX();
            case PdmDpiY:
                return source_->logicalDpiY();
            case PdmPhysicalDpiX:
                return source_->physicalDpiX();
            case PdmPhysicalDpiY:
                return source_->physicalDpiY();
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QWidget* source_;
    mutable TextRecordingEngine engine_;
};

std::vector<DrawnText> paintedTexts(QHeaderView* header) {
    TextRecordingSurface surface(header->viewport());
    header->viewport()->render(&surface);
    return surface.texts();
}

// Each heading, scrolled into view as a user would, drawn whole in the designed font, inside its
// column and inside the list.
void expectHeadingsWhole(ListBox* list) {
    QHeaderView* header = list->horizontalHeader();
    const QFont designed = designedFont(12, Weight::Bold);
    for (int c = 0; c < list->columnCount(); ++c) {
        SCOPED_TRACE(testing::Message() << list->objectName().toStdString() << " heading \""
                                        << list->heading(c).toStdString() << "\"");
        list->horizontalScrollBar()->setValue(header->sectionPosition(c));
        const int left = header->sectionViewportPosition(c);
        const int right = left + header->sectionSize(c);
        QString drawn;
        for (const DrawnText& text : paintedTexts(header)) {
            if (text.left < left || text.left >= right) continue;
            drawn += text.text;
            EXPECT_EQ(text.font.family(), designed.family());
            EXPECT_EQ(text.font.pixelSize(), designed.pixelSize());
            EXPECT_TRUE(text.font.bold());
            EXPECT_LE(text.right, right) << "the column is " << header->sectionSize(c) << " px wide";
            EXPECT_LE(text.right, header->viewport()->width()) << "no scrolling shows it whole";
            if (!text.clip.isNull()) {
                EXPECT_LE(text.right, text.clip.right()) << "cut off at " << text.clip.right() - left;
            }
        }
        EXPECT_EQ(drawn, list->heading(c));
    }
}

class ListHeadingsTest : public ::testing::Test {
protected:
    void TearDown() override {
        closeEveryWindow();
        editor::deleteClosedWindows();
    }

    // Enough records that every list needs its vertical scroll bar, which takes its room from the
    // columns. The first project (first by name, too) has the lines.
    static void seedWorkshop() {
        for (int i = 0; i < 30; ++i) {
            const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
            QuorrelDB::AddProject(QStringLiteral("Project ") + n, QString(), 1, 20, 10);
            QuorrelDB::AddMaterial(QStringLiteral("Material ") + n, n, QStringLiteral("pc"), 2, 100, 5);
            QuorrelDB::AddTool(QStringLiteral("Tool ") + n, 100, 50);
        }
        const std::int64_t project = editor::firstId("SELECT MIN(id) FROM projects");
        for (int i = 0; i < 12; ++i) {
            QuorrelDB::AddProjectMaterial(project, editor::firstId("SELECT MIN(id) FROM materials") + i, 1);
            QuorrelDB::AddProjectTool(project, editor::firstId("SELECT MIN(id) FROM tools") + i, 1);
        }
    }

    static void settle() {
        for (int round = 0; round < 3; ++round) QApplication::processEvents();
    }

    TestDatabase db;
    PromptsRecorder::Installed rec;
};

TEST_F(ListHeadingsTest, EveryHeadingOfEveryListShowsWholeInItsDesignedFont) {
    seedWorkshop();
    winMain* main = winMain::instance();
    main->show();
    // Every window of the program, so that a list added anywhere is found and checked.
    for (const char* button : {"btnMaterials", "btnTools", "btnProjects", "btnReceipt"}) {
        editor::press(main, button);
    }
    for (const char* item : {"FileBusinessInfo", "HelpAbout", "HelpLicenseAgreement"}) {
        MainMenuBar::instance()->item(QLatin1String(item))->trigger();
    }
    settle();

    QMap<QString, ListBox*> lists;  // by window class and list name
    QMap<QWidget*, QSize> designedSizes;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        designedSizes[window] = window->size();
        for (ListBox* list : window->findChildren<ListBox*>()) {
            lists[QString::fromLatin1(window->metaObject()->className()) + '.' + list->objectName()] = list;
        }
    }
    ASSERT_EQ(lists.keys(),
              QStringList({"MaterialEntryWindow.lstMaterials", "ProjectEntryWindow.lstProjectMaterials",
                           "ProjectEntryWindow.lstProjectTools", "ProjectEntryWindow.lstProjects",
                           "ReceiptWindow.lstReceiptItems", "ToolEntryWindow.lstTools",
                           "winMain.lstMaterials", "winMain.lstProjects"}));

    QWidget* projects = lists["ProjectEntryWindow.lstProjects"]->window();
    editor::clickRow(projects, "lstProjects", 0);
    QWidget* receipt = lists["ReceiptWindow.lstReceiptItems"]->window();
    for (int i = 0; i < 20; ++i) editor::press(receipt, "btnAddProject");
    settle();

    for (const bool smallest : {false, true}) {
        for (auto [window, designedSize] : designedSizes.asKeyValueRange()) {
            window->resize(smallest ? window->minimumSize() : designedSize);
        }
        settle();
        for (auto [name, list] : lists.asKeyValueRange()) {
            SCOPED_TRACE(testing::Message() << name.toStdString() << " in a window of "
                                            << list->window()->width() << " x " << list->window()->height());
            ASSERT_TRUE(list->verticalScrollBar()->isVisible()) << "the list needs more rows";
            expectHeadingsWhole(list);
        }
    }
}

}  // namespace
