#include "windows/business/BusinessInfoWindow.h"

#include "data/QuorrelDB.h"
#include "platform/prompts/core/Prompts.h"
#include "platform/widgets/FittingFont.h"
#include "platform/widgets/SpellChecking.h"
#include "windows/business/LogoImage.h"
#include "windows/common/RecordSave.h"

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

    SetUpShownRecord();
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
    const auto text = [](const QString& stored) { return ShownValue{StoredValue::text(stored), stored}; };
    const QByteArray logo = QuorrelDB::BusinessLogoData();
    // The profile's texts come trimmed, as the window shows them.
    shown_.show(1, {text(QuorrelDB::BusinessName()),
                    text(QuorrelDB::BusinessAddress()),
                    text(QuorrelDB::BusinessPhone()),
                    text(QuorrelDB::BusinessWebAddress()),
                    text(QuorrelDB::BusinessEmail()),
                    {StoredValue::bytes(logo), QString()},
                    text(QuorrelDB::BusinessLogoFileName())});
}

void BusinessInfoWindow::SetUpShownRecord() {
    using QuorrelDB::ShownAs;
    const auto trimmedLine = [](const char* column, const QString& caption, QLineEdit* field) {
        FormField line = textLineField(column, field);
        line.caption = caption;
        line.shownAs = ShownAs::TrimmedText;
        return line;
    };
    FormField name = trimmedLine("business_name", QStringLiteral("Business Name"), txtBusinessName);
    // The placeholder name a new workshop is seeded with shows as an empty field, for the user to type
    // the real name into; left empty, the placeholder stays.
    name.show = [this](const QString& stored, const StoredValue&) {
        txtBusinessName->setText(stored.compare(kPlaceholderName, Qt::CaseInsensitive) == 0 ? QString()
                                                                                            : stored);
    };
    // The area shows every line end as one break and a no-break space as a space: what it made of the
    // stored address is the text a change is judged against.
    FormField address;
    address.column = "address";
    address.caption = QStringLiteral("Address");
    address.formText = [this] { return txtAddress->toPlainText(); };
    address.typedValue = [this] { return StoredValue::text(txtAddress->toPlainText().trimmed()); };
    address.show = [this](const QString& stored, const StoredValue&) { txtAddress->setPlainText(stored); };
    address.shownAs = ShownAs::TrimmedText;
    FormField logo;
    logo.column = "logo_data";
    logo.caption = QStringLiteral("Logo");
    logo.formText = [this] { return QString::fromLatin1(logoData_.toBase64()); };
    logo.typedValue = [this] { return StoredValue::bytes(logoData_); };
    logo.show = [this](const QString&, const StoredValue& stored) {
        ShowLogo(stored.asBytes(), logoFileName_);
    };
    logo.typedText = [this] {
        return logoData_.isEmpty() ? QStringLiteral("no picture") : QStringLiteral("the chosen picture");
    };
    logo.shownAs = ShownAs::Bytes;
    FormField logoName;
    logoName.column = "logo_file_name";
    logoName.caption = QStringLiteral("Logo");
    logoName.formText = [this] { return logoFileName_; };
    logoName.typedValue = [this] { return StoredValue::text(logoFileName_); };
    logoName.show = [this](const QString& stored, const StoredValue&) { logoFileName_ = stored; };
    logoName.shownAs = ShownAs::TrimmedText;
    shown_.setFields(
        {std::move(name), std::move(address), trimmedLine("phone", QStringLiteral("Phone"), txtPhone),
         trimmedLine("web_address", QStringLiteral("Web Address"), txtWebAddress),
         trimmedLine("email", QStringLiteral("Email"), txtEmail), std::move(logo), std::move(logoName)});
}

void BusinessInfoWindow::btnSave_Pressed() {
    const bool saved =
        saveRecord(shown_, {QStringLiteral("Could not save business info: "),
                            QStringLiteral("Business info"),
                            [](std::int64_t, const std::vector<QuorrelDB::FieldEdit>& changed) {
                                QuorrelDB::UpdateBusinessProfile(changed);
                                return true;
                            },
                            {},
                            [](std::int64_t) {}});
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

void BusinessInfoWindow::ShowLogo(const QByteArray& png, const QString& fileName) {
    logoData_ = png;
    logoFileName_ = fileName;
    SetLogoPreview(png.isEmpty() ? QImage() : QImage::fromData(png));
}

void BusinessInfoWindow::SetLogoPreview(const QImage& picture) {
    if (picture.isNull()) {
        imgLogoPreview->clear();
        return;
    }
    imgLogoPreview->setPixmap(QPixmap::fromImage(
        logoPreviewPicture(picture, imgLogoPreview->size(), imgLogoPreview->devicePixelRatioF())));
}
