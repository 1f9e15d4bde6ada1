#pragma once

#include <QSize>

class QWidget;

// Where windows open. Every window opens inside the main screen's available area (the screen less the
// desktop's panels), its title bar included, centred there. A window whose designed size is larger than
// that area opens at the largest size that fits; where its controls need more room than the area has
// (a minimum size, or a fixed one), they sit in a scroll area, so that each of them can still be
// reached at a large scale or on a small screen.

// The largest size the inside of a window (its frame taken off) can have on the main screen.
QSize roomOnScreen();

// `content`, whose controls need at least `minimum` and are designed at `designed`, as the window
// should hold it: the content itself where `room` holds the minimum, else a frameless scroll area around
// it. Scrolled, the content never gets smaller than its designed size, where every control stands as
// designed (some anchored controls shrink away at the minimum), and grows with the scroll area's view.
QWidget* scrolledWhereLarger(QWidget* content, QSize minimum, QSize designed, QSize room);

// The widget a window lays its controls out on: the window itself where the main screen's room holds
// `minimum`, else a new content widget in a scroll area that fills the window.
QWidget* contentArea(QWidget* window, QSize minimum, QSize designed);

// Sizes the window to `designed`, or to the largest size that fits the main screen's room, lowering
// its minimum where the room is smaller, and centres it on the main screen's available area. On a
// screen smaller than the window's minimum its top-left corner stays on screen, so the title bar
// remains reachable.
void placeOnScreen(QWidget* window, QSize designed);
