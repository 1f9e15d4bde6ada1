#pragma once

#include <QFont>

// The fonts of the designed controls. The windows were laid out with a point counted as a pixel, so a
// designed size of 12 is a font 12 pixels high whatever the screen's font resolution; only the
// designed controls get these fonts. Menus, message boxes, file dialogs, tooltips and everything
// else the program does not lay out itself keep the desktop's own font and size.
enum class Weight { Normal, Bold };

// The desktop's interface font at the designed size in pixels.
QFont designedFont(int size, Weight weight = Weight::Normal);
// `face` (a fixed-width font, say) at the designed size in pixels.
QFont designedFont(const QFont& face, int size, Weight weight = Weight::Normal);
