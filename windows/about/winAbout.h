#pragma once

#include "platform/widgets/SingleInstance.h"

#include <QWidget>

// Placeholder until the window is built.
class winAbout : public QWidget, public SingleInstance<winAbout> {
    Q_OBJECT
public:
    winAbout();

protected:
    void closeEvent(QCloseEvent* event) override;
};
