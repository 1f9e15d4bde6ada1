#pragma once

class QPlainTextEdit;
class QTextEdit;

// Switches spell checking on for a multi-line text: misspelled words are underlined in red as they
// are typed, and the context menu offers, for the word under it, a few suggestions that replace it
// (none in a read-only text) and "Add to dictionary". Every text shares one dictionary, in the
// desktop's language when one is installed and in US English otherwise. Without any dictionary the
// text is left as it was and the result is false; that is no error.
bool enableSpellChecking(QTextEdit* edit);
bool enableSpellChecking(QPlainTextEdit* edit);
