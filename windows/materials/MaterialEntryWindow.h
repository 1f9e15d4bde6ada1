#pragma once

#include "platform/widgets/SingleInstance.h"

#include <QWidget>

// Placeholder until the window is built.
class MaterialEntryWindow : public QWidget, public SingleInstance<MaterialEntryWindow> {
    Q_OBJECT
public:
    MaterialEntryWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
};
