#pragma once

#include <QFont>
#include <QString>

// The font for a text in a fixed room: the given font, made smaller in half-point steps only as far
// as needed for the widest line to fit, and never below 7 points. A layout designed for one desktop
// font then never cuts a caption off in a wider one.
QFont fittingFont(QFont font, const QString& text, qreal room);
