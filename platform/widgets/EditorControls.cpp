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
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    field->setPalette(pal);
}

}  // namespace

QLineEdit* addEditorField(QWidget* window, AnchorLayout* layout, const char* name, const QString& text,
                          QRect rect, Locks locks) {
    auto* field = new QLineEdit(text, window);
    field->setObjectName(QLatin1String(name));
    paintBlackOnWhite(field);
    field->setFont(editorFont(field, false));
    field->setMaxLength(std::numeric_limits<int>::max());
    layout->addAnchored(field, rect, locks);
    return field;
}

QLabel* addEditorLabel(QWidget* window, AnchorLayout* layout, const char* name, const QString& text,
                       QRect rect, Locks locks) {
    auto* label = new QLabel(text, window);
    label->setObjectName(QLatin1String(name));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
    label->setFont(editorFont(label, true));
    label->setWordWrap(false);
    layout->addAnchored(label, rect, locks);
    return label;
}

CustomButton* addEditorButton(QWidget* window, AnchorLayout* layout, const char* name, const QString& caption,
                              QRect rect, Locks locks) {
    auto* button = new CustomButton(caption, window);
    button->setObjectName(QLatin1String(name));
    ButtonColors colors = CustomButton::lightStyle();
    colors.disabledFace = QColor(0x00, 0x00, 0x00);
    button->setColors(colors, colors);
    layout->addAnchored(button, rect, locks);
    return button;
}

QTextEdit* addEditorTextArea(QWidget* window, AnchorLayout* layout, const char* name, QRect rect, Locks locks,
                             Qt::ScrollBarPolicy verticalScrollBar) {
    auto* area = new QTextEdit(window);
    area->setObjectName(QLatin1String(name));
    paintBlackOnWhite(area);
    area->setFont(desktopEditorFont());
    area->setAcceptRichText(true);
    area->setTabChangesFocus(true);
    area->setLineWrapMode(QTextEdit::WidgetWidth);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(verticalScrollBar);
    layout->addAnchored(area, rect, locks);
    return area;
}

QComboBox* addEditorPicker(QWidget* window, AnchorLayout* layout, const char* name, QRect rect, Locks locks) {
    auto* picker = new QComboBox(window);
    picker->setObjectName(QLatin1String(name));
    picker->setFont(desktopEditorFont());
    layout->addAnchored(picker, rect, locks);
    return picker;
}

ListBox* addEditorList(QWidget* window, AnchorLayout* layout, const char* name, int columns,
                       const QString& widths, QRect rect, Locks locks) {
    auto* list = new ListBox(window);
    list->setObjectName(QLatin1String(name));
    list->setColumnCount(columns);
    list->setColumnWidths(widths);
    layout->addAnchored(list, rect, locks);
    return list;
}
