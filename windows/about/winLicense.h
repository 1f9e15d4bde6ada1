#pragma once

#include "platform/widgets/SingleInstance.h"

#include <QWidget>

// Placeholder until the window is built.
class winLicense : public QWidget, public SingleInstance<winLicense> {
    Q_OBJECT
public:
    winLicense();

protected:
    void closeEvent(QCloseEvent* event) override;
};
