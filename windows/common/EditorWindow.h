#pragma once

#include "data/QuorrelDB.h"
#include "platform/prompts/core/BusyCursor.h"
#include "platform/widgets/AnchorLayout.h"
#include "platform/widgets/CustomButton.h"
#include "platform/widgets/EventGuard.h"
#include "platform/widgets/ListBox.h"
#include "platform/widgets/SingleInstance.h"
#include "platform/widgets/TextPicker.h"
#include "platform/widgets/WindowPlacement.h"
#include "windows/common/DataAction.h"
#include "windows/common/DatabaseSwitch.h"
#include "windows/common/EditorControls.h"
#include "windows/common/RecordSave.h"

#include <QCloseEvent>
#include <QLabel>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>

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

// The caption of a control, standing right above it: 22 px higher, as wide, 20 px tall. It is the
// control's buddy, so that fieldCaption() and the refusals of typed numbers name the control by it.
struct Caption {
    const char* name = nullptr;
    QString text;
};

// The skeleton of the record editor windows (materials, tools, projects, business profile, receipt).
// It does once what they all do alike: applies the frame and places the window on the main screen;
// makes the window the single instance, discarded when closed; closes it when another database is
// created or loaded, since its controls hold ids and values of the previous one; and lays the controls
// out on an AnchorLayout (or on the window's own subclass of it).
//
// How a window uses it:
//
//   class FooWindow : public EditorWindow<FooWindow> {
//       Q_OBJECT
//   public:
//       FooWindow();
//   private:
//       void btnSave_Pressed();
//       ListBox* lstFoos = nullptr;
//       QLineEdit* txtName = nullptr;
//       bool loadFailed_ = false;
//   };
//
//   FooWindow::FooWindow() : EditorWindow({QStringLiteral("Foos"), {860, 520}, {720, 420}}) {
//       txtName = addField("txtName", {}, {20, 432, 180, 24}, kLeftBottom, {"lblName", "Name"});
//       addButton("btnSave", "Save", {20, 468, 100, 32}, kLeftBottom, &FooWindow::btnSave_Pressed);
//       guarded([this] { Event_Opening(); });
//   }
//
// - Controls are created by the add... helpers below and never looked up by name. The window keeps a
//   typed member, named exactly as the control, for each control it touches after creation.
// - Any other state is a member with a trailing underscore (loadFailed_).
// - A number typed into a field is read with typedNumber(field), so a refusal names the field by its
//   caption.
// - Handlers are named control_Event (btnSave_Pressed, lstFoos_PaintHeaderContent) and hold no guard:
//   addButton, addList and connectGuarded run them inside guarded(). A handler that reads or writes the
//   database runs its work through runDataAction with the action's message prefix.
// - Opening runs inside guarded() when the window should still open without a database, and unguarded
//   when it must not open at all.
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
        QWidget* area = contentArea(this, frame.minimumSize, frame.size);
        anchors_ = makeLayout ? makeLayout(area) : new AnchorLayout(area, frame.size, frame.minimumSize);
        placeOnScreen(this, frame.size);
        closeOnDatabaseReplaced(this);
    }

    void closeEvent(QCloseEvent* event) override {
        // Forgotten at once: the next instance() builds a fresh window while this one awaits deletion.
        SingleInstance<W>::forgetInstance();
        QWidget::closeEvent(event);
    }

    AnchorLayout* anchors() const { return anchors_; }

    QLabel* addLabel(const char* name, const QString& text, QRect rect, Locks locks) {
        return addEditorLabel(this, anchors(), name, text, rect, locks);
    }
    QLineEdit* addField(const char* name, const QString& text, QRect rect, Locks locks,
                        const Caption& caption = {}) {
        return captioned(addEditorField(this, anchors(), name, text, rect, locks), caption, rect, locks);
    }
    QTextEdit* addTextArea(const char* name, QRect rect, Locks locks, Qt::ScrollBarPolicy verticalScrollBar,
                           const Caption& caption = {}) {
        return captioned(addEditorTextArea(this, anchors(), name, rect, locks, verticalScrollBar), caption,
                         rect, locks);
    }
    QComboBox* addPicker(const char* name, QRect rect, Locks locks, const Caption& caption = {}) {
        return captioned(addEditorPicker(this, anchors(), name, rect, locks), caption, rect, locks);
    }
    TextPicker* addTextPicker(const char* name, QRect rect, Locks locks, const Caption& caption = {}) {
        return captioned(addEditorTextPicker(this, anchors(), name, rect, locks), caption, rect, locks);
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

    // New empties the form for a new record; Close closes the window, which discards it.
    void btnNew_Pressed() { self()->ClearFields(); }
    void btnClose_Pressed() { close(); }

    // The buttons that act on the edited record, side by side from the left edge, 12 px apart and 32 px
    // tall: Save (named and captioned by the window, `saveWidth` wide), New and Delete (100 px).
    void addRecordButtons(const char* saveName, const QString& saveCaption, int saveWidth, int top,
                          Locks locks, void (W::*save)(), void (W::*remove)()) {
        addButton(saveName, saveCaption, QRect(20, top, saveWidth, 32), locks, save);
        addButton("btnNew", QStringLiteral("New"), QRect(32 + saveWidth, top, 100, 32), locks,
                  &W::btnNew_Pressed);
        addButton("btnDelete", QStringLiteral("Delete"), QRect(144 + saveWidth, top, 100, 32), locks, remove);
    }

    // The Delete action of a window that edits the records of `list`: deletes the selected record,
    // then reloads the window and empties its form. Without a selection nothing happens. A delete that
    // went through is never reported as failed: a reload that fails after it says so in its own words.
    void DeleteSelectedRecord(const QString& messagePrefix, const ListBox& list,
                              void (*remove)(std::int64_t)) {
        bool deleted = false;
        runDataAction(messagePrefix, [&] {
            const BusyCursor busy;
            const std::int64_t id = QuorrelDB::SelectedID(list);
            if (id < 1) return;
            remove(id);
            deleted = true;
        });
        if (!deleted) return;
        self()->ClearFields();
        reloadAfterWrite(QStringLiteral("Deleted."), [this] { self()->RefreshData(); });
    }

private:
    W* self() { return static_cast<W*>(this); }

    // On the window itself, or on its content in a scroll area where the screen is too small for it.
    AnchorLayout* anchors_ = nullptr;

    template <class T>
    T* captioned(T* control, const Caption& caption, QRect rect, Locks locks) {
        if (caption.name != nullptr) {
            QLabel* label =
                addLabel(caption.name, caption.text, QRect(rect.x(), rect.y() - 22, rect.width(), 20), locks);
            // The caption names its field, for the user and in the messages about what was typed there.
            label->setBuddy(control);
        }
        return control;
    }
};
