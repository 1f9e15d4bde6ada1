#include "platform/widgets/TextPicker.h"

#include "platform/prompts/core/BusyCursor.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QListView>
#include <QScreen>
#include <QTimerEvent>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// How long the picker leaves the program to finish what it is doing (showing a window, answering a
// click) before it starts measuring new texts; how long one slice of measuring may keep the program
// from answering; and how many texts are measured between looks at the clock.
constexpr int kQuietMs = 250;
constexpr qint64 kSliceMs = 8;
constexpr qsizetype kTextsPerClockCheck = 64;

}  // namespace

// The picker's items: a list of texts, replaced whole.
//
// For the moment of a drop-down it can hide most rows from the combo box (showPopup): index() then
// gives an invalid index for them, and QComboBox::showPopup skips them where it would otherwise
// measure the text of every item and add up the height of every row. The rows stay in the model and
// in the view, and every index handed out before stays valid.
class TextPickerModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(texts_.size());
    }

    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override {
        if (row >= offeredRows_ && row != chosenRow_ && row != widestRow_) return {};
        return QAbstractListModel::index(row, column, parent);
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= texts_.size()) return {};
        if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
        return texts_.at(index.row());
    }

    bool removeRows(int row, int count, const QModelIndex& parent = {}) override {
        if (parent.isValid() || row < 0 || count <= 0 || row + count > texts_.size()) return false;
        beginRemoveRows(parent, row, row + count - 1);
        texts_.remove(row, count);
        endRemoveRows();
        return true;
    }

    const QStringList& texts() const { return texts_; }

    void setTexts(QStringList texts) {
        beginResetModel();
        texts_ = std::move(texts);
        endResetModel();
    }

    // Until offerAllRows(), index() answers only for the first `rows` rows, the chosen row and the
    // widest row.
    void offerOnly(int rows, int chosenRow, int widestRow) {
        offeredRows_ = rows;
        chosenRow_ = chosenRow;
        widestRow_ = widestRow;
    }
    void offerAllRows() { offerOnly(std::numeric_limits<int>::max(), -1, -1); }

private:
    QStringList texts_;
    int offeredRows_ = std::numeric_limits<int>::max();
    int chosenRow_ = -1;
    int widestRow_ = -1;
};

TextPicker::TextPicker(QWidget* parent) : QComboBox(parent), model_(new TextPickerModel(this)) {
    setModel(model_);
    // Items taken away (clear(), removeItem()) leave other rows where the widest was.
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { startMeasuring(); });
    // Every item is one line in the same font, so every row is as tall as the others; the view then
    // lays out a hundred thousand rows without asking each for its size.
    if (auto* list = qobject_cast<QListView*>(view())) list->setUniformItemSizes(true);
}

void TextPicker::setTexts(QStringList texts) {
    if (texts != model_->texts()) {
        model_->setTexts(std::move(texts));
        startMeasuring();
    }
    setCurrentIndex(count() > 0 ? 0 : -1);
}

bool TextPicker::widthsKnown() const {
    return measured_ >= model_->texts().size();
}

void TextPicker::startMeasuring() {
    measured_ = 0;
    widest_ = -1;
    widestRow_ = -1;
    if (widthsKnown()) {
        measuring_.stop();
    } else {
        measuring_.start(kQuietMs, this);
    }
}

void TextPicker::measure(qint64 budgetMs) {
    const QStringList& texts = model_->texts();
    // What QComboBox measures its items with.
    const QFontMetrics metrics = fontMetrics();
    QElapsedTimer clock;
    clock.start();
    while (measured_ < texts.size()) {
        const int width = metrics.horizontalAdvance(texts.at(measured_));
        if (width > widest_) {
            widest_ = width;
            widestRow_ = static_cast<int>(measured_);
        }
        ++measured_;
        if (measured_ % kTextsPerClockCheck == 0 && clock.hasExpired(budgetMs)) break;
    }
    if (widthsKnown()) measuring_.stop();
}

void TextPicker::timerEvent(QTimerEvent* event) {
    if (event->timerId() != measuring_.timerId()) {
        QComboBox::timerEvent(event);
        return;
    }
    measure(kSliceMs);
    // The next slice as soon as the program has answered whatever came meanwhile.
    if (!widthsKnown()) measuring_.start(0, this);
}

void TextPicker::changeEvent(QEvent* event) {
    // Widths measured in another font or style are not the ones the menu is made for.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) startMeasuring();
    QComboBox::changeEvent(event);
}

int TextPicker::rowsFillingAnyScreen() const {
    // Twice the tallest screen's height in rows: more than any menu can show.
    int tallest = 0;
    for (const QScreen* screen : QGuiApplication::screens())
        tallest = std::max(tallest, screen->geometry().height());
    if (tallest <= 0) return std::numeric_limits<int>::max();  // no screen to go by: every row
    const int rowHeight = std::max(1, view()->sizeHintForRow(0));
    return 2 * tallest / rowHeight + 2;
}

void TextPicker::showPopup() {
    if (count() == 0) return;  // as QComboBox does: no menu without items
    if (!widthsKnown()) {
        const BusyCursor busy;
        measure(-1);
    }
    // The rows laid out now, with every row offered, before most are hidden below: asking where a
    // row stands runs the layout the view has put off.
    view()->visualRect(model_->index(0, modelColumn()));
    // A menu shown over the box is as wide as its widest item and as tall as its rows, up to the
    // height of the screen. Offered the widest row and more rows than any screen can show,
    // QComboBox::showPopup makes the same menu from those alone. A window kept off the screen has
    // no such limit on its height, so there every row is offered.
    if (!window()->testAttribute(Qt::WA_DontShowOnScreen))
        model_->offerOnly(rowsFillingAnyScreen(), currentIndex(), widestRow_);
    struct OfferAll {
        TextPickerModel* model;
        ~OfferAll() { model->offerAllRows(); }
    } offerAll{model_};
    QComboBox::showPopup();
}
