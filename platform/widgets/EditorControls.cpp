/*
 * Builds the controls of an editor window. Each add function makes a control with the window as
 * its parent, sets it up and passes it through placed, which names it and hands it to the layout;
 * the pointer returned is the caller's to use, not to delete. setTabChain and showSelectedRow work
 * on controls that already exist.
 */
#include "platform/widgets/EditorControls.h"

#include "platform/widgets/CustomButton.h"
#include "platform/widgets/ListBox.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

#include <limits>

namespace {

// Starts from the widget's own font, which may be inherited from its window, while
// desktopEditorFont starts from the application's.
QFont editorFont(const QWidget* w, bool bold) {
    QFont f = w->font();
    f.setPointSize(12);
    f.setBold(bold);
    return f;
}

// The multi-line fields and the pickers take the desktop's font at the editors' size.
QFont desktopEditorFont() {
    QFont f = QApplication::font();
    f.setPointSize(12);
    return f;
}

// Black text on white whatever the desktop theme is.
void paintBlackOnWhite(QWidget* field) {
    // Working on a copy of the field's palette leaves its other roles, such as the selection
    // colours, to the theme. Without a colour group, setColor covers the disabled and inactive
    // states too.
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    field->setPalette(pal);
}

// Names a control made for the window and puts it at its designed place.
template <class T>
T* placed(T* control, AnchorLayout* layout, const char* name, QRect rect, Locks locks) {
    // The name is read as Latin-1, so one beyond ASCII in a UTF-8 source would come out garbled.
    control->setObjectName(QLatin1String(name));
    layout->addAnchored(control, rect, locks);
    return control;
}

}  // namespace

QLineEdit* addEditorField(QWidget* window, AnchorLayout* layout, const char* name, const QString& text,
                          QRect rect, Locks locks) {
    auto* field = new QLineEdit(text, window);
    paintBlackOnWhite(field);
    field->setFont(editorFont(field, false));
    // QLineEdit's default limit is 32767 characters, and longer input would be cut there.
    field->setMaxLength(std::numeric_limits<int>::max());
    return placed(field, layout, name, rect, locks);
}

QLabel* addEditorLabel(QWidget* window, AnchorLayout* layout, const char* name, const QString& text,
                       QRect rect, Locks locks) {
    auto* label = new QLabel(text, window);
    QPalette pal = label->palette();
    // A label draws its text in the WindowText role, not in the Text role that paintBlackOnWhite
    // sets.
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
    label->setFont(editorFont(label, true));
    label->setWordWrap(false);
    return placed(label, layout, name, rect, locks);
}

CustomButton* addEditorButton(QWidget* window, AnchorLayout* layout, const char* name, const QString& caption,
                              QRect rect, Locks locks) {
    auto* button = new CustomButton(caption, window);
    ButtonColors colors = CustomButton::lightStyle();
    colors.disabledFace = QColor(0x00, 0x00, 0x00);
    // The same set given twice makes the choice of theme in activeColors without effect.
    button->setColors(colors, colors);
    return placed(button, layout, name, rect, locks);
}

QTextEdit* addEditorTextArea(QWidget* window, AnchorLayout* layout, const char* name, QRect rect, Locks locks,
                             Qt::ScrollBarPolicy verticalScrollBar) {
    auto* area = new QTextEdit(window);
    paintBlackOnWhite(area);
    area->setFont(desktopEditorFont());
    area->setAcceptRichText(true);
    area->setTabChangesFocus(true);
    area->setLineWrapMode(QTextEdit::WidgetWidth);
    // No text gets out of reach without this bar, since QTextEdit by default also breaks a word
    // that is wider than the field.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(verticalScrollBar);
    return placed(area, layout, name, rect, locks);
}

QComboBox* addEditorPicker(QWidget* window, AnchorLayout* layout, const char* name, QRect rect, Locks locks) {
    auto* picker = new QComboBox(window);
    // Only the font is set; the picker's colours follow the desktop theme.
    picker->setFont(desktopEditorFont());
    return placed(picker, layout, name, rect, locks);
}

void setTabChain(std::initializer_list<QWidget*> controls) {
    QWidget* previous = nullptr;
    for (QWidget* control : controls) {
        // Qt links two controls at a time, so A, B, C become A to B, then B to C, in that order. A
        // single control has nothing to link.
        if (previous != nullptr) QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

bool showSelectedRow(const ListBox& list, std::initializer_list<QLineEdit*> fields) {
    const int row = list.selectedRowIndex();
    if (row < 0) return false;
    int column = 1;
    // Three fields take columns 1, 2 and 3, so their order must be that of the list's columns.
    // setText also clears a field's undo history.
    for (QLineEdit* field : fields) field->setText(list.cellText(row, column++));
    return true;
}

ListBox* addEditorList(QWidget* window, AnchorLayout* layout, const char* name, int columns,
                       const QString& widths, QRect rect, Locks locks) {
    auto* list = new ListBox(window);
    list->setColumnCount(columns);
    list->setColumnWidths(widths);
    return placed(list, layout, name, rect, locks);
}
