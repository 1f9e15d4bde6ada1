// The project window on a workshop of 100,000 materials: opening it, activating it again and dropping
// its material picker down, each next to bare QComboBoxes filled with the same item texts, so the
// ratios show in one run.
#include "bench/ProgramAllocator.h"
#include "bench/RatioReporter.h"
#include "bench/WorkshopGenerator.h"

#include "data/QuorrelDB.h"
#include "windows/common/PickerItems.h"
#include "windows/project/ProjectEntryWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QStringList>

#include <cstdlib>
#include <memory>

// The same benchmarks build against the window before its pickers measured their texts ahead, for
// the figures before and after (bench/README.md).
#if __has_include("platform/widgets/TextPicker.h")
#include "platform/widgets/TextPicker.h"
#define TQ_HAS_TEXT_PICKER 1
#endif

namespace {

// The texts of both pickers as the window makes them: read through the data store, as every
// rebuild of the window reads them.
struct PickerTexts {
    QStringList materials;
    QStringList tools;
};

PickerTexts readPickerTexts() {
    PickerTexts t;
    for (const QuorrelDB::MaterialChoice& m : QuorrelDB::MaterialChoices())
        t.materials.append(PickerItems::materialText(m));
    for (const QuorrelDB::ToolChoice& tool : QuorrelDB::ToolChoices())
        t.tools.append(PickerItems::toolText(tool));
    return t;
}

// The same texts, read once before anything is timed.
const PickerTexts& pickerTexts() {
    static const PickerTexts texts = readPickerTexts();
    return texts;
}

QComboBox* materialPicker(const QWidget* window) {
    return window->findChild<QComboBox*>(QStringLiteral("popMaterials"));
}

// Shows the window and lets it handle what showing brings: its activation, which rebuilds the
// pickers, and the first painting. The picker may start measuring its texts meanwhile.
void showAndActivate(ProjectEntryWindow* window) {
    window->show();
    while (QApplication::activeWindow() != window) QApplication::processEvents();
    QApplication::processEvents();
}

// Lets the program wait for input until the material picker has measured its texts, as it does
// while the user looks at the window.
void waitUntilMeasured(const QWidget* window) {
#ifdef TQ_HAS_TEXT_PICKER
    const auto* picker = qobject_cast<const TextPicker*>(materialPicker(window));
    while (!picker->widthsKnown()) QApplication::processEvents();
#else
    (void)window;
#endif
}

void closeWindow() {
    if (ProjectEntryWindow* open = ProjectEntryWindow::existingInstance()) open->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What the pickers are compared with: plain QComboBoxes where the window has its pickers, in a shown
// window, each emptied and filled with the texts in one call, its first item chosen.
class BarePickers {
public:
    BarePickers() : window_(std::make_unique<QWidget>()) {
        materials_ = new QComboBox(window_.get());
        tools_ = new QComboBox(window_.get());
        materials_->setGeometry(620, 300, 210, 24);
        tools_->setGeometry(620, 360, 210, 24);
        window_->resize(1038, 760);
        window_->show();
        QApplication::processEvents();
    }
    static void fill(QComboBox* picker, const QStringList& texts) {
        picker->clear();
        picker->addItems(texts);
        if (picker->count() > 0) picker->setCurrentIndex(0);
    }
    void fill(const PickerTexts& texts) const {
        fill(materials_, texts.materials);
        fill(tools_, texts.tools);
    }
    QComboBox* materials() const { return materials_; }

private:
    std::unique_ptr<QWidget> window_;
    QComboBox* materials_;
    QComboBox* tools_;
};

// ---- the bare QComboBoxes ----

// The material texts, made before timing, into a bare QComboBox.
void BM_BareFillMaterials(benchmark::State& state) {
    const PickerTexts& texts = pickerTexts();
    const BarePickers bare;
    for (auto _ : state) BarePickers::fill(bare.materials(), texts.materials);
}
BENCHMARK(BM_BareFillMaterials)->Apply(withRange)->Unit(benchmark::kMillisecond);

// Both pickers' texts, made before timing, into two bare QComboBoxes.
void BM_BareFillBoth(benchmark::State& state) {
    const PickerTexts& texts = pickerTexts();
    const BarePickers bare;
    for (auto _ : state) bare.fill(texts);
}
BENCHMARK(BM_BareFillBoth)->Apply(withRange)->Unit(benchmark::kMillisecond);

// Both pickers' texts read through the data store and made as the window makes them, into two bare
// QComboBoxes: what a rebuild of the two pickers costs with Qt's own combo box.
void BM_BareRebuildBoth(benchmark::State& state) {
    const BarePickers bare;
    for (auto _ : state) bare.fill(readPickerTexts());
}
BENCHMARK(BM_BareRebuildBoth)->Apply(withRange)->Unit(benchmark::kMillisecond);

// ---- the project window ----

// From the request to the window shown and active: the project list, and both pickers built at the
// opening and again at the first activation. Closing it is not timed.
void BM_OpenProjectWindow(benchmark::State& state) {
    for (auto _ : state) {
        showAndActivate(ProjectEntryWindow::instance());
        state.PauseTiming();
        closeWindow();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenProjectWindow)->Apply(withRange)->Unit(benchmark::kMillisecond);

// Coming back to the open window: both pickers are built again from the database.
void BM_ActivateProjectWindow(benchmark::State& state) {
    ProjectEntryWindow* window = ProjectEntryWindow::instance();
    showAndActivate(window);
    waitUntilMeasured(window);
    for (auto _ : state) {
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(window, &activate);
        QApplication::processEvents();
    }
    closeWindow();
}
BENCHMARK(BM_ActivateProjectWindow)->Apply(withRange)->Unit(benchmark::kMillisecond);

// What Save, Delete, Add Material and Add Tool do after their own write: the project list and both
// pickers built again, and the selected project's lines.
void BM_RefreshProjectWindow(benchmark::State& state) {
    ProjectEntryWindow* window = ProjectEntryWindow::instance();
    showAndActivate(window);
    waitUntilMeasured(window);
    for (auto _ : state) window->RefreshData();
    closeWindow();
}
BENCHMARK(BM_RefreshProjectWindow)->Apply(withRange)->Unit(benchmark::kMillisecond);

// Dropping the material picker down once the window has been open for a moment: from the click to
// the menu painted. Closing the menu is not timed.
void BM_DropDownMaterials(benchmark::State& state) {
    ProjectEntryWindow* window = ProjectEntryWindow::instance();
    showAndActivate(window);
    waitUntilMeasured(window);
    QComboBox* picker = materialPicker(window);
    for (auto _ : state) {
        picker->showPopup();
        QApplication::processEvents();
        state.PauseTiming();
        picker->hidePopup();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    closeWindow();
}
BENCHMARK(BM_DropDownMaterials)->Apply(withRange)->Unit(benchmark::kMillisecond);

// ---- what remains ----

// Dropping the material picker down the moment the window is open, before the program has had a
// moment to wait: the texts not yet measured are measured first, under the wait cursor.
void BM_DropDownAtOnce(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        ProjectEntryWindow* window = ProjectEntryWindow::instance();
        showAndActivate(window);
        QComboBox* picker = materialPicker(window);
        state.ResumeTiming();
        picker->showPopup();
        QApplication::processEvents();
        state.PauseTiming();
        picker->hidePopup();
        closeWindow();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DropDownAtOnce)->Apply(withRange)->Unit(benchmark::kMillisecond);

// The measuring of every material text that the picker does in slices while the program waits
// after the texts changed, done in one go: what Qt's own combo box does at every drop-down.
void BM_MeasureMaterialTexts(benchmark::State& state) {
    const QStringList& texts = pickerTexts().materials;
    const BarePickers bare;
    const QFontMetrics metrics = bare.materials()->fontMetrics();
    for (auto _ : state) {
        int widest = 0;
        for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
        benchmark::DoNotOptimize(widest);
    }
}
BENCHMARK(BM_MeasureMaterialTexts)->Apply(withRange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tuneAllocatorAsTheProgramDoes();
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QuorrelDB::OpenDatabase(benchmarkWorkshopPath());  // generated before timing
    if (!QuorrelDB::DatabaseLoaded()) return 1;
    pickerTexts();
    return runBenchmarks(argc, argv,
                         {{"BM_OpenProjectWindow", "BM_BareRebuildBoth+BM_BareRebuildBoth"},
                          {"BM_OpenProjectWindow", "BM_BareRebuildBoth"},
                          {"BM_ActivateProjectWindow", "BM_BareRebuildBoth"},
                          {"BM_RefreshProjectWindow", "BM_BareRebuildBoth"},
                          {"BM_DropDownMaterials", "BM_BareFillMaterials"},
                          {"BM_OpenProjectWindow", "BM_BareFillBoth"},
                          {"BM_ActivateProjectWindow", "BM_BareFillBoth"},
                          {"BM_DropDownAtOnce", "BM_BareFillMaterials"}});
}
