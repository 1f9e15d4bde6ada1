#pragma once

#include "data/DataErrors.h"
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
class TextPicker;

// The controls of the record editor windows, set up alike: text 12 px high, black on white fields and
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
// Draws the area's selection only while the area has the keyboard focus, as the design has it for every
// multi-line text. The selection itself stays and shows again when the focus comes back.
void hideSelectionWhileUnfocused(QTextEdit* area);
// A pop-up menu of record entries.
QComboBox* addEditorPicker(QWidget* window, AnchorLayout* layout, const char* name, QRect rect, Locks locks);
// The same for menus of any length: filled in one step, and quick to drop down with a hundred thousand
// entries (TextPicker).
TextPicker* addEditorTextPicker(QWidget* window, AnchorLayout* layout, const char* name, QRect rect,
                                Locks locks);
// Tab moves through the controls in the order given.
void setTabChain(std::initializer_list<QWidget*> controls);
// Copies the cells of the list's selected row, from column 1 on, into the fields in order (column 0 is the
// record id). Returns false, changing nothing, when no row is selected.
bool showSelectedRow(const ListBox& list, std::initializer_list<QLineEdit*> fields);
// The caption that names a field on screen: the text of the label whose buddy the field is (the editor
// skeleton makes each caption its field's buddy). Empty for a field without one.
QString fieldCaption(const QWidget* field);
// A refusal of what was typed into `field`, naming the field by its caption before `reason`:
// `Cost / Unit: "abc" is not a number.`
InvalidNumberError fieldRefusal(const QWidget* field, const QString& reason);
// The number typed into a field, read as every typed number is (QuorrelDB::DoubleFromText: blank is 0,
// no locale, at most the typed-number limit in size). Text that is no such number raises a fieldRefusal.
double typedNumber(const QLineEdit* field);
// A list of records with its column count and widths ("50,180,*").
ListBox* addEditorList(QWidget* window, AnchorLayout* layout, const char* name, int columns,
                       const QString& widths, QRect rect, Locks locks);
