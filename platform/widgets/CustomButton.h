#pragma once

#include <QAbstractButton>
#include <QColor>

// Colours of the custom-drawn push button, one set for a light and one for a dark desktop theme.
struct ButtonColors {
    QColor face{0xE8, 0xEE, 0xF5};
    QColor pressedFace{0xE8, 0xEE, 0xF5};
    QColor caption{0x00, 0x00, 0x00};
    QColor border{0x6E, 0x77, 0x81};
    QColor focus{0xE8, 0xF5, 0xEE};
    QColor disabledFace{0xC0, 0xC0, 0xC0};
    QColor disabledCaption{0x00, 0x00, 0x00};
    QColor disabledBorder{0x00, 0x00, 0x00};
};

// A flat push button drawn in the program's own colours. It never takes keyboard focus, does not
// change colour on hover, and acts through its Pressed signal (a completed click).
class CustomButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CustomButton(const QString& caption, QWidget* parent = nullptr);

    // The house style: face E8EEF5, border 6E7781, black bold caption 12 px high; the dark set differs
    // only in its disabled face, which is black.
    static ButtonColors lightStyle();
    static ButtonColors darkStyle();

    void setColors(const ButtonColors& light, const ButtonColors& dark);
    const ButtonColors& activeColors() const;
    // The colour the face is painted with right now (disabled, pressed or normal).
    QColor currentFaceColor() const;

    QSize sizeHint() const override;
    // The font the caption is drawn with: the button's own, made smaller only as far as needed for the
    // caption to fit the button's width, so that a wide system font never cuts a caption off.
    QFont captionFont() const;

Q_SIGNALS:
    void Pressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ButtonColors light_;
    ButtonColors dark_;
};

// True when the desktop's palette is dark (window text lighter than the window).
bool desktopIsDark();
