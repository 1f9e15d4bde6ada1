/*
 * Paints a flat button from one of two colour sets. The set is chosen anew at each paint from the
 * application's palette, so a change of theme shows at the next repaint without any stored state
 * to refresh.
 */
#include "platform/widgets/CustomButton.h"

#include "platform/widgets/DesignedFont.h"
#include "platform/widgets/FittingFont.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>

CustomButton::CustomButton(const QString& caption, QWidget* parent)
    : QAbstractButton(parent), light_(lightStyle()), dark_(darkStyle()) {
    setText(caption);
    setFocusPolicy(Qt::NoFocus);
    setFont(designedFont(12, Weight::Bold));
    // QAbstractButton has its own pressed signal, which fires as the mouse button goes down; this
    // one follows clicked, whose checked argument is dropped.
    connect(this, &QAbstractButton::clicked, this, &CustomButton::Pressed);
}

ButtonColors CustomButton::lightStyle() { return ButtonColors{}; }

ButtonColors CustomButton::darkStyle() {
    ButtonColors c;
    c.disabledFace = QColor(0x00, 0x00, 0x00);
    return c;
}

void CustomButton::setColors(const ButtonColors& light, const ButtonColors& dark) {
    light_ = light;
    dark_ = dark;
    update();
}

const ButtonColors& CustomButton::activeColors() const { return desktopIsDark() ? dark_ : light_; }

QColor CustomButton::currentFaceColor() const {
    const ButtonColors& c = activeColors();
    if (!isEnabled()) return c.disabledFace;
    // Both faces are E8EEF5 by default, so a press shows only after setColors has given different
    // ones.
    return isDown() ? c.pressedFace : c.face;
}

QSize CustomButton::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 24, 32};
}

QFont CustomButton::captionFont() const {
    constexpr int kPadding = 6;
    return fittingFont(font(), text(), width() - kPadding);
}

void CustomButton::paintEvent(QPaintEvent*) {
    const ButtonColors& c = activeColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    // A one-pixel outline reaches one pixel beyond the rectangle's size: a button of 100 by 32
    // needs 99 by 31 to keep its right and bottom edges visible.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(rect(), currentFaceColor());
    p.setPen(isEnabled() ? c.border : c.disabledBorder);
    p.drawRect(r);
    p.setPen(isEnabled() ? c.caption : c.disabledCaption);
    p.setFont(captionFont());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

bool desktopIsDark() {
    const QPalette pal = QApplication::palette();
    return pal.color(QPalette::WindowText).lightness() > pal.color(QPalette::Window).lightness();
}
