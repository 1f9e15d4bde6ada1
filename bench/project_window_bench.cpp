// The project window on a workshop of 100,000 materials: opening it, activating it again and dropping
// its material picker down, each next to filling bare QComboBoxes with the same item texts, so the
// ratio shows in one run.
#include "bench/ProgramAllocator.h"
#include "bench/RatioReporter.h"
#include "bench/WorkshopGenerator.h"

#include "data/QuorrelDB.h"
#include "platform/widgets/TextPicker.h"
#include "windows/common/PickerItems.h"
#include "windows/project/ProjectEntryWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QStringList>

#include <cstdlib>
#include <memory>

namespace {

// The texts of both pickers as the window builds them, read once before anything is timed.
struct PickerTexts {
    QStringList materials;
    QStringList tools;
};

const PickerTexts& pickerTexts() {
    static const PickerTexts texts = [] {
        PickerTexts t;
        for (const QuorrelDB::MaterialChoice& m : QuorrelDB::MaterialChoices())
            t.materials.append(PickerItems::materialText(m));
        for (const QuorrelDB::ToolChoice& tool : QuorrelDB::ToolChoices())
            t.tools.append(PickerItems::toolText(tool));
        return t;
    }();
    return texts;
}

// Lets the window finish what it posted to itself: layouts, the activation of a shown window, and
// the measuring of the picker texts that it does while the program waits for input.
void settle(QWidget* window) {
    for (int round = 0; round < 5; ++round) QApplication::processEvents();
    const auto* materials = window->findChild<TextPicker*>(QStringLiteral("popMaterials"));
    while (!materials->widthsKnown()) QApplication::processEvents();
}

void closeWindow() {
    if (ProjectEntryWindow* open = ProjectEntryWindow::existingInstance()) open->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The bare widget both pickers are compared with: a QComboBox in a shown window, emptied and filled
// with the texts in one call, as a program that uses it plainly would.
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
    void fill(QComboBox* picker, const QStringList& texts) {
        picker->clear();
        picker->addItems(texts);
        if (picker->count() > 0) picker->setCurrentIndex(0);
    }
    QComboBox* materials() const { return materials_; }
    QComboBox* tools() const { return tools_; }

private:
    std::unique_ptr<QWidget> window_;
    QComboBox* materials_;
    QComboBox* tools_;
};

// Both bare pickers filled, as one activation of the window fills its two.
void BM_BareFillBoth(benchmark::State& state) {
    const PickerTexts& texts = pickerTexts();
    BarePickers bare;
    for (auto _ : state) {
        bare.fill(bare.materials(), texts.materials);
        bare.fill(bare.tools(), texts.tools);
    }
}
BENCHMARK(BM_BareFillBoth)->Apply(withRange)->Unit(benchmark::kMillisecond);

// The material picker alone, for its drop-down.
void BM_BareFillMaterials(benchmark::State& state) {
    const PickerTexts& texts = pickerTexts();
    BarePickers bare;
    for (auto _ : state) bare.fill(bare.materials(), texts.materials);
}
BENCHMARK(BM_BareFillMaterials)->Apply(withRange)->Unit(benchmark::kMillisecond);

// Where a rebuild's time goes: the data store's query of every material, alone and with the item texts.
void BM_ReadMaterialChoices(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(QuorrelDB::MaterialChoices());
}
BENCHMARK(BM_ReadMaterialChoices)->Apply(withRange)->Unit(benchmark::kMillisecond);

void BM_BuildMaterialTexts(benchmark::State& state) {
    for (auto _ : state) {
        QStringList texts;
        for (const QuorrelDB::MaterialChoice& m : QuorrelDB::MaterialChoices())
            texts.append(PickerItems::materialText(m));
        benchmark::DoNotOptimize(texts);
    }
}
BENCHMARK(BM_BuildMaterialTexts)->Apply(withRange)->Unit(benchmark::kMillisecond);

// From the request to the window shown and activated: the project list, both pickers built at the
// opening and again at the first activation. Closing it is not timed.
void BM_OpenProjectWindow(benchmark::State& state) {
    for (auto _ : state) {
        ProjectEntryWindow* window = ProjectEntryWindow::instance();
        window->show();
        for (int round = 0; round < 3; ++round) QApplication::processEvents();
        state.PauseTiming();
        closeWindow();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenProjectWindow)->Apply(withRange)->Unit(benchmark::kMillisecond);

// Coming back to the open window: both pickers are built again from the database.
void BM_ActivateProjectWindow(benchmark::State& state) {
    ProjectEntryWindow* window = ProjectEntryWindow::instance();
    window->show();
    settle(window);
    for (auto _ : state) {
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(window, &activate);
        QApplication::processEvents();
    }
    closeWindow();
}
BENCHMARK(BM_ActivateProjectWindow)->Apply(withRange)->Unit(benchmark::kMillisecond);

// Dropping the material picker down, once the window has been open for a moment: from the click to
// the menu painted. Closing the menu is not timed.
void BM_DropDownMaterials(benchmark::State& state) {
    ProjectEntryWindow* window = ProjectEntryWindow::instance();
    window->show();
    settle(window);
    auto* picker = window->findChild<QComboBox*>(QStringLiteral("popMaterials"));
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

}  // namespace

int main(int argc, char** argv) {
    tuneAllocatorAsTheProgramDoes();
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QuorrelDB::OpenDatabase(benchmarkWorkshopPath());  // generated before timing
    if (!QuorrelDB::DatabaseLoaded()) return 1;
    pickerTexts();
    return runBenchmarks(argc, argv,
                         {{"BM_OpenProjectWindow", "BM_BareFillBoth"},
                          {"BM_ActivateProjectWindow", "BM_BareFillBoth"},
                          {"BM_DropDownMaterials", "BM_BareFillMaterials"}});
}
