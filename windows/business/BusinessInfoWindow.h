#pragma once

#include "windows/common/EditorWindow.h"
#include "windows/common/ShownRecord.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

// The editor of the one business profile that heads every exported document. It reads the stored
// profile when it is created and writes it back only on Save; until then every edit, the logo
// included, lives in the window alone.
class BusinessInfoWindow : public EditorWindow<BusinessInfoWindow> {
    Q_OBJECT
public:
    BusinessInfoWindow();

    void setVisible(bool visible) override;

private:
    void CreateControls();
    QLabel* addCaption(const char* name, const QString& caption, QRect place, Qt::Alignment alignment);

    void btnChooseLogo_Pressed();
    void btnClearLogo_Pressed();
    void btnSave_Pressed();
    void Event_Opening();

    void LoadBusinessInfo();
    void SetLogoPreview(const QImage& picture);
    void SetUpShownRecord();
    void ShowLogo(const QByteArray& png, const QString& fileName);

    QLineEdit* txtBusinessName = nullptr;
    QTextEdit* txtAddress = nullptr;
    QLineEdit* txtPhone = nullptr;
    QLineEdit* txtWebAddress = nullptr;
    QLineEdit* txtEmail = nullptr;
    QLabel* imgLogoPreview = nullptr;

    // The logo that Save stores: PNG bytes and the file name kept with them; both empty for no logo.
    QByteArray logoData_;
    QString logoFileName_;
    // What the window showed of the stored profile, so that Save writes only what the user changed.
    ShownRecord shown_;
    // Set when the stored profile could not be read; such a window never shows, so that a Save cannot
    // write blank fields over a profile that is still in the database.
    bool loadFailed_ = false;
};
