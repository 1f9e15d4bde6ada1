#include "platform/widgets/WindowPlacement.h"

#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// The frame the desktop puts around a window is known only once the window is on screen, and a
// window is placed before that. Until then a title bar and thin borders of common desktops' sizes are
// kept free, so that the title bar is never pushed off the top of the screen.
constexpr QMargins kAssumedFrame(4, 40, 4, 4);

QMargins frameOf(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    if (handle != nullptr && window->isVisible()) return handle->frameMargins();
    return kAssumedFrame;
}

QRect availableArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

QSize roomWithin(const QRect& area, const QMargins& frame) {
    return (area - frame).size().expandedTo(QSize(1, 1));
}

// A scroll area that asks for its content's own size: a window sized by its hint (the main window)
// then opens at its designed size wherever the screen has room for it.
class ContentScroller : public QScrollArea {
public:
    QSize sizeHint() const override {
        return widget() != nullptr ? widget()->sizeHint() : QScrollArea::sizeHint();
    }
};

}  // namespace

QSize roomOnScreen() {
    const QRect area = availableArea();
    if (area.isEmpty()) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return roomWithin(area, kAssumedFrame);
}

QWidget* scrolledWhereLarger(QWidget* content, QSize minimum, QSize designed, QSize room) {
    if (minimum.width() <= room.width() && minimum.height() <= room.height()) return content;
    auto* scroller = new ContentScroller;
    scroller->setObjectName(QStringLiteral("contentScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    // The controls inside take the focus; the scroll area brings the one that has it into view.
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setWidgetResizable(true);
    content->setMinimumSize(designed);
    scroller->setWidget(content);
    return scroller;
}

QWidget* contentArea(QWidget* window, QSize minimum, QSize designed) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("content"));
    QWidget* held = scrolledWhereLarger(content, minimum, designed, roomOnScreen());
    if (held == content) {
        delete content;
        return window;
    }
    auto* box = new QVBoxLayout(window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(held);
    return content;
}

void placeOnScreen(QWidget* window, QSize designed) {
    const QRect area = availableArea();
    if (area.isEmpty()) return;
    const QMargins frame = frameOf(window);
    const QSize room = roomWithin(area, frame);
    if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height())
        window->setMinimumSize(window->minimumSize().boundedTo(room));
    window->resize(designed.boundedTo(room).boundedTo(window->maximumSize()));
    // Centred as the window's inside, then moved as little as keeps its frame on the area. move() places
    // the frame's top-left corner, which stands `frame` off the inside's.
    QRect inside(QPoint(0, 0), window->size());
    inside.moveCenter(area.center());
    const int right = area.right() + 1 - (inside.width() + frame.left() + frame.right());
    const int bottom = area.bottom() + 1 - (inside.height() + frame.top() + frame.bottom());
    window->move(std::max(std::min(inside.left(), right), area.left()),
                 std::max(std::min(inside.top(), bottom), area.top()));
}
