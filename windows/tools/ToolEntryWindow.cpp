#include "windows/tools/ToolEntryWindow.h"

#include <QCloseEvent>

ToolEntryWindow::ToolEntryWindow() { setAttribute(Qt::WA_DeleteOnClose); }

void ToolEntryWindow::closeEvent(QCloseEvent* event) {
    forgetInstance();
    QWidget::closeEvent(event);
}
