#pragma once

#include "platform/widgets/AnchorLayout.h"

#include <QRect>
#include <QString>

class CustomButton;
class QLabel;
class QLineEdit;
class QWidget;

// The controls of the record editor windows, set up alike: 12 pt text, black on white fields and
// black bold captions in light and dark desktop themes, buttons in the house style.
QLineEdit* addEditorField(QWidget* window, AnchorLayout* layout, const char* name, const QString& text,
                          QRect rect, Locks locks);
QLabel* addEditorLabel(QWidget* window, AnchorLayout* layout, const char* name, const QString& text,
                       QRect rect, Locks locks);
// Nothing disables the editors' buttons; their disabled colours are black in both themes all the same.
CustomButton* addEditorButton(QWidget* window, AnchorLayout* layout, const char* name, const QString& caption,
                              QRect rect, Locks locks);
