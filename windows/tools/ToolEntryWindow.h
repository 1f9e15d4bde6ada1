#pragma once

#include "platform/widgets/SingleInstance.h"

#include <QWidget>

// Placeholder until the window is built.
class ToolEntryWindow : public QWidget, public SingleInstance<ToolEntryWindow> {
    Q_OBJECT
public:
    ToolEntryWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
};
