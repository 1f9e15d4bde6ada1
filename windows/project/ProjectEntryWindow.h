#pragma once

#include "platform/widgets/SingleInstance.h"

#include <QWidget>

// Placeholder until the window is built.
class ProjectEntryWindow : public QWidget, public SingleInstance<ProjectEntryWindow> {
    Q_OBJECT
public:
    ProjectEntryWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
};
