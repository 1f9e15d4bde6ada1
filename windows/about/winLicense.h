#pragma once

#include "platform/widgets/SingleInstance.h"

#include <QWidget>

class CustomButton;
class QTextEdit;

// The licence-agreement window: the terms of use in an editable text area and a green OK button
// that closes it. The text is composed afresh for every new window; what the user types is never
// read, and it is gone once the window closes. The window shows itself as soon as it is built.
class winLicense : public QWidget, public SingleInstance<winLicense> {
    Q_OBJECT
public:
    winLicense();

    QTextEdit* txtLicense() const { return txtLicense_; }
    CustomButton* btnOK() const { return btnOK_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void Event_Opening();
    void btnOK_Pressed();

    QTextEdit* txtLicense_ = nullptr;
    CustomButton* btnOK_ = nullptr;
};
