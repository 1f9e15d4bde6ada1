#pragma once

#include "platform/widgets/SingleInstance.h"

#include <QWidget>

class AnchorLayout;
class QLabel;
class QPushButton;

// The About box: the program's name, its version, the credits, a link to the maker's web site and
// a donation button picture. It has no close box; its OK button only hides it, so the next
// instance() hands back the same window with the same content.
class winAbout : public QWidget, public SingleInstance<winAbout> {
    Q_OBJECT
public:
    // Builds the window hidden and fills it; the caller shows it.
    winAbout();

    QLabel* lblProgramName() const { return lblProgramName_; }
    QLabel* lblVersionNumber() const { return lblVersionNumber_; }
    QLabel* lblCopywrite() const { return lblCopywrite_; }
    QPushButton* Button1() const { return Button1_; }
    // The viewer of the donation button picture.
    QLabel* imgDonate() const { return imgDonate_; }
    QPushButton* btnLicense() const { return btnLicense_; }

    // Writes the three texts and stretches the viewer's picture to the viewer's size. Runs once
    // while the window is built; running it again leaves the same content.
    void Event_Opening();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    QLabel* addLabel(const char* name, const QString& text, QRect place, int designedSize);
    QPushButton* addButton(const char* name, const QString& caption, QRect place);
    void FitDonationPicture();

    void Button1_Pressed();
    void btnLicense_Pressed();
    // A press anywhere on the control opens its address; the press is not claimed.
    bool lblLink_MouseDown(qint64 x, qint64 y);
    bool imgDonate_MouseDown(qint64 x, qint64 y);

    // On the window, or on its content in a scroll area where the screen is too small for the window.
    AnchorLayout* anchors_ = nullptr;
    QLabel* lblProgramName_ = nullptr;
    QLabel* lblVersionNumber_ = nullptr;
    QLabel* lblCopywrite_ = nullptr;
    QPushButton* Button1_ = nullptr;
    QLabel* lblLink_ = nullptr;
    QLabel* imgDonate_ = nullptr;
    QPushButton* btnLicense_ = nullptr;
};
