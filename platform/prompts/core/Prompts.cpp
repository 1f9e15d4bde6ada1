/*
 * Holds one Prompts object for the whole process: install() swaps it, and current() lends a
 * reference that lasts only as long as the owner install() later returns.
 */
#include "platform/prompts/core/Prompts.h"

#include "platform/prompts/core/BusyCursor.h"

#include <cstdio>
#include <new>

namespace {

class StderrPrompts : public Prompts {
public:
    void showMessage(const QString& text) override { std::fprintf(stderr, "%s\n", qUtf8Printable(text)); }
    QString chooseOpenFile(const QList<FileType>&) override { return {}; }
    QString chooseSaveFile(const QList<FileType>&, const QString&) override { return {}; }
    void openUrl(const QUrl&) override {}
};

std::unique_ptr<Prompts>& slot() {
    static std::unique_ptr<Prompts> installed = std::make_unique<StderrPrompts>();
    return installed;
}

}  // namespace

namespace prompts {

Prompts& current() {
    // Every prompt is asked through here, and none under the cursor of a wait that has ended by now.
    endWaitingCursor();
    return *slot();
}

std::unique_ptr<Prompts> install(std::unique_ptr<Prompts> p) {
    std::unique_ptr<Prompts> previous = std::move(slot());
    // A null p brings the fallback back, so the slot is never left empty and current() can
    // dereference it unchecked.
    slot() = p ? std::move(p) : std::make_unique<StderrPrompts>();
    return previous;
}

QString causeOf(const std::exception& error) {
    // The cast also matches types derived from bad_alloc, such as std::bad_array_new_length.
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return QString::fromLatin1(kNotEnoughMemory);
    return QString::fromUtf8(error.what());
}

}  // namespace prompts
