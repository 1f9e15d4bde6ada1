#pragma once

#include "windows/common/EditorWindow.h"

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
    std::vector<QuorrelDB::FieldEdit> ProfileEdits() const;

    QLineEdit* txtBusinessName = nullptr;
    QTextEdit* txtAddress = nullptr;
    QLineEdit* txtPhone = nullptr;
    QLineEdit* txtWebAddress = nullptr;
    QLineEdit* txtEmail = nullptr;
    QLabel* imgLogoPreview = nullptr;

    // The logo that Save stores: PNG bytes and the file name kept with them; both empty for no logo.
    QByteArray logoData_;
    QString logoFileName_;
    // The address as stored, which Save leaves as the file holds it unless the user has edited it.
    QString storedAddress_;
    // What the window showed, so that Save writes only what the user changed: the stored name with
    // the text its field was given, and the stored phone, web address, email and logo.
    QString storedName_;
    QString shownName_;
    QString storedPhone_;
    QString storedWebAddress_;
    QString storedEmail_;
    QByteArray storedLogoData_;
    QString storedLogoFileName_;
    // Set when the stored profile could not be read; such a window never shows, so that a Save cannot
    // write blank fields over a profile that is still in the database.
    bool loadFailed_ = false;
};
