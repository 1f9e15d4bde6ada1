/*
 * Shows rows of text as a table whose columns follow a width spec and the room their headings
 * need. Rows pass through the ListBox calls into the model, which stores them as UTF-8 and turns a
 * cell back into text when the view asks for it. The heading row asks the list's header painter to
 * style each cell, then draws lines and caption itself unless told that the painter did so.
 * Whatever can alter the widths (spec, headings, font, size, scroll range, model reset) ends in
 * applyColumnWidths(), so the calls that set these may come in either order. Between the outermost
 * beginBulk() and endBulk(), added rows and clearing send no signals of their own.
 */
#include "platform/widgets/ListBox.h"

#include "platform/widgets/DesignedFont.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace {

// Room kept between a heading's caption and the left and right edges of its cell.
constexpr int kHeadingInsetLeft = 4;
// Both insets are used twice, to place the caption and to measure it in standardHeadingWidth();
// the two must agree or a caption that was given its full room would still be cut.
constexpr int kHeadingInsetRight = 2;

// Heading row that lets the list's header painter colour each cell before the caption is drawn.
class ListHeader : public QHeaderView {
public:
    explicit ListHeader(ListBox* list) : QHeaderView(Qt::Horizontal, list), list_(list) {
        setSectionsClickable(false);
        setSectionsMovable(false);
        setSectionResizeMode(QHeaderView::Fixed);
        // The list sets every width itself, down to a heading's own room; the style's minimum would
        // widen narrow designed columns beyond that.
        setMinimumSectionSize(0);
        setHighlightSections(false);
        setStretchLastSection(false);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

protected:
    // The painter is moved so that each cell starts at 0,0 for the hook, and save/restore keeps
    // the hook's font and pen from leaking into the next section.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        if (!rect.isValid()) return;
        painter->save();
        painter->translate(rect.topLeft());
        const QRect cell(0, 0, rect.width(), rect.height());
        painter->setFont(font());
        painter->setPen(palette().color(QPalette::ButtonText));
        // The hook may colour the cell and change the font and pen the caption is drawn with.
        const bool drawnByHook = list_->paintHeaderCell(*painter, cell, logicalIndex);
        if (!drawnByHook) {
            // The hook's pen is set aside because the border lines need their own colour; the
            // caption is then drawn in the colour the hook chose.
            const QPen captionPen = painter->pen();
            painter->setPen(QColor(0xC8, 0xC8, 0xC8).darker(140));
            painter->drawLine(cell.topRight(), cell.bottomRight());
            painter->drawLine(cell.bottomLeft(), cell.bottomRight());
            painter->setPen(captionPen);
            const QString caption = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
            // A cell 50 pixels wide leaves 44 for the caption: 4 are kept at the left and 2 at the
            // right.
            painter->drawText(cell.adjusted(kHeadingInsetLeft, 0, -kHeadingInsetRight, 0),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
        }
        painter->restore();
    }

private:
    ListBox* list_;
};

}  // namespace

// ---- ListRowsModel ----

ListRowsModel::ListRowsModel(QObject* parent) : QAbstractTableModel(parent) {}

int ListRowsModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : rows_.rowCount();
}

int ListRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant ListRowsModel::data(const QModelIndex& index, int role) const {
    // Other roles get an empty QVariant, which leaves font, colours and alignment to the view's
    // defaults.
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return cell(index.row(), index.column());
}

QVariant ListRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return heading(section);
}

void ListRowsModel::setColumnCount(int count) {
    // Zero and negative counts become one column. Stored rows are not touched, since each row
    // keeps its own number of cells.
    count = std::max(count, 1);
    if (count == columns_) return;
    beginResetModel();
    columns_ = count;
    endResetModel();
}

// Headings may arrive in any order: setting column 3 first fills 0 to 2 with empty captions. The
// signal at the end makes the list recompute its widths.
void ListRowsModel::setHeading(int column, const QString& text) {
    if (column < 0) return;
    while (headings_.size() <= column) headings_.append(QString());
    headings_[column] = text;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

QString ListRowsModel::heading(int column) const { return headings_.value(column); }

void ListRowsModel::clear() {
    // In a bulk update the reset has already been announced by beginBulk(), so the rows may change
    // without a second one.
    if (bulkDepth_ > 0) {
        rows_.clear();
        return;
    }
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void ListRowsModel::append(const QStringList& cells) {
    // The views point into these byte arrays, which therefore have to live until appendUtf8() has
    // copied the bytes.
    std::vector<QByteArray> utf8;
    utf8.reserve(static_cast<size_t>(cells.size()));
    std::vector<std::string_view> views;
    views.reserve(static_cast<size_t>(cells.size()));
    for (const QString& cell : cells) {
        utf8.push_back(cell.toUtf8());
        views.emplace_back(utf8.back().constData(), static_cast<size_t>(utf8.back().size()));
    }
    appendUtf8(views);
}

void ListRowsModel::appendUtf8(std::span<const std::string_view> cells) {
    if (bulkDepth_ > 0) {
        rows_.append(cells);
        return;
    }
    // The new row's index is the old count: with three rows stored, row 3 is announced. Qt
    // requires the announcement before the data changes.
    const int row = rows_.rowCount();
    beginInsertRows({}, row, row);
    rows_.append(cells);
    endInsertRows();
}

void ListRowsModel::removeRowAt(int row) {
    if (row < 0 || row >= rows_.rowCount()) return;
    beginRemoveRows({}, row, row);
    rows_.removeRow(row);
    endRemoveRows();
}

QString ListRowsModel::cell(int row, int column) const {
    return rows_.cell(row, column);
}

void ListRowsModel::setCell(int row, int column, const QString& text) {
    if (row < 0 || row >= rows_.rowCount() || column < 0) return;
    const QByteArray utf8 = text.toUtf8();
    rows_.setCell(row, column, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    const QModelIndex i = index(row, column);
    Q_EMIT dataChanged(i, i);
}

// Bulk updates nest: the depth counter lets the outermost pair alone reset the model, so an inner
// update cannot end the outer one early. Views read the rows afresh once, at the last endBulk().
void ListRowsModel::beginBulk() {
    if (bulkDepth_++ == 0) beginResetModel();
}

void ListRowsModel::endBulk() {
    // An endBulk() without a matching beginBulk() is ignored, so the depth never falls below zero.
    if (bulkDepth_ > 0 && --bulkDepth_ == 0) endResetModel();
}

// ---- ListBox ----

ListBox::ListBox(QWidget* parent) : QTableView(parent), model_(new ListRowsModel(this)) {
    setModel(model_);
    setHorizontalHeader(new ListHeader(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    // Only a heading wider than its designed column makes the columns outgrow the list; the list then
    // scrolls sideways by the pixel, so that any heading can be brought whole into view.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setDragEnabled(false);
    // Tab moves on to the window's next control instead of stepping through the cells.
    setTabKeyNavigation(false);
    setFont(designedFont(12));
    // Rows all have this one height, taken from the font set just above; a font 15 pixels high
    // gives rows of 23.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    // The selection model was created by setModel() above, so this connection has to come after
    // it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &ListBox::SelectionChanged);
    // A reset may bring another number of columns, whose sections then need their widths.
    connect(model_, &QAbstractItemModel::modelReset, this, &ListBox::applyColumnWidths);
    // The windows set their headings after the widths, and a heading decides how narrow its column may be.
    connect(model_, &QAbstractItemModel::headerDataChanged, this, &ListBox::applyColumnWidths);
    // A vertical scroll bar that appears or goes changes the viewport's width, and with it what
    // the star columns share.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &ListBox::applyColumnWidths);
}

void ListBox::setColumnCount(int count) {
    model_->setColumnCount(count);
    applyColumnWidths();
}

int ListBox::columnCount() const { return model_->columnCount(); }

void ListBox::setHeading(int column, const QString& text) { model_->setHeading(column, text); }

void ListBox::setHeadings(const QStringList& headings) {
    for (int i = 0; i < headings.size(); ++i) model_->setHeading(i, headings[i]);
}

QString ListBox::heading(int column) const { return model_->heading(column); }

void ListBox::setColumnWidths(const QString& widths) {
    widthSpec_ = widths;
    applyColumnWidths();
}

void ListBox::setHeaderPainter(HeaderPainter painter) {
    headerPainter_ = std::move(painter);
    // The header cannot notice that the painter changed, so it is told to repaint.
    horizontalHeader()->viewport()->update();
}

bool ListBox::paintHeaderCell(QPainter& painter, const QRect& cell, int column) const {
    return headerPainter_ ? headerPainter_(painter, cell, column) : false;
}

// Sets only background, font and pen, and returns false so that ListHeader goes on to draw the
// lines and the caption with them.
bool ListBox::paintStandardHeader(QPainter& painter, const QRect& cell, int) {
    QFont f = painter.font();
    f.setBold(true);
    painter.setFont(f);
    painter.fillRect(cell, QColor(210, 210, 210));
    // Dark text on the light grey in light and dark desktop themes alike.
    painter.setPen(Qt::black);
    return false;
}

int ListBox::standardHeadingWidth(int column) const {
    // Measured in bold because paintStandardHeader() draws in bold. The width is rounded up: a
    // caption of 41.3 pixels needs 42, plus 6 for the insets, so 48.
    QFont bold = horizontalHeader()->font();
    bold.setBold(true);
    const qreal caption = QFontMetricsF(bold, horizontalHeader()).horizontalAdvance(heading(column));
    return static_cast<int>(std::ceil(caption)) + kHeadingInsetLeft + kHeadingInsetRight;
}

int ListBox::rowCount() const { return model_->rowCount(); }

void ListBox::setSelectedRowIndex(int row) {
    if (row < 0 || row >= rowCount()) {
        clearSelection();
        // Clearing the selection leaves the current cell in place, and keyboard moves would still
        // start from it, so it is reset too.
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
        return;
    }
    selectRow(row);
}

void ListBox::removeRowAt(int row) { model_->removeRowAt(row); }

void ListBox::setCellText(int row, int column, const QString& text) { model_->setCell(row, column, text); }

void ListBox::removeAllRows() { model_->clear(); }

void ListBox::addRow(QStringList cells) { model_->append(cells); }

void ListBox::addUtf8Row(std::span<const std::string_view> cells) { model_->appendUtf8(cells); }

int ListBox::selectedRowIndex() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QString ListBox::cellText(int row, int column) const { return model_->cell(row, column); }

void ListBox::beginBulkUpdate() { model_->beginBulk(); }

void ListBox::endBulkUpdate() { model_->endBulk(); }

void ListBox::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    applyColumnWidths();
}

void ListBox::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    // Another font gives the headings other widths.
    if (event->type() == QEvent::FontChange) applyColumnWidths();
}

int ListBox::headingRoom(int column) const {
    // A column without a heading claims no room, not even the insets, so a designed width of 0
    // stays 0.
    return heading(column).isEmpty() ? 0 : standardHeadingWidth(column);
}

// The first pass adds up the fixed columns and counts the stars, the second sets the sizes. With
// "50,240,90,*" and short headings in a viewport of 500 pixels, the fixed columns take 380 and the
// star gets 120.
void ListBox::applyColumnWidths() {
    const int columns = model_->columnCount();
    // Columns past the end of the spec count as stars. Empty parts are dropped, not kept as
    // places: "50,,90" gives column 1 the width 90.
    const QStringList parts = widthSpec_.split(',', Qt::SkipEmptyParts);
    const auto isStar = [&parts](int c) {
        const QString part = parts.value(c).trimmed();
        return part.isEmpty() || part == "*";
    };
    // A designed width keeps its value unless its heading needs more: a column is never narrower than
    // its heading drawn whole, whatever font the desktop gives, and the list scrolls sideways instead.
    int fixed = 0;
    int stars = 0;
    for (int c = 0; c < columns; ++c) {
        if (isStar(c)) {
            ++stars;
        } else {
            // Uses the same maximum as the second pass, so the remainder matches the widths really
            // set. Text that is not a number counts as 0.
            fixed += std::max(parts[c].trimmed().toInt(), headingRoom(c));
        }
    }
    // Fixed columns wider than the viewport leave 0, never a negative share.
    const int rest = std::max(0, viewport()->width() - fixed);
    // Numbers the star columns so that the first ones take the odd pixels: 100 pixels over three
    // stars become 34, 33 and 33.
    int starIndex = 0;
    for (int c = 0; c < columns; ++c) {
        int width = 0;
        if (isStar(c)) {
            // Spread the remainder so the star columns together fill the list exactly.
            width = rest / stars + (starIndex < rest % stars ? 1 : 0);
            ++starIndex;
        } else {
            width = parts[c].trimmed().toInt();
        }
        // A star column is also raised to its heading: a share of 33 under a heading that needs 48
        // becomes 48, and the columns outgrow the list by 15.
        horizontalHeader()->resizeSection(c, std::max(width, headingRoom(c)));
    }
}
