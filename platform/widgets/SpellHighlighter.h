#pragma once

#include "platform/widgets/SpellDictionary.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <memory>

class QTextDocument;

// Underlines the misspelled words of a document in red as it is typed. The marks live in the text's
// layout only: the document, its formats, its undo steps and its modified flag stay untouched.
class SpellHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    SpellHighlighter(QTextDocument* document, std::shared_ptr<SpellDictionary> dictionary);

    SpellDictionary& dictionary() const { return *dictionary_; }
    // The look of a marked word.
    static QTextCharFormat misspelledFormat();

protected:
    void highlightBlock(const QString& text) override;

private:
    void recheckWord(const QString& word);

    std::shared_ptr<SpellDictionary> dictionary_;
    QTextCharFormat misspelled_;
};
