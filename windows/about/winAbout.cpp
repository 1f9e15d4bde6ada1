#include "windows/about/winAbout.h"

#include <QCloseEvent>

winAbout::winAbout() { setAttribute(Qt::WA_DeleteOnClose); }

void winAbout::closeEvent(QCloseEvent* event) {
    forgetInstance();
    QWidget::closeEvent(event);
}
