#pragma once

#include <QFont>
#include <QString>

// The font for a text in a fixed room: the given font, made smaller a pixel at a time only as far as
// needed for the widest line to fit, and never below kSmallestFittingPixelSize. A layout designed for
// one desktop font then never cuts a caption off in a wider one, and a caption that fits keeps its
// designed size. The result always has its size in pixels.
inline constexpr int kSmallestFittingPixelSize = 9;
QFont fittingFont(QFont font, const QString& text, qreal room);
