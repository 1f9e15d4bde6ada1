#pragma once

#include "platform/prompts/core/Prompts.h"

#include <QStringList>
#include <QUrl>

#include <deque>
#include <memory>

// Answers the program's dialogs from a queue and records every message and address shown.
// Install one per test with PromptsRecorder::install(); it is uninstalled when the handle goes away.
class PromptsRecorder : public Prompts {
public:
    // Queue the path the next open or save dialog returns; an empty text answers "cancel".
    void setNextFileName(const QString& path) { fileAnswers_.push_back(path); }

    QStringList messages;
    QList<QUrl> openedUrls;
    struct FileRequest {
        bool save = false;
        QList<FileType> types;
        QString defaultName;
    };
    QList<FileRequest> fileRequests;

    void showMessage(const QString& text) override { messages << text; }
    QString chooseOpenFile(const QList<FileType>& types) override;
    QString chooseSaveFile(const QList<FileType>& types, const QString& defaultName) override;
    void openUrl(const QUrl& url) override { openedUrls << url; }

    // Installs a fresh recorder for the lifetime of the returned handle.
    class Installed {
    public:
        Installed();
        ~Installed();
        PromptsRecorder* operator->() const { return recorder_; }
        PromptsRecorder& operator*() const { return *recorder_; }

    private:
        PromptsRecorder* recorder_;
        std::unique_ptr<Prompts> previous_;
    };

private:
    QString nextAnswer();
    std::deque<QString> fileAnswers_;
};
