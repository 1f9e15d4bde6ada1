/*
 * Checks spelling from splitting text into words, through marks and context menus in text widgets,
 * to dictionary choice, encoding and the personal word list. The fixture shows a text, lets
 * pending events run, and then reads the marks from the document or opens a menu by sending a
 * context menu event and picks entries by object name. Texts share one dictionary, so a word added
 * through one menu changes the marks in another text; tests that need a different dictionary
 * replace the shared one before showing their text. Recorded messages tell whether a failed save
 * was shown.
 */
#include "platform/widgets/DesignedFont.h"
#include "platform/widgets/SpellChecking.h"
#include "platform/widgets/SpellDictionary.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PromptsRecorder.h"
#include "tests/support/SpellTesting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

void settle() {
    for (int round = 0; round < 3; ++round) QApplication::processEvents();
}

QStringList wordsOf(const QString& text) {
    QStringList words;
    for (const WordSpan& w : wordsToCheck(text)) words << text.mid(w.start, w.length);
    return words;
}

// Throws instead of using ASSERT, which would return from this helper alone and let the test go on
// without its fixture.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write fixture " + path.toStdString());
}

// A tiny dictionary of the given words, in the given encoding (the name of its SET line).
void writeDictionary(const QString& folder, const QString& name, const char* encoding,
                     const QStringList& words, const QByteArray& tryLine = "TRY esianrtolcdugmphbyfvkwz") {
    QDir().mkpath(folder);
    // Only the words go through the encoder. The TRY line is written as given, so a caller with
    // letters beyond ASCII must pass them already in the target encoding.
    QStringEncoder encoder(encoding);
    writeFile(folder + "/" + name + ".aff", QByteArray("SET ") + encoding + "\n" + tryLine + "\n");
    writeFile(folder + "/" + name + ".dic", QByteArray::number(words.size()) + "\n" +
                                                QByteArray(encoder.encode(words.join(QLatin1Char('\n')))) +
                                                "\n");
}

QStringList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A text on screen with spell checking on, as a window has it.
class SpellCheckedText : public ::testing::Test {
protected:
    void TearDown() override {
        edit.reset();
        // Objects released with deleteLater() normally wait for an event loop; sending these
        // events here destroys them before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTextEdit* showText(const QString& text) {
        edit = std::make_unique<QTextEdit>();
        edit->resize(500, 200);
        edit->setPlainText(text);
        edit->show();
        enabled = enableSpellChecking(edit.get());
        settle();
        return edit.get();
    }

    // Asks for the context menu over the first place the word appears, with the mouse (at the viewport)
    // or with the menu key (at the text, for the word at the text cursor).
    QMenu* contextMenuOver(const QString& word, QContextMenuEvent::Reason reason = QContextMenuEvent::Mouse) {
        const int at = static_cast<int>(edit->toPlainText().indexOf(word));
        if (at < 0) throw std::runtime_error("no " + word.toStdString() + " in the text");
        QTextCursor cursor(edit->document());
        // One character into the word, so that the point does not fall on the boundary with what
        // stands before it.
        cursor.setPosition(at + 1);
        const QPoint point = edit->cursorRect(cursor).center();
        QWidget* target = edit->viewport();
        if (reason == QContextMenuEvent::Keyboard) {
            edit->setTextCursor(cursor);
            target = edit.get();
        }
        QContextMenuEvent request(reason, point, target->mapToGlobal(point));
        // sendEvent() returns after the handler has run, so the menu must be opened without
        // blocking until a choice; it is then found as the active popup.
        QApplication::sendEvent(target, &request);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) throw std::runtime_error("no context menu");
        return menu;
    }

    static QStringList entries(QMenu* menu, const char* name) {
        QStringList texts;
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String(name)) texts << a->text();
        return texts;
    }

    static void choose(QMenu* menu, const char* name, const QString& text) {
        for (QAction* a : menu->actions()) {
            if (a->objectName() == QLatin1String(name) && a->text() == text) {
                a->trigger();
                menu->close();
                return;
            }
        }
        throw std::runtime_error("no entry " + text.toStdString());
    }

    PromptsRecorder::Installed rec;
    ForcedSpelling spelling;
    std::unique_ptr<QTextEdit> edit;
    bool enabled = false;
};

}  // namespace

// Apostrophes count inside a word but not at its edges: don't stays whole while workers' gives
// workers. A hyphen splits, whereas a digit or underscore rules out the whole token, so 90's
// yields nothing, not even the s. Addresses and links are skipped entirely. A combining mark
// belongs to its letter, and a letter outside the basic plane, two UTF-16 units long, must not be
// cut in half.
TEST(SpellWords, FindsTheWordsWorthChecking) {
    const struct {
        const char* text;
        QStringList words;
    } cases[] = {
        {"don't stop", {"don't", "stop"}},
        {"don\u2019t", {"don\u2019t"}},
        {"'quoted' workers' tools", {"quoted", "workers", "tools"}},
        {"well-known (really), end.", {"well", "known", "really", "end"}},
        {"A4 3mm 2nd 90's file_name", {}},
        {"support@host.example host.example https://host.example/x and", {"and"}},
        {"nai\u0308ve \U0001F4C4 emoji \u2696\uFE0F terms", {"nai\u0308ve", "emoji", "terms"}},
        {"\U0001D400bc", {"\U0001D400bc"}},
    };
    for (const auto& c : cases) EXPECT_EQ(wordsOf(QString::fromUtf8(c.text)), c.words) << c.text;
}

TEST_F(SpellCheckedText, MarksMisspelledWordsInRedAndLeavesTheDocumentAlone) {
    showText(
        QStringLiteral("A wrokshop for don't and don\u2019t, dont, A4 3mm, workers' tools, "
                       "the well-known Tesmor at support@tesmor.example"));
    ASSERT_TRUE(enabled);
    EXPECT_EQ(markedWords(edit->document()), (QStringList{"wrokshop", "dont", "Tesmor"}));
    // The marks live in the layout: nothing to save, nothing to undo.
    EXPECT_FALSE(edit->document()->isModified());
    EXPECT_FALSE(edit->document()->isUndoAvailable());

    // As the user types.
    edit->moveCursor(QTextCursor::End);
    // The leading space ends the mail address, making teh a word of its own. No settle() follows,
    // so the mark must be there once the key clicks return.
    QTest::keyClicks(edit.get(), QStringLiteral(" teh"));
    EXPECT_EQ(markedWords(edit->document()), (QStringList{"wrokshop", "dont", "Tesmor", "teh"}));

    QPlainTextEdit plain;
    plain.setPlainText(QStringLiteral("plain teh text"));
    ASSERT_TRUE(enableSpellChecking(&plain));
    settle();
    EXPECT_EQ(markedWords(plain.document()), QStringList{"teh"});
}

TEST_F(SpellCheckedText, ASuggestionReplacesTheWordInItsOwnFormatInOneUndoStep) {
    showText(QString());
    edit->setFont(designedFont(20));
    edit->setHtml(QStringLiteral("A <b>wrokshop</b> bench"));
    settle();
    QMenu* menu = contextMenuOver(QStringLiteral("wrokshop"));
    const QStringList suggestions = entries(menu, "spellSuggestion");
    EXPECT_LE(suggestions.size(), 5);
    // The text is drawn at a designed size; its menu is the desktop's and keeps the desktop's font.
    EXPECT_EQ(menu->font(), QApplication::font(menu));
    ASSERT_TRUE(suggestions.contains(QStringLiteral("workshop"))) << suggestions.join(", ").toStdString();
    EXPECT_EQ(entries(menu, "spellAddToDictionary"), QStringList{"Add to dictionary"});

    // Closed first because contextMenuOver() takes whichever popup is active.
    menu->close();
    // The menu key offers the same for the word at the text cursor.
    menu = contextMenuOver(QStringLiteral("wrokshop"), QContextMenuEvent::Keyboard);
    EXPECT_EQ(entries(menu, "spellSuggestion"), suggestions);

    choose(menu, "spellSuggestion", QStringLiteral("workshop"));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("A workshop bench"));
    QTextCursor inWord(edit->document());
    // Position 4 lies after "wo", and charFormat() describes the character before the cursor, here
    // the o.
    inWord.setPosition(4);
    EXPECT_TRUE(inWord.charFormat().font().bold());
    EXPECT_TRUE(markedWords(edit->document()).isEmpty());

    // setHtml() clears the undo history, so a single undo reverts just the replacement; done as
    // separate delete and insert steps, it would leave the text without either word.
    edit->undo();
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("A wrokshop bench"));
}

TEST_F(SpellCheckedText, ACorrectWordGetsTheStandardMenuOnly) {
    showText(QStringLiteral("A wrokshop bench"));
    QMenu* menu = contextMenuOver(QStringLiteral("bench"));
    EXPECT_TRUE(entries(menu, "spellSuggestion").isEmpty());
    EXPECT_TRUE(entries(menu, "spellAddToDictionary").isEmpty());
    EXPECT_FALSE(menu->actions().isEmpty()) << "the text's own entries stay";
    menu->close();
}

TEST_F(SpellCheckedText, AnAddedWordIsMarkedNowhereAndKeptInThePersonalList) {
    showText(QStringLiteral("Quorrelwick made it"));
    QTextEdit other;
    // The all-capitals form is included because adding Quorrelwick must make it acceptable too.
    other.setPlainText(QStringLiteral("QUORRELWICK and Quorrelwick again"));
    enableSpellChecking(&other);
    settle();
    // Both must be marked beforehand, or finding no marks later would prove nothing.
    ASSERT_EQ(markedWords(other.document()).size(), 2);

    choose(contextMenuOver(QStringLiteral("Quorrelwick")), "spellAddToDictionary",
           QStringLiteral("Add to dictionary"));
    // No settle() here: both texts must drop their marks by the time the menu entry has run.
    EXPECT_TRUE(markedWords(edit->document()).isEmpty());
    EXPECT_TRUE(markedWords(other.document()).isEmpty());
    EXPECT_TRUE(rec->messages.isEmpty()) << rec->messages.join("; ").toStdString();

    // The folder is created for the first word; later words join the ones already there.
    const QString list = spelling.source().personalListPath;
    EXPECT_EQ(readLines(list), QStringList{"Quorrelwick"});
    ASSERT_TRUE(SpellDictionary::shared()->addToPersonalList(QStringLiteral("Brindlemoor")));
    EXPECT_EQ(readLines(list), (QStringList{"Quorrelwick", "Brindlemoor"}));

    // Loaded when the dictionary is.
    SpellDictionary next(spelling.source());
    EXPECT_TRUE(next.isCorrect(QStringLiteral("Quorrelwick")));
    EXPECT_TRUE(next.isCorrect(QStringLiteral("Brindlemoor")));
    EXPECT_FALSE(next.isCorrect(QStringLiteral("Quorrelwock")));
}

TEST_F(SpellCheckedText, AWordThatCannotBeSavedIsStillAcceptedAndTheFailureShown) {
    // The personal list would need a folder where a file is.
    const QString blocker = spelling.folder() + QStringLiteral("/blocker");
    writeFile(blocker, "x");
    // The folder with the dictionary stays the same, so words are still judged; only the personal
    // list moves, to a path whose parent is a plain file and cannot be created as a folder.
    // Replaced before showText() so that the text starts with this dictionary.
    SpellDictionary::replaceShared({spelling.source().folder, "en_US", blocker + "/personal-dictionary.txt"});

    showText(QStringLiteral("Quorrelwick made it"));
    choose(contextMenuOver(QStringLiteral("Quorrelwick")), "spellAddToDictionary",
           QStringLiteral("Add to dictionary"));
    ASSERT_EQ(rec->messages.size(), 1);
    EXPECT_TRUE(
        rec->messages[0].startsWith(QStringLiteral("Could not save the word in the personal dictionary: ")))
        << rec->messages[0].toStdString();
    EXPECT_TRUE(markedWords(edit->document()).isEmpty());
}

// The list is small enough to go out in one last write; when that write fails (a full disk, here a
// file size limit), the failure shows and the words already in the list stay.
TEST_F(SpellCheckedText, AFailedLastWriteOfThePersonalListKeepsTheWordsInIt) {
    const QString list = spelling.source().personalListPath;
    ASSERT_TRUE(SpellDictionary::shared()->addToPersonalList(QStringLiteral("Brindlemoor")));
    ASSERT_EQ(readLines(list), QStringList{"Brindlemoor"});

    showText(QStringLiteral("Quorrelwick made it"));
    {
        // Brindlemoor alone takes 11 bytes, so no complete list fits in 8. The inner block ends
        // the limit before the list is read back.
        const FileSizeLimit cut(8);
        choose(contextMenuOver(QStringLiteral("Quorrelwick")), "spellAddToDictionary",
               QStringLiteral("Add to dictionary"));
    }

    EXPECT_EQ(rec->messages.join('\n').toStdString(), "Could not save the word in the personal dictionary: " +
                                                          list.toStdString() + ": File too large");
    // A list truncated in place before the write would be empty or cut short here.
    EXPECT_EQ(readLines(list), QStringList{"Brindlemoor"});
}

TEST_F(SpellCheckedText, AReadOnlyTextShowsMarksButOffersNoReplacement) {
    showText(QStringLiteral("A wrokshop bench"));
    // Set after checking was enabled, so the menu has to look at the read-only state when it is
    // requested.
    edit->setReadOnly(true);
    EXPECT_EQ(markedWords(edit->document()), QStringList{"wrokshop"});
    QMenu* menu = contextMenuOver(QStringLiteral("wrokshop"));
    EXPECT_TRUE(entries(menu, "spellSuggestion").isEmpty());
    EXPECT_EQ(entries(menu, "spellAddToDictionary"), QStringList{"Add to dictionary"});
    menu->close();
}

TEST_F(SpellCheckedText, WithoutAnyDictionaryNothingIsMarkedAndNothingFails) {
    // No dictionary is written to this folder in the test, so none can be found, not even the
    // en_US fallback.
    SpellDictionary::replaceShared(
        {spelling.folder() + "/empty", "en_US", spelling.source().personalListPath});
    showText(QStringLiteral("A wrokshop bench"));
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(markedWords(edit->document()).isEmpty());
    QMenu* menu = contextMenuOver(QStringLiteral("wrokshop"));
    EXPECT_TRUE(entries(menu, "spellAddToDictionary").isEmpty());
    menu->close();
    EXPECT_TRUE(rec->messages.isEmpty());
    EXPECT_FALSE(SpellDictionary::shared()->isAvailable());
}

TEST(SpellDictionaryChoice, TakesTheDesktopLanguageThenItsVariantThenUsEnglish) {
    QTemporaryDir dir;
    writeDictionary(dir.path(), "de_DE", "UTF-8", {"Werkstatt"});
    writeDictionary(dir.path(), "en_US", "UTF-8", {"workshop"});
    // de_DE matches exactly, de_AT falls back to the other variant of German, and fr_FR and C find
    // nothing of their own and end at en_US.
    const struct {
        const char* locale;
        const char* language;
    } cases[] = {{"de_DE", "de_DE"}, {"de_AT", "de_DE"}, {"fr_FR", "en_US"}, {"C", "en_US"}};
    for (const auto& c : cases) {
        SpellDictionary d({dir.path(), c.locale, QString()});
        EXPECT_EQ(d.language(), QLatin1String(c.language)) << c.locale;
    }
    SpellDictionary none({dir.path() + "/missing", "en_US", QString()});
    EXPECT_FALSE(none.isAvailable());
    // A dictionary that could not be loaded calls even a misspelling correct, so a caller that
    // asks anyway marks nothing.
    EXPECT_TRUE(none.isCorrect(QStringLiteral("wrokshop")));
}

TEST(SpellDictionaryEncoding, ChecksAndSuggestsInTheDictionarysOwnEncoding) {
    QTemporaryDir dir;
    // \xe9 and \xe8 are é and è in ISO 8859-1, given as raw bytes because the TRY line bypasses
    // the encoder. They let é be tried in place of the e in cafe. The literal is split since the
    // following a and c are hex digits and would join the escape.
    writeDictionary(dir.path(), "fr_FR", "ISO8859-1", {"caf\u00e9", "cr\u00e8me"},
                    "TRY \xe9\xe8"
                    "acfmr");
    SpellDictionary d({dir.path(), "fr_FR", QString()});
    ASSERT_EQ(d.language(), QStringLiteral("fr_FR"));
    const struct {
        QString word;
        bool correct;
    } cases[] = {
        {QStringLiteral("caf\u00e9"), true},
        {QStringLiteral("cr\u00e8me"), true},
        {QStringLiteral("cafe"), false},
        // Beyond what the dictionary's encoding can spell: not its to judge.
        {QStringLiteral("\u65e5\u672c"), true},
    };
    for (const auto& c : cases) EXPECT_EQ(d.isCorrect(c.word), c.correct) << c.word.toStdString();
    // The suggestion comes back as a QString, so it must have been decoded from ISO 8859-1; read
    // as UTF-8, the lone \xe9 byte would not give é.
    EXPECT_TRUE(d.suggestions(QStringLiteral("cafe"), 5).contains(QStringLiteral("caf\u00e9")));
}
