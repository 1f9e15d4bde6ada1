#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <exception>
#include <memory>

// A file type offered in an open or save dialog.
struct FileType {
    QString name;        // "database/sqlite"
    QString extension;   // "sqlite", without the dot; several are separated by semicolons ("jpg;jpeg")
};

// Every modal question the program asks: message boxes, file choices, opening an address.
// The core calls these and never opens a window itself; the app installs the Widgets
// implementation at start-up and tests install a recorder.
class Prompts {
public:
    virtual ~Prompts() = default;

    virtual void showMessage(const QString& text) = 0;
    // Both return the chosen file's full path, or an empty text when the user cancels.
    virtual QString chooseOpenFile(const QList<FileType>& types) = 0;
    virtual QString chooseSaveFile(const QList<FileType>& types, const QString& defaultName) = 0;
    virtual void openUrl(const QUrl& url) = 0;
};

namespace prompts {

// The installed prompts; a quiet fallback that writes messages to stderr and cancels every
// dialog when none is installed.
Prompts& current();
// Installs p and returns the one it replaces.
std::unique_ptr<Prompts> install(std::unique_ptr<Prompts> p);

inline void showMessage(const QString& text) { current().showMessage(text); }

// The words every message uses for memory that ran out, whichever layer ran out of it.
inline constexpr char kNotEnoughMemory[] = "not enough memory";

// What a message gives as an error's cause: its own text, or kNotEnoughMemory for memory that ran out,
// whose own text says only "std::bad_alloc".
QString causeOf(const std::exception& error);

}  // namespace prompts
