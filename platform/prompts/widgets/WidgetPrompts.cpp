/*
 * Asks the user through modal Qt dialogs, parented to the active window, and opens addresses with
 * the desktop's handler. Each dialog runs while a guard object holds the arrow cursor, and both
 * file choices turn their type lists into name filters with filterText.
 */
#include "platform/prompts/widgets/WidgetPrompts.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

namespace {

// A dialog that opens inside a busy scope shows the normal cursor while it waits for the user.
class NormalCursorWhileAsking {
public:
    // Qt keeps override cursors on a stack: this pushes the arrow and the destructor pops it, so a
    // wait cursor set outside shows again.
    NormalCursorWhileAsking() { QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor)); }
    ~NormalCursorWhileAsking() { QGuiApplication::restoreOverrideCursor(); }
    NormalCursorWhileAsking(const NormalCursorWhileAsking&) = delete;
    NormalCursorWhileAsking& operator=(const NormalCursorWhileAsking&) = delete;
};

}  // namespace

void WidgetPrompts::showMessage(const QString& text) {
    const NormalCursorWhileAsking cursor;
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

QString WidgetPrompts::filterText(const QList<FileType>& types) {
    QStringList filters;
    for (const FileType& t : types) {
        // One type may list several extensions separated by semicolons ("jpg;jpeg").
        QStringList patterns;
        for (const QString& ext : t.extension.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << QStringLiteral("*.") + ext.trimmed();
        // Both arguments go in at once, so a "%2" inside a name stays as it is. A type "image"
        // with "jpg;jpeg" gives "image (*.jpg *.jpeg)".
        filters << QStringLiteral("%1 (%2)").arg(t.name, patterns.join(QLatin1Char(' ')));
    }
    return filters.join(QStringLiteral(";;"));
}

QString WidgetPrompts::chooseOpenFile(const QList<FileType>& types) {
    const NormalCursorWhileAsking cursor;
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), QString(), filterText(types));
}

QString WidgetPrompts::chooseSaveFile(const QList<FileType>& types, const QString& defaultName) {
    const NormalCursorWhileAsking cursor;
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filterText(types));
    // Qt adds this suffix when the user types a name without one; for "jpg;jpeg" it is "jpg".
    if (!types.isEmpty()) dialog.setDefaultSuffix(types.first().extension.section(QLatin1Char(';'), 0, 0));
    dialog.selectFile(defaultName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

void WidgetPrompts::openUrl(const QUrl& url) { QDesktopServices::openUrl(url); }
