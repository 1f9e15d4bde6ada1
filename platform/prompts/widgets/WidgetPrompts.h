#pragma once

#include "platform/prompts/core/Prompts.h"

// The prompts the running program uses: Qt message boxes, file dialogs and the desktop's browser.
class WidgetPrompts : public Prompts {
public:
    void showMessage(const QString& text) override;
    QString chooseOpenFile(const QList<FileType>& types) override;
    QString chooseSaveFile(const QList<FileType>& types, const QString& defaultName) override;
    void openUrl(const QUrl& url) override;

    // "database/sqlite (*.sqlite)" entries joined the way QFileDialog expects.
    static QString filterText(const QList<FileType>& types);
};
