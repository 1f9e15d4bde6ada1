#include "windows/business/BusinessInfoWindow.h"

#include <QCloseEvent>

BusinessInfoWindow::BusinessInfoWindow() { setAttribute(Qt::WA_DeleteOnClose); }

void BusinessInfoWindow::closeEvent(QCloseEvent* event) {
    forgetInstance();
    QWidget::closeEvent(event);
}
