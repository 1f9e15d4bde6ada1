#include "platform/widgets/TextPicker.h"

#include "platform/prompts/core/BusyCursor.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QEvent>
#include <QLayout>
#include <QListView>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimerEvent>

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// How long one slice of measuring may keep the program from answering, and how many texts are
// measured between looks at the clock.
constexpr qint64 kSliceMs = 8;
constexpr qsizetype kTextsPerClockCheck = 64;

}  // namespace

// The picker's items: a list of texts, replaced whole.
//
// For the moment of a drop-down it can hide all but the first rows from the combo box (showPopup):
// index() then gives an invalid index for the others, which QComboBox::showPopup skips where it would
// measure every item's text and add up every row's height. The rows stay in the model and in the view.
class TextPickerModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(texts_.size());
    }

    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override {
        if (row >= offeredRows_ && row != keptRow_) return {};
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

    // Until offerAllRows(), index() answers only for the first `rows` rows and for `keptRow`.
    void offerOnly(int rows, int keptRow) {
        offeredRows_ = rows;
        keptRow_ = keptRow;
    }
    void offerAllRows() {
        offeredRows_ = std::numeric_limits<int>::max();
        keptRow_ = -1;
    }

private:
    QStringList texts_;
    int offeredRows_ = std::numeric_limits<int>::max();
    int keptRow_ = -1;
};

TextPicker::TextPicker(QWidget* parent) : QComboBox(parent), model_(new TextPickerModel(this)) {
    setModel(model_);
    // Every item is one line in the same font, so every row is as tall as the first; the view then
    // lays out a hundred thousand rows without asking for the size of each.
    if (auto* list = qobject_cast<QListView*>(view())) list->setUniformItemSizes(true);
}

void TextPicker::setTexts(QStringList texts) {
    if (texts != model_->texts()) {
        model_->setTexts(std::move(texts));
        measured_ = 0;
        widest_ = 0;
        startMeasuring();
    }
    setCurrentIndex(count() > 0 ? 0 : -1);
}

bool TextPicker::widthsKnown() const {
    return measured_ >= model_->texts().size();
}

void TextPicker::startMeasuring() {
    if (widthsKnown()) {
        measuring_.stop();
    } else {
        measuring_.start(0, this);
    }
}

void TextPicker::measure(qint64 budgetMs) {
    const QStringList& texts = model_->texts();
    // The metrics the combo box measures its items with.
    const QFontMetrics metrics = fontMetrics();
    QElapsedTimer clock;
    clock.start();
    while (measured_ < texts.size()) {
        widest_ = std::max(widest_, metrics.horizontalAdvance(texts.at(measured_)));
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
}

void TextPicker::changeEvent(QEvent* event) {
    // Widths measured in another font or style are no longer the ones the menu needs.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        measured_ = 0;
        widest_ = 0;
        startMeasuring();
    }
    QComboBox::changeEvent(event);
}

int TextPicker::popupWidth() const {
    // As QComboBox::showPopup sizes a menu shown over the box: the box's list area, widened by as
    // much as the widest item with the box's frame and arrow needs beyond the box's width.
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const int listWidth =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxListBoxPopup, this).width();
    const int needed =
        style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(widest_, 0), this).width();
    return listWidth + std::max(0, needed - width());
}

int TextPicker::rowsFillingAnyScreen() const {
    // Twice the tallest screen's height in rows: more than any menu can show, with room to spare.
    int tallest = 0;
    for (const QScreen* screen : QGuiApplication::screens())
        tallest = std::max(tallest, screen->geometry().height());
    const int rowHeight = std::max(1, view()->sizeHintForRow(0));
    return 2 * tallest / rowHeight + 2;
}

void TextPicker::showPopup() {
    if (count() == 0) return;  // as QComboBox does: no menu without items
    if (!widthsKnown()) {
        const BusyCursor busy;
        measure(-1);
    }
    // The rows laid out now, with every row offered, before most are hidden below: asking for the
    // place of a row runs the layout the view has put off.
    view()->visualRect(model_->index(0, modelColumn()));
    // As wide as Qt would make the menu, from the widths already measured: QComboBox widens its menu
    // to at least the container's minimum width.
    if (QWidget* container = view()->parentWidget()) {
        const int layoutMinimum = container->layout() ? container->layout()->totalMinimumSize().width() : 0;
        container->setMinimumWidth(std::max(popupWidth(), layoutMinimum));
    }
    // A menu shown over the box is as tall as its rows, up to the height of the screen. Offered only
    // the rows that more than fill any screen, QComboBox::showPopup gives it the same height, and
    // measures and adds up those rows instead of every row. A window kept off the screen has no such
    // limit, so there every row is offered.
    if (!window()->testAttribute(Qt::WA_DontShowOnScreen))
        model_->offerOnly(rowsFillingAnyScreen(), currentIndex());
    struct OfferAll {
        TextPickerModel* model;
        ~OfferAll() { model->offerAllRows(); }
    } offerAll{model_};
    QComboBox::showPopup();
}
