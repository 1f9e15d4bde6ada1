#pragma once

#include "platform/widgets/SingleInstance.h"

#include <QWidget>

// Placeholder until the window is built.
class BusinessInfoWindow : public QWidget, public SingleInstance<BusinessInfoWindow> {
    Q_OBJECT
public:
    BusinessInfoWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
};
