// Spell checking of long texts: filling a checked text, and one keystroke in a long paragraph, next to
// what Hunspell alone needs to check every word of that paragraph once (the cost of a keystroke
// without the checker's memory of words it has already judged).
#include "bench/ProgramAllocator.h"

#include "platform/widgets/SpellChecking.h"
#include "platform/widgets/SpellDictionary.h"

#include <benchmark/benchmark.h>
#include <hunspell.hxx>

#include <QApplication>
#include <QStringList>
#include <QTextCursor>
#include <QTextEdit>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const SpellDictionary::Source kEnglish{QStringLiteral("/usr/share/hunspell"), QStringLiteral("en_US"),
                                       QString()};
constexpr qsizetype kTextBytes = 100 * 1024;

// About 100 KB of address-like text from a fixed vocabulary with a few misspellings, numbers and
// names, the same on every run. One line per address line, or one paragraph.
QString longText(bool lines) {
    static const char* const vocabulary[] = {
        "Workshop",  "Orchard", "Lane",   "Street",  "Unit",      "Suite",      "Building", "Floor",
        "North",     "South",   "Avenue", "Market",  "Square",    "Mill",       "Road",     "Springfield",
        "County",    "Post",    "Office", "Box",     "Harbour",   "View",       "Cottage",  "Farm",
        "Brookfeld", "Stret",   "Craft",  "Centre",  "Riverside", "Industrial", "Estate",   "Old",
        "Bakery",    "Yard",    "Tesmor", "12",      "4B",        "221",        "West",     "Bridge",
        "Court",     "Garden",  "Kiln",   "Pottery", "wrokshop",
    };
    constexpr std::size_t count = sizeof(vocabulary) / sizeof(vocabulary[0]);
    std::uint32_t seed = 12345;
    QString text;
    int inLine = 0;
    while (text.size() < kTextBytes) {
        seed = seed * 1664525u + 1013904223u;
        text += QString::fromLatin1(vocabulary[(seed >> 8) % count]);
        text += (lines && ++inLine % 5 == 0) ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    return text;
}

std::unique_ptr<QTextEdit> checkedText() {
    auto edit = std::make_unique<QTextEdit>();
    enableSpellChecking(edit.get());
    // Lets the highlighter's first pass over the empty text run, so later changes are checked at once.
    QApplication::processEvents();
    return edit;
}

void BM_LoadDictionary(benchmark::State& state) {
    for (auto _ : state) {
        SpellDictionary dictionary(kEnglish);
        benchmark::DoNotOptimize(dictionary.isAvailable());
    }
}
BENCHMARK(BM_LoadDictionary)->Unit(benchmark::kMillisecond);

// Filling a checked text with a 100 KB address, as opening the business window does.
void BM_FillCheckedText(benchmark::State& state) {
    const QString text = longText(true);
    auto edit = checkedText();
    for (auto _ : state) edit->setPlainText(text);
}
BENCHMARK(BM_FillCheckedText)->Unit(benchmark::kMillisecond);

void BM_FillUncheckedText(benchmark::State& state) {
    const QString text = longText(true);
    QTextEdit edit;
    for (auto _ : state) edit.setPlainText(text);
}
BENCHMARK(BM_FillUncheckedText)->Unit(benchmark::kMillisecond);

// One letter typed at the end of a 100 KB paragraph: the whole paragraph is checked again.
void BM_KeystrokeInLongParagraph(benchmark::State& state) {
    auto edit = checkedText();
    edit->setPlainText(longText(false));
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    for (auto _ : state) {
        cursor.insertText(QStringLiteral("x"));
        state.PauseTiming();
        cursor.deletePreviousChar();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeystrokeInLongParagraph)->Unit(benchmark::kMillisecond);

// Hunspell asked once about every word of the same paragraph, already split and encoded.
void BM_HunspellAloneOnParagraph(benchmark::State& state) {
    const QString text = longText(false);
    std::vector<std::string> words;
    for (const WordSpan& w : wordsToCheck(text)) words.push_back(text.mid(w.start, w.length).toStdString());
    Hunspell hunspell("/usr/share/hunspell/en_US.aff", "/usr/share/hunspell/en_US.dic");
    for (auto _ : state) {
        int wrong = 0;
        for (const std::string& word : words) wrong += hunspell.spell(word) ? 0 : 1;
        benchmark::DoNotOptimize(wrong);
    }
}
BENCHMARK(BM_HunspellAloneOnParagraph)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tuneAllocatorAsTheProgramDoes();
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    SpellDictionary::replaceShared(kEnglish);
    if (!SpellDictionary::shared()->isAvailable()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
