/*
 * Starts the program: process settings before any Qt object, then the prompts, then the event
 * loop's status.
 */
#include "app/App.h"
#include "app/ProcessSetup.h"
#include "platform/prompts/core/Prompts.h"
#include "platform/prompts/widgets/WidgetPrompts.h"

#include <memory>

int main(int argc, char** argv) {
    setUpProcess();
    App app(argc, argv);
    prompts::install(std::make_unique<WidgetPrompts>());
    return App::run();
}
