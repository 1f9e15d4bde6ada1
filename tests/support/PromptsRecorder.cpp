/*
 * Plays the user's part in file dialogs: each request is recorded, then answered with the oldest
 * queued path, or with an empty text once the queue has run out.
 */
#include "tests/support/PromptsRecorder.h"

QString PromptsRecorder::nextAnswer() {
    if (fileAnswers_.empty()) return {};
    QString answer = fileAnswers_.front();
    fileAnswers_.pop_front();
    return answer;
}

QString PromptsRecorder::chooseOpenFile(const QList<FileType>& types) {
    fileRequests.append({false, types, {}});
    return nextAnswer();
}

QString PromptsRecorder::chooseSaveFile(const QList<FileType>& types, const QString& defaultName) {
    fileRequests.append({true, types, defaultName});
    return nextAnswer();
}

PromptsRecorder::Installed::Installed() {
    auto owned = std::make_unique<PromptsRecorder>();
    // Taken before the move empties `owned`; the handle reaches the recorder through it.
    recorder_ = owned.get();
    previous_ = prompts::install(std::move(owned));
}

PromptsRecorder::Installed::~Installed() { prompts::install(std::move(previous_)); }
