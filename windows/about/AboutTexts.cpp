/*
 * Builds the version, credits and licence texts as plain strings, taking the names, date and
 * contact details from AboutValues so that they are not repeated here. The two longer texts are
 * lists of lines joined by one shared line end, while the version is put together directly from
 * its three numbers. No function keeps any state, so they can be called in any order.
 */
#include "windows/about/AboutTexts.h"

#include "windows/about/AboutValues.h"

#include <QStringList>

namespace {

// Linux's native line end; every break in both texts is this one character.
const QString kLineEnd = QStringLiteral("\n");

}  // namespace

// Joins the parts with dots and pads nothing: 1, 0 and 12 give "1.0.12".
QString versionText(qint64 major, qint64 minor, qint64 bug) {
    // QString::number ignores the locale, so 1234 never becomes "1,234".
    return QString::number(major) + QLatin1Char('.') + QString::number(minor) + QLatin1Char('.') +
           QString::number(bug);
}

QString creditsText() {
    const QStringList lines{
        QStringLiteral("Written by: ") + AboutValues::authorName(),
        QStringLiteral("Copywrite: ") + AboutValues::copyrightDate(),
        QStringLiteral("Copywrite by: ") + AboutValues::authorName(),
    };
    // join() puts the line end only between entries, so the text has three lines and no trailing
    // break.
    return lines.join(kLineEnd);
}

// Each list entry is one line of the result, and an empty QString() gives a blank line, since two
// line ends then meet. Neighbouring literals within one entry are merged by the compiler, so a
// long sentence has no break inside it and any wrapping is left to whatever displays it. A new
// line of text therefore needs its own entry, with a comma before the next.
QString licenseAgreementText() {
    // The emoji are written as escapes so the source stays plain ASCII; the ones that carry the
    // emoji variation selector (U+FE0F) keep it, the others have none.
    const QStringList lines{
        QStringLiteral("\U0001F4C4 Donationware License Agreement"),
        QString(),
        QStringLiteral("Software Title: ") + AboutValues::programName(),
        QStringLiteral("Author: ") + AboutValues::authorName(),
        QString(),
        QStringLiteral("This software is provided as donationware. You are free to download and use it for "
                       "personal or non-commercial purposes."),
        QString(),
        QStringLiteral(
            "\U0001F4A1 If you find this software useful, please consider supporting its development "
            "through a voluntary donation."),
        QString(),
        QStringLiteral("\u2696\uFE0F Terms of Use"),
        QStringLiteral(" - You may install and use this software on any number of personal or non-commercial "
                       "systems."),
        QStringLiteral(" - You may not redistribute, reverse engineer, or modify this software."),
        QStringLiteral(" - Commercial use requires prior written permission from the author."),
        QStringLiteral(" - The source code is not available."),
        QString(),
        QStringLiteral("\u26A0\uFE0F Disclaimer"),
        QStringLiteral(
            "This software is provided \"as-is\", without any warranties or guarantees of any kind. "
            "The author is not liable for any damage or loss arising from its use."),
        QString(),
        QStringLiteral("\U0001F4AC Contact"),
        QStringLiteral("For donations, commercial licensing, or inquiries, please visit:"),
        QStringLiteral("\U0001F310 ") + AboutValues::webDomain(),
        QStringLiteral("\u2709\uFE0F ") + AboutValues::supportEmail(),
    };
    return lines.join(kLineEnd);
}
