#pragma once

#include <QBasicTimer>
#include <QComboBox>
#include <QStringList>

class TextPickerModel;

// A pop-up menu of plain item texts that stays quick with a hundred thousand of them.
//
// Qt's combo box keeps an item object per entry, and under the styles that open the menu over the
// box (Fusion among them) it measures the text of every item at each drop-down, to make the menu as
// wide as its widest item: more than a second at that size, every time. This picker keeps the texts
// in one list, replaced in one step, and measures each text once after it arrives, in short slices
// while the program waits for input. A drop-down before that is done measures the rest first, under
// the wait cursor. The menu that drops down is the one Qt would show: as wide, as tall, in the same
// place, with the same rows.
//
// The items are the texts and nothing else; addItem() and the other item editors of QComboBox do not
// apply. clear() empties the picker.
class TextPicker : public QComboBox {
    Q_OBJECT
public:
    explicit TextPicker(QWidget* parent = nullptr);

    // Makes `texts` the items, in one step, and chooses the first (nothing when there are none). The
    // same texts again keep what was measured of them.
    void setTexts(QStringList texts);

    // Whether the width of every item is known, so that a drop-down measures nothing.
    bool widthsKnown() const;

    void showPopup() override;

protected:
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // Forgets what was measured and measures again while the program waits.
    void startMeasuring();
    // Measures texts in order until all are measured or `budgetMs` has passed (negative: no limit).
    void measure(qint64 budgetMs);
    // How many rows more than fill the tallest screen.
    int rowsFillingAnyScreen() const;

    TextPickerModel* model_;
    qsizetype measured_ = 0;  // the texts before this index are measured
    int widest_ = -1;         // the widest of them, in pixels
    int widestRow_ = -1;      // and its row
    QBasicTimer measuring_;
};
