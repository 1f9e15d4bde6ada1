#include "app/App.h"
#include "app/TuneAllocator.h"
#include "platform/prompts/core/Prompts.h"
#include "platform/prompts/widgets/WidgetPrompts.h"

#include <memory>

int main(int argc, char** argv) {
    // Before Qt allocates anything; a refusal only costs speed, so the program starts either way.
    tuneAllocator();
    App app(argc, argv);
    prompts::install(std::make_unique<WidgetPrompts>());
    return App::run();
}
