#include "windows/about/winLicense.h"

#include <QCloseEvent>

winLicense::winLicense() { setAttribute(Qt::WA_DeleteOnClose); }

void winLicense::closeEvent(QCloseEvent* event) {
    forgetInstance();
    QWidget::closeEvent(event);
}
