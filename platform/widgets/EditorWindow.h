#pragma once

#include "platform/widgets/AnchorLayout.h"
#include "platform/widgets/CustomButton.h"
#include "platform/widgets/DatabaseSwitch.h"
#include "platform/widgets/EditorControls.h"
#include "platform/widgets/EventGuard.h"
#include "platform/widgets/ListBox.h"
#include "platform/widgets/SingleInstance.h"
#include "platform/widgets/WindowPlacement.h"

#include <QCloseEvent>
#include <QSize>
#include <QString>
#include <QWidget>

class QPainter;

// How an editor window opens: its title, the designed size it opens at, the limits of resizing (equal
// to the size for a window of fixed size) and its title-bar buttons (none given: the desktop's usual).
struct EditorFrame {
    QString title;
    QSize size;
    QSize minimumSize;
    QSize maximumSize{32000, 32000};
    Qt::WindowFlags flags{};
};

// The skeleton of the record editor windows (materials, tools, projects, business profile, receipt).
// It does what they all do alike: applies the frame and centres the window on the main screen, makes
// it the single instance that is discarded when closed, closes it when another database is created or
// loaded (its controls hold ids and values of the previous one), and lays its controls out on an
// AnchorLayout (a window passes its own subclass when it needs one).
//
// How a window uses it:
//
//   class FooWindow : public EditorWindow<FooWindow> {
//       Q_OBJECT
//       ...
//       ListBox* lstFoos = nullptr;     // controls: typed members named exactly as the controls
//       QLineEdit* txtName = nullptr;
//       bool loadFailed_ = false;       // any other state: trailing underscore
//   };
//
//   FooWindow::FooWindow() : EditorWindow({QStringLiteral("Foos"), {860, 520}, {720, 420}}) {
//       CreateControls();  // txtName = addField("txtName", ...); addButton("btnSave", ...,
//       &FooWindow::btnSave_Pressed); guarded([this] { Event_Opening(); });  // or unguarded, when opening
//       must fail without a database
//   }
//
// Controls are never looked up by name: the add... helpers create them in the window's layout and the
// window keeps the pointers. Handlers (btnSave_Pressed, lstFoos_SelectionChanged,
// lstFoos_PaintHeaderContent) hold no guard of their own: addButton, addList and connectGuarded run them
// inside guarded(), and a handler that reads or writes the database wraps its work in runDataAction
// with the action's message prefix.
template <class W>
class EditorWindow : public QWidget, public SingleInstance<W> {
protected:
    using LayoutMaker = AnchorLayout* (*)(QWidget* window);

    explicit EditorWindow(const EditorFrame& frame, LayoutMaker makeLayout = nullptr) {
        setAttribute(Qt::WA_DeleteOnClose);
        if (frame.flags) setWindowFlags(frame.flags);
        setWindowTitle(frame.title);
        setMinimumSize(frame.minimumSize);
        setMaximumSize(frame.maximumSize);
        resize(frame.size);
        if (makeLayout) {
            makeLayout(this);
        } else {
            new AnchorLayout(this, frame.size, frame.minimumSize);
        }
        centreOnMainScreen(this);
        closeOnDatabaseReplaced(this);
    }

    void closeEvent(QCloseEvent* event) override {
        // Forgotten at once: the next instance() builds a fresh window while this one awaits deletion.
        SingleInstance<W>::forgetInstance();
        QWidget::closeEvent(event);
    }

    AnchorLayout* anchors() const { return static_cast<AnchorLayout*>(layout()); }

    QLineEdit* addField(const char* name, const QString& text, QRect rect, Locks locks) {
        return addEditorField(this, anchors(), name, text, rect, locks);
    }
    QLabel* addLabel(const char* name, const QString& caption, QRect rect, Locks locks) {
        return addEditorLabel(this, anchors(), name, caption, rect, locks);
    }
    QTextEdit* addTextArea(const char* name, QRect rect, Locks locks, Qt::ScrollBarPolicy verticalScrollBar) {
        return addEditorTextArea(this, anchors(), name, rect, locks, verticalScrollBar);
    }
    QComboBox* addPicker(const char* name, QRect rect, Locks locks) {
        return addEditorPicker(this, anchors(), name, rect, locks);
    }
    CustomButton* addButton(const char* name, const QString& caption, QRect rect, Locks locks,
                            void (W::*pressed)()) {
        CustomButton* button = addEditorButton(this, anchors(), name, caption, rect, locks);
        connectGuarded(button, &CustomButton::Pressed, self(), pressed);
        return button;
    }
    ListBox* addList(const char* name, int columns, const QString& widths, QRect rect, Locks locks,
                     bool (W::*paintHeader)(QPainter&, const QRect&, int)) {
        ListBox* list = addEditorList(this, anchors(), name, columns, widths, rect, locks);
        list->setHeaderPainter(guardedHandler(self(), paintHeader, false));
        return list;
    }

private:
    W* self() { return static_cast<W*>(this); }
};
