#pragma once

// How large a picture is drawn in a box: scaled by one factor for both sides, so that it keeps its
// proportions, up or down until it is exactly as wide or exactly as high as the box, whichever keeps it
// inside both. A picture smaller than the box is enlarged to meet it.

#include <QSize>
#include <QSizeF>

#include <algorithm>
#include <cmath>

// The picture's size must not be empty.
inline QSizeF fittedSize(const QSizeF& picture, const QSizeF& box) {
    const double scale = std::min(box.width() / picture.width(), box.height() / picture.height());
    return {picture.width() * scale, picture.height() * scale};
}

// The same in whole pixels, each side rounded to the nearest. A side is never less than 1 pixel: a
// long, thin picture would otherwise round its short side down to nothing, which nothing can show.
inline QSize fittedPixelSize(const QSizeF& picture, const QSizeF& box) {
    const QSizeF exact = fittedSize(picture, box);
    return {std::max(1, static_cast<int>(std::lround(exact.width()))),
            std::max(1, static_cast<int>(std::lround(exact.height())))};
}
