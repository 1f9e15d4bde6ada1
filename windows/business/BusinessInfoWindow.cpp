#include "windows/business/BusinessInfoWindow.h"

#include "data/QuorrelDB.h"
#include "platform/prompts/core/Prompts.h"
#include "platform/widgets/FittingFont.h"
#include "platform/widgets/SpellChecking.h"
#include "windows/business/LogoImage.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTextDocument>
#include <QTextEdit>

#include <exception>

namespace {

constexpr QSize kWindowSize{720, 360};
constexpr Locks kLeftTop = Lock::Left | Lock::Top;
constexpr Locks kNoEdge = 0;

// The name a new database is seeded with; the window shows it as an empty field so the user
// types the real name instead of editing the placeholder.
const QString kPlaceholderName = QStringLiteral("Your Business Name");
const QString kLogoFileName = QStringLiteral("business-logo.png");

// The captions have a narrow room beside their fields; a caption wider than that in the desktop's
// font gets a smaller font rather than losing its first letters.
void shrinkToFitWidth(QLabel* label) {
    label->setFont(fittingFont(label->font(), label->text(), label->contentsRect().width()));
}

// A fixed-size window with title bar, close and minimise buttons.
EditorFrame businessWindowFrame() {
    return {QStringLiteral("Business Info"), kWindowSize, kWindowSize, kWindowSize,
            Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint};
}

}  // namespace

BusinessInfoWindow::BusinessInfoWindow() : EditorWindow(businessWindowFrame()) {
    setObjectName(QStringLiteral("BusinessInfoWindow"));
    CreateControls();
    guarded([this] { Event_Opening(); });
}

// ---- controls ----

void BusinessInfoWindow::CreateControls() {
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // No length limit on the fields: a long stored value must come back whole when saved again.
    QLabel* lblBusinessName =
        addCaption("lblBusinessName", QStringLiteral("Business Name"), {20, 20, 97, 20}, right);
    txtBusinessName = addField("txtBusinessName", QString(), {129, 18, 401, 24}, kLeftTop);
    QLabel* lblAddress = addCaption("lblAddress", QStringLiteral("Address"), {20, 60, 97, 20}, right);
    // Tab moves on to the next field; an address has no use for tab characters.
    txtAddress = addTextArea("txtAddress", {129, 58, 401, 72}, kLeftTop, Qt::ScrollBarAlwaysOn);
    enableSpellChecking(txtAddress);
    QLabel* lblPhone = addCaption("lblPhone", QStringLiteral("Phone"), {20, 148, 97, 20}, right);
    txtPhone = addField("txtPhone", QString(), {129, 146, 401, 24}, kLeftTop);
    QLabel* lblWebAddress =
        addCaption("lblWebAddress", QStringLiteral("Web Address"), {20, 188, 97, 20}, right);
    txtWebAddress = addField("txtWebAddress", QString(), {129, 186, 401, 24}, kLeftTop);
    QLabel* lblEmail = addCaption("lblEmail", QStringLiteral("Email"), {20, 228, 97, 20}, right);
    txtEmail = addField("txtEmail", QString(), {129, 226, 401, 24}, kLeftTop);
    addCaption("lblLogo", QStringLiteral("Logo"), {550, 20, 140, 20}, Qt::AlignLeft | Qt::AlignVCenter);

    imgLogoPreview = new QLabel(this);
    imgLogoPreview->setObjectName(QStringLiteral("imgLogoPreview"));
    imgLogoPreview->setAlignment(Qt::AlignCenter);
    imgLogoPreview->setMargin(0);
    // The preview is a tab stop after the fields; the buttons take no focus.
    imgLogoPreview->setFocusPolicy(Qt::TabFocus);
    // A picture says nothing to a screen reader; it takes the focus, so it is named.
    imgLogoPreview->setAccessibleName(QStringLiteral("Logo preview"));
    anchors()->addAnchored(imgLogoPreview, {550, 44, 150, 96}, kLeftTop);

    addButton("btnChooseLogo", QStringLiteral("Choose Logo..."), {550, 150, 150, 32}, kLeftTop,
              &BusinessInfoWindow::btnChooseLogo_Pressed);
    addButton("btnClearLogo", QStringLiteral("Clear Logo"), {550, 190, 150, 32}, kLeftTop,
              &BusinessInfoWindow::btnClearLogo_Pressed);
    addButton("btnSave", QStringLiteral("Save"), {320, 300, 100, 32}, kNoEdge,
              &BusinessInfoWindow::btnSave_Pressed);
    addButton("btnClose", QStringLiteral("Close"), {430, 300, 100, 32}, kNoEdge,
              &BusinessInfoWindow::btnClose_Pressed);

    // Each caption names its field, for a screen reader as in the other editor windows.
    lblBusinessName->setBuddy(txtBusinessName);
    lblAddress->setBuddy(txtAddress);
    lblPhone->setBuddy(txtPhone);
    lblWebAddress->setBuddy(txtWebAddress);
    lblEmail->setBuddy(txtEmail);
    setTabChain({txtBusinessName, txtAddress, txtPhone, txtWebAddress, txtEmail, imgLogoPreview});
}

QLabel* BusinessInfoWindow::addCaption(const char* name, const QString& caption, QRect place,
                                       Qt::Alignment alignment) {
    QLabel* label = addLabel(name, caption, place, kLeftTop);
    label->setAlignment(alignment);
    shrinkToFitWidth(label);
    return label;
}

// ---- window events ----

void BusinessInfoWindow::Event_Opening() {
    // Counted as failed until the whole profile has been read, whatever error may cut the reading short.
    loadFailed_ = true;
    loadFailed_ =
        !runDataAction(QStringLiteral("Could not load business info: "), [this] { LoadBusinessInfo(); });
}

void BusinessInfoWindow::setVisible(bool visible) {
    // A window that could not read the profile closes instead of showing, and the next request
    // builds a new one that tries again.
    if (visible && loadFailed_) {
        close();
        return;
    }
    QWidget::setVisible(visible);
}

// ---- profile ----

void BusinessInfoWindow::LoadBusinessInfo() {
    storedName_ = QuorrelDB::BusinessName();
    txtBusinessName->setText(storedName_.compare(kPlaceholderName, Qt::CaseInsensitive) == 0 ? QString()
                                                                                             : storedName_);
    shownName_ = txtBusinessName->text();
    storedAddress_ = QuorrelDB::BusinessAddress();
    txtAddress->setPlainText(storedAddress_);
    // Edits from here on are the user's: only they decide whether Save writes the area's text.
    txtAddress->document()->setModified(false);
    storedPhone_ = QuorrelDB::BusinessPhone();
    txtPhone->setText(storedPhone_);
    storedWebAddress_ = QuorrelDB::BusinessWebAddress();
    txtWebAddress->setText(storedWebAddress_);
    storedEmail_ = QuorrelDB::BusinessEmail();
    txtEmail->setText(storedEmail_);
    logoData_ = storedLogoData_ = QuorrelDB::BusinessLogoData();
    logoFileName_ = storedLogoFileName_ = QuorrelDB::BusinessLogoFileName();
    SetLogoPreview(QuorrelDB::BusinessLogoPicture());
}

std::vector<QuorrelDB::FieldEdit> BusinessInfoWindow::ProfileEdits() const {
    // The window shows the stored texts trimmed; what the file holds is compared so too.
    const auto text = [](const char* column, const QString& caption, const QString& stored, bool changed,
                         const QString& typed) {
        QuorrelDB::FieldEdit edit;
        edit.column = column;
        edit.caption = caption;
        edit.shown = stored;
        edit.shownTrimmed = true;
        edit.changed = changed;
        edit.saved = typed.trimmed();
        edit.typed = typed;
        return edit;
    };
    QuorrelDB::FieldEdit logo;
    logo.column = "logo_data";
    logo.caption = QStringLiteral("Logo");
    logo.shown = storedLogoData_;
    logo.changed = logoData_ != storedLogoData_;
    logo.saved = logoData_;
    logo.typed = logoData_.isEmpty() ? QStringLiteral("none") : QStringLiteral("the chosen picture");
    // The placeholder name shows as an empty field, and Save stores that instead of the placeholder.
    const bool nameChanged = txtBusinessName->text() != shownName_ || shownName_ != storedName_;
    return {text("business_name", QStringLiteral("Business Name"), storedName_, nameChanged,
                 txtBusinessName->text()),
            // The text area shows every line end as one break and a no-break space as a space, so its text
            // differs from a stored "\r\n" or U+00A0: only an address the user edited is written.
            text("address", QStringLiteral("Address"), storedAddress_, txtAddress->document()->isModified(),
                 txtAddress->toPlainText()),
            text("phone", QStringLiteral("Phone"), storedPhone_, txtPhone->text() != storedPhone_,
                 txtPhone->text()),
            text("web_address", QStringLiteral("Web Address"), storedWebAddress_,
                 txtWebAddress->text() != storedWebAddress_, txtWebAddress->text()),
            text("email", QStringLiteral("Email"), storedEmail_, txtEmail->text() != storedEmail_,
                 txtEmail->text()),
            logo,
            text("logo_file_name", QStringLiteral("Logo"), storedLogoFileName_,
                 logoFileName_ != storedLogoFileName_, logoFileName_)};
}

void BusinessInfoWindow::btnSave_Pressed() {
    const bool saved = runDataAction(QStringLiteral("Could not save business info: "), [this] {
        try {
            QuorrelDB::UpdateBusinessProfile(ProfileEdits());
        } catch (const ChangedSinceShownError&) {
            LoadBusinessInfo();  // shows the profile as the file holds it now
            throw;
        }
    });
    // After a failure the window stays open so the user can retry or close.
    if (saved) close();
}

// ---- logo ----

void BusinessInfoWindow::btnChooseLogo_Pressed() {
    const QList<FileType> types = {{QStringLiteral("image/png"), QStringLiteral("png")},
                                   {QStringLiteral("image/jpeg"), QStringLiteral("jpg;jpeg")},
                                   {QStringLiteral("image/bmp"), QStringLiteral("bmp")}};
    const QString path = prompts::current().chooseOpenFile(types);
    if (path.isEmpty()) return;
    try {
        DecodedLogo logo = decodeLogoFile(path);
        // Always kept as PNG, whatever the chosen file was, under a name that says so.
        logoData_ = std::move(logo.png);
        logoFileName_ = kLogoFileName;
        SetLogoPreview(logo.picture);
    } catch (const std::exception& e) {
        prompts::showMessage(QStringLiteral("Unable to load the selected logo image: ") +
                             QString::fromUtf8(e.what()));
    }
}

void BusinessInfoWindow::btnClearLogo_Pressed() {
    logoData_.clear();
    logoFileName_.clear();
    imgLogoPreview->clear();
}

void BusinessInfoWindow::SetLogoPreview(const QImage& picture) {
    if (picture.isNull()) {
        imgLogoPreview->clear();
        return;
    }
    imgLogoPreview->setPixmap(QPixmap::fromImage(
        logoPreviewPicture(picture, imgLogoPreview->size(), imgLogoPreview->devicePixelRatioF())));
}
