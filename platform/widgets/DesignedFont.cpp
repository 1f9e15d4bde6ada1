/*
 * Copies a font and sets its height in pixels, which replaces a point size it carried.
 */
#include "platform/widgets/DesignedFont.h"

#include <QApplication>

QFont designedFont(int size, Weight weight) {
    return designedFont(QApplication::font(), size, weight);
}

QFont designedFont(const QFont& face, int size, Weight weight) {
    QFont f = face;
    f.setPixelSize(size);
    f.setBold(weight == Weight::Bold);
    return f;
}
