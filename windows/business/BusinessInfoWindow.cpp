#include "windows/business/BusinessInfoWindow.h"

#include "data/QuorrelDB.h"
#include "platform/prompts/core/Prompts.h"
#include "platform/widgets/AnchorLayout.h"
#include "platform/widgets/CustomButton.h"
#include "platform/widgets/DatabaseSwitch.h"
#include "platform/widgets/EditorControls.h"
#include "platform/widgets/EventGuard.h"
#include "platform/widgets/FittingFont.h"
#include "platform/widgets/SpellChecking.h"
#include "platform/widgets/WindowPlacement.h"
#include "windows/business/LogoImage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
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

// The address area looks like the single-line fields: 12 pt, black on white in any desktop theme.
void paintAsField(QWidget* field) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    field->setPalette(palette);
    QFont font = QApplication::font();
    font.setPointSize(12);
    field->setFont(font);
}

// The captions have a narrow room beside their fields; a caption wider than that in the desktop's
// font gets a smaller font rather than losing its first letters.
void shrinkToFitWidth(QLabel* label) {
    label->setFont(fittingFont(label->font(), label->text(), label->contentsRect().width()));
}

QString messageOf(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

}  // namespace

BusinessInfoWindow::BusinessInfoWindow() {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("BusinessInfoWindow"));
    setWindowTitle(QStringLiteral("Business Info"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(kWindowSize);
    BuildControls();
    centreOnMainScreen(this);
    closeOnDatabaseReplaced(this);
    Event_Opening();
}

// ---- controls ----

void BusinessInfoWindow::BuildControls() {
    new AnchorLayout(this, kWindowSize, kWindowSize);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    AddLabel("lblBusinessName", QStringLiteral("Business Name"), {20, 20, 97, 20}, right);
    txtBusinessName = AddTextField("txtBusinessName", {129, 18, 401, 24});
    AddLabel("lblAddress", QStringLiteral("Address"), {20, 60, 97, 20}, right);
    txtAddress = AddTextArea("txtAddress", {129, 58, 401, 72});
    enableSpellChecking(txtAddress);
    AddLabel("lblPhone", QStringLiteral("Phone"), {20, 148, 97, 20}, right);
    txtPhone = AddTextField("txtPhone", {129, 146, 401, 24});
    AddLabel("lblWebAddress", QStringLiteral("Web Address"), {20, 188, 97, 20}, right);
    txtWebAddress = AddTextField("txtWebAddress", {129, 186, 401, 24});
    AddLabel("lblEmail", QStringLiteral("Email"), {20, 228, 97, 20}, right);
    txtEmail = AddTextField("txtEmail", {129, 226, 401, 24});
    AddLabel("lblLogo", QStringLiteral("Logo"), {550, 20, 140, 20}, Qt::AlignLeft | Qt::AlignVCenter);

    imgLogoPreview = new QLabel(this);
    imgLogoPreview->setObjectName(QStringLiteral("imgLogoPreview"));
    imgLogoPreview->setAlignment(Qt::AlignCenter);
    imgLogoPreview->setMargin(0);
    // The preview is a tab stop after the fields; the buttons take no focus.
    imgLogoPreview->setFocusPolicy(Qt::TabFocus);
    static_cast<AnchorLayout*>(layout())->addAnchored(imgLogoPreview, {550, 44, 150, 96}, kLeftTop);

    AddButton("btnChooseLogo", QStringLiteral("Choose Logo..."), {550, 150, 150, 32}, kLeftTop,
              &BusinessInfoWindow::btnChooseLogo_Pressed);
    AddButton("btnClearLogo", QStringLiteral("Clear Logo"), {550, 190, 150, 32}, kLeftTop,
              &BusinessInfoWindow::btnClearLogo_Pressed);
    AddButton("btnSave", QStringLiteral("Save"), {320, 300, 100, 32}, kNoEdge,
              &BusinessInfoWindow::btnSave_Pressed);
    AddButton("btnClose", QStringLiteral("Close"), {430, 300, 100, 32}, kNoEdge,
              &BusinessInfoWindow::btnClose_Pressed);

    setTabOrder(txtBusinessName, txtAddress);
    setTabOrder(txtAddress, txtPhone);
    setTabOrder(txtPhone, txtWebAddress);
    setTabOrder(txtWebAddress, txtEmail);
    setTabOrder(txtEmail, imgLogoPreview);
}

QLabel* BusinessInfoWindow::AddLabel(const char* name, const QString& caption, QRect place,
                                     Qt::Alignment alignment) {
    QLabel* label =
        addEditorLabel(this, static_cast<AnchorLayout*>(layout()), name, caption, place, kLeftTop);
    label->setAlignment(alignment);
    shrinkToFitWidth(label);
    return label;
}

QLineEdit* BusinessInfoWindow::AddTextField(const char* name, QRect place) {
    // No length limit: a long stored value must come back whole when the profile is saved again.
    return addEditorField(this, static_cast<AnchorLayout*>(layout()), name, QString(), place, kLeftTop);
}

QTextEdit* BusinessInfoWindow::AddTextArea(const char* name, QRect place) {
    auto* area = new QTextEdit(this);
    area->setObjectName(QString::fromLatin1(name));
    paintAsField(area);
    area->setAcceptRichText(true);
    // Tab moves on to the next field; an address has no use for tab characters.
    area->setTabChangesFocus(true);
    area->setLineWrapMode(QTextEdit::WidgetWidth);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    static_cast<AnchorLayout*>(layout())->addAnchored(area, place, kLeftTop);
    return area;
}

CustomButton* BusinessInfoWindow::AddButton(const char* name, const QString& caption, QRect place, int locks,
                                            void (BusinessInfoWindow::*handler)()) {
    CustomButton* button =
        addEditorButton(this, static_cast<AnchorLayout*>(layout()), name, caption, place, locks);
    connectGuarded(button, &CustomButton::Pressed, this, handler);
    return button;
}

// ---- window events ----

void BusinessInfoWindow::Event_Opening() {
    guarded([&] {
        try {
            LoadBusinessInfo();
        } catch (const std::exception& e) {
            loadFailed_ = true;
            prompts::showMessage(QStringLiteral("Could not load business info: ") + messageOf(e));
        }
    });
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

void BusinessInfoWindow::closeEvent(QCloseEvent* event) {
    guarded([&] {
        forgetInstance();
        QWidget::closeEvent(event);
    });
}

// ---- profile ----

void BusinessInfoWindow::LoadBusinessInfo() {
    const QString name = QuorrelDB::BusinessName();
    txtBusinessName->setText(name.compare(kPlaceholderName, Qt::CaseInsensitive) == 0 ? QString() : name);
    txtAddress->setPlainText(QuorrelDB::BusinessAddress());
    txtPhone->setText(QuorrelDB::BusinessPhone());
    txtWebAddress->setText(QuorrelDB::BusinessWebAddress());
    txtEmail->setText(QuorrelDB::BusinessEmail());
    mLogoData = QuorrelDB::BusinessLogoData();
    mLogoFileName = QuorrelDB::BusinessLogoFileName();
    SetLogoPreview(QuorrelDB::BusinessLogoPicture());
}

void BusinessInfoWindow::btnSave_Pressed() {
    try {
        QuorrelDB::UpdateBusinessProfile(txtBusinessName->text(), txtAddress->toPlainText(), txtPhone->text(),
                                         txtWebAddress->text(), txtEmail->text(), mLogoData, mLogoFileName);
    } catch (const std::exception& e) {
        // The edits stay in the window so the user can retry or close.
        prompts::showMessage(QStringLiteral("Could not save business info: ") + messageOf(e));
        return;
    }
    close();
}

void BusinessInfoWindow::btnClose_Pressed() {
    close();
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
        mLogoData = std::move(logo.png);
        mLogoFileName = kLogoFileName;
        SetLogoPreview(logo.picture);
    } catch (const std::exception& e) {
        prompts::showMessage(QStringLiteral("Unable to load the selected logo image: ") + messageOf(e));
    }
}

void BusinessInfoWindow::btnClearLogo_Pressed() {
    mLogoData.clear();
    mLogoFileName.clear();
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
