#include "platform/widgets/SpellChecking.h"

#include "platform/prompts/core/Prompts.h"
#include "platform/widgets/EventGuard.h"
#include "platform/widgets/SpellDictionary.h"
#include "platform/widgets/SpellHighlighter.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>

#include <memory>
#include <optional>

namespace {

constexpr int kMaxSuggestions = 5;

// The word at a position of the document, selected, when the dictionary does not know it.
std::optional<QTextCursor> misspelledWordAt(QTextDocument* document, int position,
                                            SpellDictionary& dictionary) {
    const QTextBlock block = document->findBlock(position);
    if (!block.isValid()) return std::nullopt;
    const QString text = block.text();
    const qsizetype inBlock = position - block.position();
    for (const WordSpan& word : wordsToCheck(text)) {
        // A cursor just after the last letter still means the word, as it does for the eye.
        if (inBlock < word.start || inBlock > word.end()) continue;
        if (dictionary.isCorrect(text.mid(word.start, word.length))) return std::nullopt;
        QTextCursor cursor(document);
        cursor.setPosition(block.position() + static_cast<int>(word.start));
        cursor.setPosition(block.position() + static_cast<int>(word.end()), QTextCursor::KeepAnchor);
        return cursor;
    }
    return std::nullopt;
}

// Replaces the word in one undo step, unless the text has changed under the menu since it opened. The
// selection ends after the word, so the replacement takes the format of the word's letters.
template <class Edit>
void replaceWord(Edit* edit, QTextCursor word, const QString& expected, const QString& replacement) {
    if (edit == nullptr || word.isNull() || word.selectedText() != expected) return;
    word.insertText(replacement);
    edit->setTextCursor(word);
}

void addToDictionary(SpellDictionary& dictionary, const QString& word) {
    QString error;
    if (!dictionary.addToPersonalList(word, &error))
        prompts::showMessage(QStringLiteral("Could not save the word in the personal dictionary: ") + error);
}

QMenu* standardMenu(QTextEdit* edit, QPoint viewportPos) {
    // Qt wants the point in document coordinates, to offer a link under it.
    const QPoint scrolled(edit->horizontalScrollBar()->value(), edit->verticalScrollBar()->value());
    return edit->createStandardContextMenu(viewportPos + scrolled);
}

QMenu* standardMenu(QPlainTextEdit* edit, QPoint) {
    return edit->createStandardContextMenu();
}

// Puts the spelling entries at the top of a text's own context menu.
template <class Edit>
class SpellMenu : public QObject {
public:
    SpellMenu(Edit* edit, std::shared_ptr<SpellDictionary> dictionary)
        : QObject(edit), edit_(edit), dictionary_(std::move(dictionary)) {
        // A menu asked for with the mouse arrives at the viewport; one asked for from the keyboard
        // arrives at the text itself.
        edit->viewport()->installEventFilter(this);
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ContextMenu || edit_->contextMenuPolicy() != Qt::DefaultContextMenu)
            return false;
        const auto* request = static_cast<QContextMenuEvent*>(event);
        const bool fromMouse = watched == edit_->viewport();
        if (!fromMouse && request->reason() != QContextMenuEvent::Keyboard) return false;
        guarded([&] { showMenu(*request, fromMouse); });
        return true;
    }

private:
    void showMenu(const QContextMenuEvent& request, bool fromMouse) {
        const QPoint viewportPos =
            fromMouse ? request.pos() : edit_->viewport()->mapFrom(edit_, request.pos());
        const int position =
            fromMouse ? edit_->cursorForPosition(request.pos()).position() : edit_->textCursor().position();
        QMenu* menu = standardMenu(edit_, viewportPos);
        if (menu == nullptr) menu = new QMenu(edit_);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        addSpellingEntries(menu, position);
        menu->popup(request.globalPos());
    }

    void addSpellingEntries(QMenu* menu, int position) {
        const std::optional<QTextCursor> word = misspelledWordAt(edit_->document(), position, *dictionary_);
        if (!word) return;
        const QString text = word->selectedText();
        QList<QAction*> entries;
        if (!edit_->isReadOnly()) {
            for (const QString& suggestion : dictionary_->suggestions(text, kMaxSuggestions)) {
                QString caption = suggestion;
                auto* action = new QAction(caption.replace(QLatin1Char('&'), QStringLiteral("&&")), menu);
                action->setObjectName(QStringLiteral("spellSuggestion"));
                QObject::connect(action, &QAction::triggered, menu,
                                 [edit = QPointer<Edit>(edit_), cursor = *word, text, suggestion] {
                                     guarded([&] { replaceWord(edit.data(), cursor, text, suggestion); });
                                 });
                entries << action;
            }
        }
        auto* add = new QAction(QStringLiteral("Add to dictionary"), menu);
        add->setObjectName(QStringLiteral("spellAddToDictionary"));
        QObject::connect(add, &QAction::triggered, menu, [dictionary = dictionary_, text] {
            guarded([&] { addToDictionary(*dictionary, text); });
        });
        entries << add;

        QAction* firstStandard = menu->actions().value(0);
        menu->insertActions(firstStandard, entries);
        if (firstStandard != nullptr) menu->insertSeparator(firstStandard);
    }

    Edit* edit_;
    std::shared_ptr<SpellDictionary> dictionary_;
};

template <class Edit>
bool enableOn(Edit* edit) {
    if (edit == nullptr) return false;
    if (edit->document()->template findChild<SpellHighlighter*>(QString(), Qt::FindDirectChildrenOnly))
        return true;
    std::shared_ptr<SpellDictionary> dictionary = SpellDictionary::shared();
    if (!dictionary->isAvailable()) return false;
    new SpellHighlighter(edit->document(), dictionary);
    new SpellMenu<Edit>(edit, dictionary);
    return true;
}

}  // namespace

bool enableSpellChecking(QTextEdit* edit) {
    return enableOn(edit);
}

bool enableSpellChecking(QPlainTextEdit* edit) {
    return enableOn(edit);
}
