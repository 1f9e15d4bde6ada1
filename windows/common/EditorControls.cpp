/*
 * Builds the controls of the editor windows and reads typed numbers back out of them. Each add
 * function creates its control as a child of the window, which owns it, styles it, and ends in
 * placed(), which names it and hands it to the layout. Reading goes the other way: typedNumber()
 * passes a refused text to fieldRefusal(), which asks fieldCaption() for the label, so a caption
 * must be the field's buddy before its text can appear in a message.
 */
#include "windows/common/EditorControls.h"

#include "data/QuorrelDB.h"
#include "platform/widgets/CustomButton.h"
#include "platform/widgets/DesignedFont.h"
#include "platform/widgets/ListBox.h"
#include "platform/widgets/TextPicker.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

#include <limits>

namespace {

// Black text on white whatever the desktop theme is.
void paintBlackOnWhite(QWidget* field) {
    // Works on a copy of the field's palette, so the other roles stay as they were. setColor
    // without a colour group sets the active, inactive and disabled colours together.
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    field->setPalette(pal);
}

// Names a control made for the window and puts it at its designed place.
template <class T>
T* placed(T* control, AnchorLayout* layout, const char* name, QRect rect, Locks locks) {
    control->setObjectName(QLatin1String(name));
    layout->addAnchored(control, rect, locks);
    return control;
}

}  // namespace

QLineEdit* addEditorField(QWidget* window, AnchorLayout* layout, const char* name, const QString& text,
                          QRect rect, Locks locks) {
    auto* field = new QLineEdit(text, window);
    paintBlackOnWhite(field);
    field->setFont(designedFont(12));
    // Qt's default limit of 32767 characters would cut a longer text that setText puts in later.
    field->setMaxLength(std::numeric_limits<int>::max());
    return placed(field, layout, name, rect, locks);
}

QLabel* addEditorLabel(QWidget* window, AnchorLayout* layout, const char* name, const QString& text,
                       QRect rect, Locks locks) {
    auto* label = new QLabel(text, window);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
    label->setFont(designedFont(12, Weight::Bold));
    label->setWordWrap(false);
    return placed(label, layout, name, rect, locks);
}

CustomButton* addEditorButton(QWidget* window, AnchorLayout* layout, const char* name, const QString& caption,
                              QRect rect, Locks locks) {
    auto* button = new CustomButton(caption, window);
    ButtonColors colors = CustomButton::lightStyle();
    colors.disabledFace = QColor(0x00, 0x00, 0x00);
    button->setColors(colors, colors);
    return placed(button, layout, name, rect, locks);
}

QTextEdit* addEditorTextArea(QWidget* window, AnchorLayout* layout, const char* name, QRect rect, Locks locks,
                             Qt::ScrollBarPolicy verticalScrollBar) {
    auto* area = new QTextEdit(window);
    paintBlackOnWhite(area);
    // Has to follow paintBlackOnWhite: it copies the active base and text colours as they are now,
    // and would otherwise pick up those of the desktop theme.
    hideSelectionWhileUnfocused(area);
    area->setFont(designedFont(12));
    area->setAcceptRichText(true);
    area->setTabChangesFocus(true);
    area->setLineWrapMode(QTextEdit::WidgetWidth);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(verticalScrollBar);
    return placed(area, layout, name, rect, locks);
}

QComboBox* addEditorPicker(QWidget* window, AnchorLayout* layout, const char* name, QRect rect, Locks locks) {
    auto* picker = new QComboBox(window);
    picker->setFont(designedFont(12));
    return placed(picker, layout, name, rect, locks);
}

TextPicker* addEditorTextPicker(QWidget* window, AnchorLayout* layout, const char* name, QRect rect,
                                Locks locks) {
    auto* picker = new TextPicker(window);
    picker->setFont(designedFont(12));
    return placed(picker, layout, name, rect, locks);
}

void hideSelectionWhileUnfocused(QTextEdit* area) {
    // Without the focus a text area draws its selection in the inactive colours; painted as the
    // unselected text is, the selection does not show. The spelling marks are part of the text's own
    // formats and stay.
    QPalette pal = area->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Base));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::Text));
    area->setPalette(pal);
}

void setTabChain(std::initializer_list<QWidget*> controls) {
    // Qt links the tab order in pairs, so {a, b, c} becomes (a, b) and then (b, c). An empty list
    // or a single control links nothing.
    QWidget* previous = nullptr;
    for (QWidget* control : controls) {
        if (previous != nullptr) QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

bool showSelectedRow(const ListBox& list, std::initializer_list<QLineEdit*> fields) {
    const int row = list.selectedRowIndex();
    if (row < 0) return false;
    int column = 1;
    // Three fields take columns 1, 2 and 3, so the order of the fields must match the order of the
    // list's columns.
    for (QLineEdit* field : fields) field->setText(list.cellText(row, column++));
    return true;
}

QString fieldCaption(const QWidget* field) {
    // Searching from the top-level window finds labels at any depth, also where the controls sit
    // on a content widget inside a scroll area.
    const QWidget* window = field->window();
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy() == field) return label->text();
    }
    return {};
}

InvalidNumberError fieldRefusal(const QWidget* field, const QString& reason) {
    const QString caption = fieldCaption(field);
    const QString message = caption.isEmpty() ? reason : caption + QStringLiteral(": ") + reason;
    // toStdString gives UTF-8, which the code showing the message decodes with fromUtf8, so
    // captions with non-ASCII letters survive.
    return InvalidNumberError(message.toStdString());
}

double typedNumber(const QLineEdit* field) {
    try {
        return QuorrelDB::DoubleFromText(field->text());
    } catch (const InvalidNumberError& e) {
        // The replacement has the same type as the caught error, so runDataAction still recognises
        // it and shows it after the action's prefix.
        throw fieldRefusal(field, QString::fromUtf8(e.what()));
    }
}

ListBox* addEditorList(QWidget* window, AnchorLayout* layout, const char* name, int columns,
                       const QString& widths, QRect rect, Locks locks) {
    auto* list = new ListBox(window);
    list->setColumnCount(columns);
    list->setColumnWidths(widths);
    return placed(list, layout, name, rect, locks);
}
