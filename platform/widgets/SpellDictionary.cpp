#include "platform/widgets/SpellDictionary.h"

#include "platform/files/StagedFile.h"

#include <hunspell.hxx>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

namespace {

constexpr char32_t kTypographicApostrophe = U'\u2019';
// Past this many remembered verdicts the memory is worth more than the time saved.
constexpr qsizetype kMaxVerdicts = 200000;

char32_t codePointAt(QStringView text, qsizetype i, qsizetype& width) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        width = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    width = 1;
    return c.unicode();
}

bool startsWord(char32_t c) {
    return QChar::isLetterOrNumber(c) || QChar::category(c) == QChar::Punctuation_Connector;
}

// Combining marks continue a word ("nai\u0308ve") but never start one: the variation selector after an
// emoji is a mark too.
bool isWordChar(char32_t c) {
    return startsWord(c) || QChar::isMark(c);
}

bool isApostrophe(char32_t c) {
    return c == U'\'' || c == kTypographicApostrophe;
}

// A run without spaces that holds '@', "://" or a dot between two word characters is an e-mail or web
// address or a file name; its pieces are not words of the language.
bool looksLikeAddress(QStringView chunk) {
    if (chunk.contains(u'@') || chunk.contains(u"://")) return true;
    for (qsizetype i = 1; i + 1 < chunk.size(); ++i) {
        if (chunk[i] == u'.' && chunk[i - 1].isLetterOrNumber() && chunk[i + 1].isLetterOrNumber())
            return true;
    }
    return false;
}

void appendWords(QStringView text, qsizetype from, qsizetype to, std::vector<WordSpan>& out) {
    qsizetype i = from;
    while (i < to) {
        qsizetype width = 1;
        if (!startsWord(codePointAt(text, i, width))) {
            i += width;
            continue;
        }
        const qsizetype start = i;
        bool lettersOnly = true;
        while (i < to) {
            const char32_t c = codePointAt(text, i, width);
            if (isWordChar(c)) {
                lettersOnly = lettersOnly && (QChar::isLetter(c) || QChar::isMark(c));
                i += width;
                continue;
            }
            // An apostrophe belongs to the word only between two of its characters: "don't", but
            // not the quote marks around 'word' or the possessive of "workers'".
            qsizetype next = 1;
            if (isApostrophe(c) && i + 1 < to && isWordChar(codePointAt(text, i + 1, next))) {
                ++i;
                continue;
            }
            break;
        }
        if (lettersOnly) out.push_back({start, i - start});
    }
}

// Hunspell knows the straight apostrophe; typed text often has the typographic one.
QString normalised(const QString& word) {
    QString w = word;
    w.replace(QChar(kTypographicApostrophe), QLatin1Char('\''));
    return w;
}

// A word for the personal list: one line of the file, so no spaces or control characters.
bool isListableWord(const QString& word) {
    return !word.isEmpty() && std::none_of(word.begin(), word.end(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control;
    });
}

// The words of the list file; none when there is no file yet. False when a file is there but
// cannot be read, so that nobody writes over it.
bool readWordList(const QString& path, QStringList& words) {
    words.clear();
    QFile file(path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString word = QString::fromUtf8(line).trimmed();
        if (isListableWord(word)) words << word;
    }
    return true;
}

std::shared_ptr<SpellDictionary>& sharedSlot() {
    static std::shared_ptr<SpellDictionary> dictionary;
    return dictionary;
}

std::optional<SpellDictionary::Source>& chosenSource() {
    static std::optional<SpellDictionary::Source> source;
    return source;
}

}  // namespace

std::vector<WordSpan> wordsToCheck(QStringView text) {
    std::vector<WordSpan> words;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i].isSpace()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && !text[i].isSpace()) ++i;
        if (!looksLikeAddress(text.mid(start, i - start))) appendWords(text, start, i, words);
    }
    return words;
}

SpellDictionary::Source SpellDictionary::systemSource() {
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return {QStringLiteral("/usr/share/hunspell"), QLocale::system().name(),
            dataFolder.isEmpty() ? QString() : dataFolder + QStringLiteral("/personal-dictionary.txt")};
}

std::shared_ptr<SpellDictionary> SpellDictionary::shared() {
    std::shared_ptr<SpellDictionary>& slot = sharedSlot();
    if (!slot) {
        slot = std::make_shared<SpellDictionary>(chosenSource().value_or(systemSource()));
    }
    return slot;
}

void SpellDictionary::replaceShared(const Source& source) {
    chosenSource() = source;
    sharedSlot().reset();
}

SpellDictionary::SpellDictionary(const Source& source) : personalListPath_(source.personalListPath) {
    // The desktop's own language first, then another country's variant of it, then US English.
    QStringList candidates{source.localeName};
    const QString language = source.localeName.section(QLatin1Char('_'), 0, 0);
    const QDir folder(source.folder);
    candidates << language;
    for (const QString& file :
         folder.entryList({language + QStringLiteral("_*.dic")}, QDir::Files, QDir::Name))
        candidates << QFileInfo(file).completeBaseName();
    candidates << QStringLiteral("en_US");
    for (const QString& name : candidates) {
        if (!name.isEmpty() && load(source.folder, name)) break;
    }
    if (isAvailable()) loadPersonalList();
}

SpellDictionary::~SpellDictionary() = default;

bool SpellDictionary::load(const QString& folder, const QString& name) {
    const QString aff = folder + QLatin1Char('/') + name + QStringLiteral(".aff");
    const QString dic = folder + QLatin1Char('/') + name + QStringLiteral(".dic");
    if (!QFileInfo(aff).isFile() || !QFileInfo(dic).isFile()) return false;
    auto hunspell =
        std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
    // Dictionaries come in UTF-8 or an 8-bit encoding named by the SET line of the .aff file; words
    // go in and suggestions come out in that encoding.
    const std::string encoding = hunspell->get_dict_encoding();
    QStringEncoder encoder(encoding.c_str());
    QStringDecoder decoder(encoding.c_str());
    if (!encoder.isValid() || !decoder.isValid()) return false;
    hunspell_ = std::move(hunspell);
    encoder_ = std::move(encoder);
    decoder_ = std::move(decoder);
    language_ = name;
    return true;
}

void SpellDictionary::loadPersonalList() {
    QStringList words;
    if (personalListPath_.isEmpty() || !readWordList(personalListPath_, words)) return;
    for (const QString& word : words) acceptWord(word);
}

void SpellDictionary::acceptWord(const QString& word) {
    const QString w = normalised(word);
    personalWords_.insert(w);
    // Through Hunspell the word also counts capitalised at the start of a sentence or in capitals.
    std::string encoded;
    if (hunspell_ && encode(w, encoded)) hunspell_->add(encoded);
}

bool SpellDictionary::encode(const QString& word, std::string& out) {
    encoder_.resetState();
    const QByteArray bytes = encoder_.encode(word);
    if (encoder_.hasError()) return false;
    out.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

bool SpellDictionary::isCorrect(const QString& word) {
    if (!hunspell_ || word.isEmpty()) return true;
    const QString w = normalised(word);
    const auto known = verdicts_.constFind(w);
    if (known != verdicts_.cend()) return known.value();
    bool correct = true;
    std::string encoded;
    // A word the dictionary's encoding cannot even spell is not its to judge.
    if (!personalWords_.contains(w) && encode(w, encoded)) correct = hunspell_->spell(encoded);
    if (verdicts_.size() >= kMaxVerdicts) verdicts_.clear();
    verdicts_.insert(w, correct);
    return correct;
}

QStringList SpellDictionary::suggestions(const QString& word, int limit) {
    QStringList out;
    std::string encoded;
    if (!hunspell_ || limit <= 0 || !encode(normalised(word), encoded)) return out;
    for (const std::string& s : hunspell_->suggest(encoded)) {
        decoder_.resetState();
        const QString suggestion =
            decoder_.decode(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
        if (decoder_.hasError() || suggestion.isEmpty() || out.contains(suggestion)) continue;
        out << suggestion;
        if (out.size() >= limit) break;
    }
    return out;
}

bool SpellDictionary::addToPersonalList(const QString& word, QString* error) {
    const QString w = normalised(word.trimmed());
    const auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!isListableWord(w)) return fail(QStringLiteral("not a single word"));
    acceptWord(w);
    // Hunspell's answer for other capitalisations of the word changed too.
    verdicts_.clear();
    Q_EMIT wordAdded(w);

    if (personalListPath_.isEmpty()) return fail(QStringLiteral("the user's data folder is unknown"));
    // Written whole through a temporary file, and merged with the file as it is now, so that a
    // failed write or another window of the program never costs a word already in the list.
    QStringList words;
    if (!readWordList(personalListPath_, words))
        return fail(QStringLiteral("cannot read ") + personalListPath_);
    if (words.contains(w)) return true;
    words << w;
    const QFileInfo info(personalListPath_);
    if (!QDir().mkpath(info.absolutePath()))
        return fail(QStringLiteral("cannot create the folder ") + info.absolutePath());
    try {
        StagedFile file(finalTargetOf(personalListPath_), personalListPath_);
        file.device().write((words.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        file.commit();
    } catch (const FileWriteError& e) {
        return fail(QString::fromStdString(e.what()));
    }
    return true;
}
