#include "platform/widgets/SpellHighlighter.h"

#include <QTextBlock>
#include <QTextDocument>

SpellHighlighter::SpellHighlighter(QTextDocument* document, std::shared_ptr<SpellDictionary> dictionary)
    : QSyntaxHighlighter(document), dictionary_(std::move(dictionary)), misspelled_(misspelledFormat()) {
    setObjectName(QStringLiteral("spellHighlighter"));
    connect(dictionary_.get(), &SpellDictionary::wordAdded, this, &SpellHighlighter::recheckWord);
}

QTextCharFormat SpellHighlighter::misspelledFormat() {
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    format.setUnderlineColor(Qt::red);
    return format;
}

void SpellHighlighter::highlightBlock(const QString& text) {
    for (const WordSpan& word : wordsToCheck(text)) {
        if (!dictionary_->isCorrect(text.mid(word.start, word.length)))
            setFormat(static_cast<int>(word.start), static_cast<int>(word.length), misspelled_);
    }
}

void SpellHighlighter::recheckWord(const QString& word) {
    // Only the paragraphs that hold the word can lose a mark, in any capitalisation and with either
    // apostrophe; a long text is not checked over again for one word.
    QString typographic = word;
    typographic.replace(QLatin1Char('\''), QChar(0x2019));
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (text.contains(word, Qt::CaseInsensitive) || text.contains(typographic, Qt::CaseInsensitive))
            rehighlightBlock(block);
    }
}
