#pragma once

#include "platform/widgets/SpellDictionary.h"
#include "platform/widgets/SpellHighlighter.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>

// Spell checking as a test needs it: US English whatever the desktop's language, and a personal word
// list in a folder of the test's own (not yet created, as on a first run). Texts switched on while it
// lives share its dictionary.
class ForcedSpelling {
public:
    explicit ForcedSpelling(const QString& dictionaryFolder = QStringLiteral("/usr/share/hunspell"),
                            const QString& localeName = QStringLiteral("en_US"))
        : source_{dictionaryFolder, localeName,
                  dir_.filePath(QStringLiteral("data/personal-dictionary.txt"))} {
        SpellDictionary::replaceShared(source_);
    }
    ~ForcedSpelling() { SpellDictionary::replaceShared(SpellDictionary::systemSource()); }

    const SpellDictionary::Source& source() const { return source_; }
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    SpellDictionary::Source source_;
};

// The words of a document that carry the misspelled mark, in order.
inline QStringList markedWords(const QTextDocument* document) {
    QStringList words;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline &&
                range.format.underlineColor() == QColor(Qt::red))
                words << block.text().mid(range.start, range.length);
        }
    }
    return words;
}

// The names of a window's texts that have spell checking on, sorted.
inline QStringList spellCheckedTexts(const QWidget* window) {
    QStringList names;
    const auto collect = [&names](const auto* text) {
        if (text->document()->template findChild<SpellHighlighter*>() != nullptr) names << text->objectName();
    };
    for (const QTextEdit* text : window->findChildren<QTextEdit*>()) collect(text);
    for (const QPlainTextEdit* text : window->findChildren<QPlainTextEdit*>()) collect(text);
    std::sort(names.begin(), names.end());
    return names;
}
