#pragma once

#include <QPointer>

// The single-instance window pattern: instance() returns the open window or creates one. The window
// sets Qt::WA_DeleteOnClose and calls forgetInstance() from its closeEvent, so the next instance()
// creates a fresh window at once even though deletion is deferred.
template <class W>
class SingleInstance {
public:
    static W* instance() {
        QPointer<W>& p = slot();
        if (!p) p = new W();
        return p.data();
    }
    // The open window, or null; creates nothing.
    static W* existingInstance() { return slot().data(); }

protected:
    static void forgetInstance() { slot() = nullptr; }

private:
    static QPointer<W>& slot() {
        static QPointer<W> window;
        return window;
    }
};
