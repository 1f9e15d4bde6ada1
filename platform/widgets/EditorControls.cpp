#include "platform/widgets/EditorControls.h"

#include "platform/widgets/CustomButton.h"

#include <QLabel>
#include <QLineEdit>

#include <limits>

namespace {

QFont editorFont(const QWidget* w, bool bold) {
    QFont f = w->font();
    f.setPointSize(12);
    f.setBold(bold);
    return f;
}

}  // namespace

QLineEdit* addEditorField(QWidget* window, AnchorLayout* layout, const char* name, const QString& text,
                          QRect rect, Locks locks) {
    auto* field = new QLineEdit(text, window);
    field->setObjectName(QLatin1String(name));
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    field->setPalette(pal);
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
