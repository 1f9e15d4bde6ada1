#pragma once

#include <QMenuBar>

class QAction;
class QMenu;

// The program's one menu bar: File, Edit and Help. It only builds the menu tree; the main window
// attaches its commands to the items by name. The Edit items act on the focused text field and
// Quit closes the window the bar sits in, which ends the program.
class MainMenuBar : public QMenuBar {
    Q_OBJECT
public:
    // The shared bar, built on the first call. It lives as long as the process: the main window
    // borrows it and hands it back when it is destroyed.
    static MainMenuBar* instance();
    static MainMenuBar* existingInstance();

    // The entry of that name anywhere in the bar (a menu's title entry or an item), or null.
    QAction* item(const QString& name) const;
    QMenu* menu(const QString& name) const;

    // What the Edit items do to a text field (line edit, plain-text or rich-text edit).
    enum class EditCommand { Undo, Cut, Copy, Paste, Clear, SelectAll };
    static void applyEditCommand(QWidget* target, EditCommand command);

private:
    MainMenuBar();

    void addFileMenu();
    void addEditMenu();
    void addHelpMenu();
    QMenu* addNamedMenu(const char* name, const QString& caption);
    QAction* addEntry(const char* menuName, const char* name, const QString& caption,
                      const QString& shortcut = {});
    void addEditEntry(const char* name, const QString& caption, const QString& shortcut, EditCommand command);
};
