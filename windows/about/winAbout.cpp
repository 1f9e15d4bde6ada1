#include "windows/about/winAbout.h"

#include "app/ProgramVersion.h"
#include "platform/prompts/core/Prompts.h"
#include "platform/widgets/AnchorLayout.h"
#include "platform/widgets/DesignedFont.h"
#include "platform/widgets/EventGuard.h"
#include "platform/widgets/FittingFont.h"
#include "platform/widgets/WindowPlacement.h"
#include "windows/about/AboutTexts.h"
#include "windows/about/AboutValues.h"
#include "windows/about/DonationButton.h"
#include "windows/about/winLicense.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QUrl>

#include <algorithm>

namespace {

constexpr QSize kWindowSize(234, 398);

// The design gives each text a fixed room. A longer text (a long author name, a wide desktop font)
// gets a smaller font rather than being cut off or wrapped out of sight.
void shrinkFontToFit(QWidget* control, const QString& text, int room) {
    control->setFont(fittingFont(control->font(), text, room));
}

// The width a push button leaves for its caption once the style's frame and margins are taken off.
int captionRoom(const QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    const QSize padding =
        button->style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(0, 0), button);
    return button->width() - padding.width();
}

QPalette withTextColor(QPalette palette, const QColor& color) {
    // The same colour in a light and a dark desktop theme.
    palette.setColor(QPalette::WindowText, color);
    return palette;
}

}  // namespace

winAbout::winAbout() {
    setAttribute(Qt::WA_DeleteOnClose);
    // A title bar without close, minimise or maximise buttons; OK is the way out.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(kWindowSize);
    CreateControls();
    placeOnScreen(this, kWindowSize);
    Event_Opening();
}

QLabel* winAbout::addLabel(const char* name, const QString& text, QRect place, int designedSize) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setPalette(withTextColor(label->palette(), Qt::black));
    // Without a designed size the label keeps the desktop's own font and size.
    if (designedSize > 0) label->setFont(designedFont(designedSize));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    anchors_->addAnchored(label, place, Lock::Left | Lock::Top);
    return label;
}

QPushButton* winAbout::addButton(const char* name, const QString& caption, QRect place) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(designedFont(12, Weight::Bold));
    button->setDefault(true);
    anchors_->addAnchored(button, place, Lock::Left | Lock::Top);
    return button;
}

void winAbout::CreateControls() {
    anchors_ = new AnchorLayout(contentArea(this, kWindowSize, kWindowSize), kWindowSize, kWindowSize);

    lblProgramName_ = addLabel("lblProgramName", QStringLiteral("Program Name"), {10, 7, 212, 35}, 20);
    lblVersionNumber_ = addLabel("lblVersionNumber", QStringLiteral("Version Number"), {10, 54, 212, 27}, 16);
    lblCopywrite_ =
        addLabel("lblCopywrite", QStringLiteral("Copywrite Information\n"), {10, 93, 212, 59}, 12);
    // Its lines are the credits' own lines; a long one shrinks the font instead of wrapping.
    lblCopywrite_->setWordWrap(false);

    Button1_ = addButton("Button1", QStringLiteral("OK"), {81, 356, 80, 22});
    connectGuarded(Button1_, &QPushButton::clicked, this, &winAbout::Button1_Pressed);

    lblLink_ = addLabel("lblLink", AboutValues::webDomain(), {20, 198, 200, 20}, 0);
    lblLink_->setPalette(withTextColor(lblLink_->palette(), QColor(0x00, 0x00, 0xFF)));
    QFont linkFont = lblLink_->font();
    linkFont.setUnderline(true);
    lblLink_->setFont(linkFont);
    lblLink_->installEventFilter(this);

    imgDonate_ = new QLabel(this);
    imgDonate_->setObjectName(QStringLiteral("imgDonate"));
    imgDonate_->setAlignment(Qt::AlignCenter);
    imgDonate_->setFocusPolicy(Qt::StrongFocus);
    // A picture says nothing to a screen reader; it takes the focus, so it is named for what it does.
    imgDonate_->setAccessibleName(QStringLiteral("Donate"));
    imgDonate_->setPixmap(QPixmap::fromImage(donationButtonPicture()));
    anchors_->addAnchored(imgDonate_, {24, 239, 190, 105}, Lock::Left | Lock::Top);
    imgDonate_->installEventFilter(this);

    btnLicense_ = addButton("btnLicense", QStringLiteral("License Agreement"), {52, 164, 130, 22});
    shrinkFontToFit(btnLicense_, btnLicense_->text(), captionRoom(btnLicense_));
    connectGuarded(btnLicense_, &QPushButton::clicked, this, &winAbout::btnLicense_Pressed);

    // Focus follows the order of creation, not the order on screen.
    setTabOrder(Button1_, imgDonate_);
    setTabOrder(imgDonate_, btnLicense_);
}

void winAbout::Event_Opening() {
    guarded([this] {
        lblProgramName_->setText(AboutValues::programName());
        lblVersionNumber_->setText(
            versionText(ProgramVersion::kMajor, ProgramVersion::kMinor, ProgramVersion::kBug));
        lblCopywrite_->setText(creditsText());
        for (QLabel* label : {lblProgramName_, lblVersionNumber_, lblCopywrite_}) {
            shrinkFontToFit(label, label->text(), label->contentsRect().width());
        }
        FitDonationPicture();
    });
}

void winAbout::FitDonationPicture() {
    const QPixmap held = imgDonate_->pixmap();
    if (held.isNull() || imgDonate_->size().isEmpty()) return;
    // Stretch the whole picture over the whole viewer, each direction on its own: nothing cropped,
    // no margin. The drawing goes into a new picture; the cached one is never drawn into.
    QImage fitted(imgDonate_->size(), QImage::Format_ARGB32_Premultiplied);
    fitted.fill(Qt::transparent);
    QPainter painter(&fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRectF(QPointF(0, 0), QSizeF(fitted.size())), held,
                       QRectF(QPointF(0, 0), QSizeF(held.size())));
    painter.end();
    imgDonate_->setPixmap(QPixmap::fromImage(fitted));
}

void winAbout::Button1_Pressed() {
    // Hidden, not closed: the window stays the single instance with its content.
    hide();
}

void winAbout::btnLicense_Pressed() {
    winLicense::instance()->setVisible(true);
}

bool winAbout::lblLink_MouseDown(qint64, qint64) {
    prompts::current().openUrl(QUrl(AboutValues::webSiteUrl()));
    return false;
}

bool winAbout::imgDonate_MouseDown(qint64, qint64) {
    prompts::current().openUrl(QUrl(AboutValues::donationPageUrl()));
    return false;
}

bool winAbout::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress || (watched != lblLink_ && watched != imgDonate_)) {
        return QWidget::eventFilter(watched, event);
    }
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    bool claimed = false;
    guarded([&] {
        claimed =
            watched == lblLink_ ? lblLink_MouseDown(at.x(), at.y()) : imgDonate_MouseDown(at.x(), at.y());
    });
    return claimed;
}

void winAbout::closeEvent(QCloseEvent* event) {
    // Only the window system closes the About box; the next request then builds a new one.
    forgetInstance();
    QWidget::closeEvent(event);
}
