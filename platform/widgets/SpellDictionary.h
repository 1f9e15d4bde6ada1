#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <vector>

class Hunspell;

// Where a word to check sits in a text, in UTF-16 units.
struct WordSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype end() const { return start + length; }
};

// The words of a text that are worth checking: runs of letters, with apostrophes inside them kept
// ("don't"). Runs that hold digits or underscores ("A4", "3mm", "file_name") and whole e-mail or web
// addresses ("support@host.example", "host.example") are not words of the language and are left out.
std::vector<WordSpan> wordsToCheck(QStringView text);

// A Hunspell dictionary with the user's personal word list on top. Every text in the program shares
// one (shared()), so the dictionary is read from disk once per process and a word added to the
// personal list counts in every text at once. Without an installed dictionary every word is taken
// as correct: no marks and no error.
class SpellDictionary : public QObject {
    Q_OBJECT
public:
    // Where the dictionary files and the personal word list are found.
    struct Source {
        QString folder;            // holds <language>.aff and <language>.dic
        QString localeName;        // the preferred language, "de_AT"; en_US is the fallback
        QString personalListPath;  // one word per line, UTF-8; created when the first word is added
    };

    // The installed dictionaries, the desktop's language and the personal list in the user's data folder.
    static Source systemSource();
    // The dictionary every text shares; loaded on first use.
    static std::shared_ptr<SpellDictionary> shared();
    // Tests choose the files: the next shared() loads from source. Texts already switched on keep
    // the dictionary they were given.
    static void replaceShared(const Source& source);

    explicit SpellDictionary(const Source& source);
    ~SpellDictionary() override;

    bool isAvailable() const { return hunspell_ != nullptr; }
    // The name of the loaded dictionary ("en_US"), empty when none is.
    QString language() const { return language_; }
    QString personalListPath() const { return personalListPath_; }

    bool isCorrect(const QString& word);
    QStringList suggestions(const QString& word, int limit);
    // Accepts the word from now on, everywhere, and keeps it in the personal list file. The word is
    // accepted for this session even when the file cannot be written; error then says why.
    bool addToPersonalList(const QString& word, QString* error = nullptr);

Q_SIGNALS:
    void wordAdded(const QString& word);

private:
    bool load(const QString& folder, const QString& name);
    void loadPersonalList();
    void acceptWord(const QString& word);
    bool encode(const QString& word, std::string& out);

    std::unique_ptr<Hunspell> hunspell_;
    QString language_;
    QString personalListPath_;
    QStringEncoder encoder_;
    QStringDecoder decoder_;
    QSet<QString> personalWords_;
    // Hunspell is the slow part of highlighting a long text; most words of a text repeat.
    QHash<QString, bool> verdicts_;
};
