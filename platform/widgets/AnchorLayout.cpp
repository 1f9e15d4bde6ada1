/*
 * Keeps the designed rectangle and the locks of each control and works out its geometry from them
 * whenever the layout is given a new rectangle. setGeometry runs the entries through placed and
 * shifts the results to the corner of that rectangle. The sums start from the design, not from
 * where a control stands now, so repeated resizing adds up no drift.
 */
#include "platform/widgets/AnchorLayout.h"

#include <QWidget>

AnchorLayout::AnchorLayout(QWidget* parent, QSize designSize, QSize minimumSize)
    : QLayout(parent), designSize_(designSize), minimumSize_(minimumSize) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    setSizeConstraint(QLayout::SetDefaultConstraint);
}

// Deletes the layout items only; the widgets belong to their parent widget.
AnchorLayout::~AnchorLayout() {
    while (!entries_.isEmpty()) delete entries_.takeLast().item;
}

void AnchorLayout::addAnchored(QWidget* widget, QRect designRect, Locks locks) {
    addChildWidget(widget);
    entries_.append({new QWidgetItem(widget), designRect, locks});
    widget->setGeometry(designRect);
    invalidate();
}

QRect AnchorLayout::placed(QRect design, Locks locks, QSize designSize, QSize size) {
    const int dx = size.width() - designSize.width();
    const int dy = size.height() - designSize.height();
    const auto has = [locks](Lock l) { return (locks & static_cast<int>(l)) != 0; };
    int x = design.x();
    int w = design.width();
    // With x 10, width 100 and an area 50 wider than designed, Right alone gives x 60, Left with
    // Right gives width 150, and without Right nothing changes.
    if (has(Lock::Right)) {
        if (has(Lock::Left)) {
            w += dx;
        } else {
            x += dx;
        }
    }
    int y = design.y();
    int h = design.height();
    if (has(Lock::Bottom)) {
        if (has(Lock::Top)) {
            h += dy;
        } else {
            y += dy;
        }
    }
    // A stretched control in an area much smaller than designed would get a negative size; it
    // stops at 0.
    return {x, y, std::max(0, w), std::max(0, h)};
}

void AnchorLayout::addItem(QLayoutItem* item) { entries_.append({item, item->geometry(), 0}); }

QLayoutItem* AnchorLayout::itemAt(int index) const {
    return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

// The item passes to the caller, as the destructor no longer finds it in the list.
QLayoutItem* AnchorLayout::takeAt(int index) {
    if (index < 0 || index >= entries_.size()) return nullptr;
    return entries_.takeAt(index).item;
}

int AnchorLayout::count() const { return static_cast<int>(entries_.size()); }

QSize AnchorLayout::sizeHint() const { return designSize_; }

QSize AnchorLayout::minimumSize() const { return minimumSize_; }

void AnchorLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    for (const Entry& e : entries_) {
        const QRect r = placed(e.design, e.locks, designSize_, rect.size());
        // Zero-sized items would be hidden by QLayoutItem; set the widget geometry directly.
        if (QWidget* w = e.item->widget()) {
            w->setGeometry(r.translated(rect.topLeft()));
        } else {
            e.item->setGeometry(r.translated(rect.topLeft()));
        }
    }
}
