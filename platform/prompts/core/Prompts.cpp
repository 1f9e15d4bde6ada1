#include "platform/prompts/core/Prompts.h"

#include <cstdio>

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

Prompts& current() { return *slot(); }

std::unique_ptr<Prompts> install(std::unique_ptr<Prompts> p) {
    std::unique_ptr<Prompts> previous = std::move(slot());
    slot() = p ? std::move(p) : std::make_unique<StderrPrompts>();
    return previous;
}

}  // namespace prompts
