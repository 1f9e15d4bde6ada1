#include "windows/project/ProjectEntryWindow.h"

#include <QCloseEvent>

ProjectEntryWindow::ProjectEntryWindow() { setAttribute(Qt::WA_DeleteOnClose); }

void ProjectEntryWindow::closeEvent(QCloseEvent* event) {
    forgetInstance();
    QWidget::closeEvent(event);
}
