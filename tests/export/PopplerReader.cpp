/*
 * Runs poppler's command-line tools on a PDF and turns what they print into plain values for the
 * tests to compare. Each function in the poppler namespace goes through one helper that starts the
 * tool, waits for it and hands back its standard output, or throws with the tool's error text. The
 * callers then take that text apart with patterns or by splitting it, except for rendering, which
 * loads a picture the tool leaves in a temporary folder. No state is kept between calls, so they
 * can come in any order.
 */
#include "tests/export/PopplerReader.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // The wait, in milliseconds, also returns false when the program cannot be started, so a tool
    // that is not installed raises here and never passes for empty output.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        throw std::runtime_error((program + " " + arguments.join(' ') +
                                  " failed: " + QString::fromUtf8(process.readAllStandardError()))
                                     .toStdString());
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

namespace poppler {

Info info(const QString& pdf) {
    const QString text = run(QStringLiteral("pdfinfo"), {pdf});
    Info result;
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
            .match(text);
    // Left open after "pts" because a paper name may follow: "612 x 792 pts (letter)" gives 612
    // and 792.
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("^Page size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                           QRegularExpression::MultilineOption)
            .match(text);
    if (!pages.hasMatch() || !size.hasMatch())
        throw std::runtime_error("unexpected pdfinfo output: " + text.toStdString());
    result.pages = pages.captured(1).toInt();
    result.width = size.captured(1).toDouble();
    result.height = size.captured(2).toDouble();
    return result;
}

QStringList pageTexts(const QString& pdf) {
    QStringList pages =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
            .split(QLatin1Char('\f'));
    // "A\fB\f" splits into "A", "B" and "", and the last goes. Only one piece is dropped, so a
    // blank final page, as in "A\f\f", still counts.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();  // after the last page break
    return pages;
}

QList<Word> words(const QString& pdf) {
    const QString html =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // A page tag matches with its groups empty and only advances the counter, so each word takes
    // the number of the latest page tag before it.
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([\\d.-]+)\" yMin=\"([\\d.-]+)\" xMax=\"([\\d.-]+)\" "
                       "yMax=\"([\\d.-]+)\">([^<]*)</word>"));
    QList<Word> result;
    int page = 0;
    for (const QRegularExpressionMatch& m : tag.globalMatch(html)) {
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        // The ampersand must come last: "&amp;lt;" then ends as the literal "&lt;", where the
        // reverse order would make it "<".
        text.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        result.append({page, text, m.captured(1).toDouble(), m.captured(2).toDouble(),
                       m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return result;
}

QList<Image> images(const QString& pdf) {
    const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two heading lines, then: page num type width height color comp bpc enc interp object ID x-ppi y-ppi
    // size ratio
    QList<Image> result;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Index 13 is the highest read below, hence at least 14 fields.
        if (f.size() < 14) throw std::runtime_error("unexpected pdfimages line: " + lines[i].toStdString());
        result.append({f[0].toInt(), f[2], f[10].toInt(), f[3].toInt(), f[4].toInt(), f[12].toDouble(),
                       f[13].toDouble()});
    }
    return result;
}

QImage render(const QString& pdf, int page) {
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    const QString number = QString::number(page);
    // With -singlefile the picture is named prefix plus ".png", without a page number.
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), number, QStringLiteral("-l"),
         number, QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, prefix});
    // The pixels are loaded here, before the temporary folder is deleted on return.
    QImage image(prefix + QStringLiteral(".png"));
    if (image.isNull()) throw std::runtime_error("pdftoppm wrote no picture");
    return image;
}

}  // namespace poppler
