#include "app/ProcessSetup.h"

#include "platform/memory/Allocator.h"

#include <signal.h>

namespace {

// The kernel sends SIGXFSZ with every write that a file-size limit stops, and its default action ends
// the process. Caught by a handler that does nothing, the write simply fails with EFBIG and the export
// reports it. SA_RESTART so that the signal, if some other process sends it, breaks no other call.
void continueAfterOversizeWrite(int) {}

void reportOversizeWritesAsErrors() {
    struct sigaction action {};
    action.sa_handler = continueAfterOversizeWrite;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace

void setUpProcess() {
    // A refusal only costs speed, so the program starts either way.
    tuneAllocator();
    reportOversizeWritesAsErrors();
}
