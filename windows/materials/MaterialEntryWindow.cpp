#include "windows/materials/MaterialEntryWindow.h"

#include <QCloseEvent>

MaterialEntryWindow::MaterialEntryWindow() { setAttribute(Qt::WA_DeleteOnClose); }

void MaterialEntryWindow::closeEvent(QCloseEvent* event) {
    forgetInstance();
    QWidget::closeEvent(event);
}
