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
