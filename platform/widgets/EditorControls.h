#pragma once

#include "platform/widgets/AnchorLayout.h"

#include <QRect>
#include <QString>

#include <initializer_list>

class CustomButton;
class ListBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTextEdit;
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
// A multi-line field that looks like the single-line ones: Tab moves on instead of typing a tab, lines
// wrap at the field's width, and only the vertical scroll bar may show, as `verticalScrollBar` says.
QTextEdit* addEditorTextArea(QWidget* window, AnchorLayout* layout, const char* name, QRect rect, Locks locks,
                             Qt::ScrollBarPolicy verticalScrollBar);
// A pop-up menu of record entries in the desktop's font at 12 pt.
QComboBox* addEditorPicker(QWidget* window, AnchorLayout* layout, const char* name, QRect rect, Locks locks);
// Tab moves through the controls in the order given.
void setTabChain(std::initializer_list<QWidget*> controls);
// Copies the cells of the list's selected row, from column 1 on, into the fields in order (column 0 is the
// record id). Returns false, changing nothing, when no row is selected.
bool showSelectedRow(const ListBox& list, std::initializer_list<QLineEdit*> fields);
// A list of records with its column count and widths ("50,180,*").
ListBox* addEditorList(QWidget* window, AnchorLayout* layout, const char* name, int columns,
                       const QString& widths, QRect rect, Locks locks);
