#pragma once

// Shows the wait cursor for as long as it lives: around work that keeps the program from answering
// for a noticeable time, such as opening a database or writing a document. Scopes may nest. The
// prompts show their dialogs with the normal cursor even inside such a scope.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool shown_ = false;
};

namespace prompts {

// A lower layer waits for something outside the program (another program's lock on a file) and cannot
// say when the wait ends: the wait cursor shows from now until the program is back in its event loop,
// where the work that waited has ended one way or the other, or until a prompt asks, whichever comes
// first.
void noteWaiting();
// Ends the cursor of noteWaiting, if it shows. Every prompt calls it before it asks, so that no question
// is asked under that cursor and nothing undoes the prompt's own cursor while it asks.
void endWaitingCursor();

}  // namespace prompts
