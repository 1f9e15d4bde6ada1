#pragma once

// Reads the program's PDFs back with poppler's command-line tools (pdfinfo, pdftotext, pdfimages), an
// independent reader, so a test never trusts the writer's own idea of what it wrote.

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace poppler {

// One word as pdftotext -bbox places it, in points from the top-left corner of its page.
struct Word {
    int page = 0;  // from 1
    QString text;
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;
};

// One line of pdfimages -list.
struct Image {
    int page = 0;
    QString type;    // "image", "smask", ...
    int object = 0;  // the PDF object that holds the picture: the same on every page that shows it
    int width = 0;
    int height = 0;
    double xPpi = 0;
    double yPpi = 0;
};

// What pdfinfo says: the page count and the size of the first page in points.
struct Info {
    int pages = 0;
    double width = 0;
    double height = 0;
};

// Each raises std::runtime_error when the tool fails, for instance on a file that is no PDF.
Info info(const QString& pdf);
// The text of each page, laid out as on the page (pdftotext -layout).
QStringList pageTexts(const QString& pdf);
QList<Word> words(const QString& pdf);
QList<Image> images(const QString& pdf);
// One page rendered by pdftoppm at 72 dpi, so that a pixel is a point.
QImage render(const QString& pdf, int page);

}  // namespace poppler
