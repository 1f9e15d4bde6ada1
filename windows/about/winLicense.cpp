#include "windows/about/winLicense.h"

#include "platform/widgets/AnchorLayout.h"
#include "platform/widgets/CustomButton.h"
#include "platform/widgets/DesignedFont.h"
#include "platform/widgets/EventGuard.h"
#include "platform/widgets/SpellChecking.h"
#include "platform/widgets/WindowPlacement.h"
#include "windows/about/AboutTexts.h"
#include "windows/common/EditorControls.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTextEdit>

namespace {

constexpr QSize kDesignSize(600, 576);
constexpr QSize kMinimumSize(64, 64);

// Light-green face and black caption, the same in a light and a dark desktop theme.
ButtonColors okButtonColors() {
    ButtonColors c = CustomButton::lightStyle();
    c.face = QColor(0x80, 0xFF, 0x80);
    c.pressedFace = QColor(0x66, 0xDD, 0x66);
    c.focus = c.face;
    c.caption = QColor(0x00, 0x00, 0x00);
    return c;
}

}  // namespace

winLicense::winLicense() {
    setAttribute(Qt::WA_DeleteOnClose);
    // A title bar without buttons: OK is the way the window offers to close.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("License Agreement"));
    setMinimumSize(kMinimumSize);
    setMaximumSize(32000, 32000);
    resize(kDesignSize);
    CreateControls();
    placeOnScreen(this, kDesignSize);
    Event_Opening();
    show();
}

void winLicense::CreateControls() {
    auto* anchors = new AnchorLayout(this, kDesignSize, kMinimumSize);

    txtLicense_ = new QTextEdit(this);
    txtLicense_->setObjectName(QStringLiteral("txtLicense"));
    txtLicense_->setAccessibleName(QStringLiteral("License Agreement"));
    QPalette pal = txtLicense_->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    txtLicense_->setPalette(pal);
    hideSelectionWhileUnfocused(txtLicense_);
    txtLicense_->setFont(designedFont(14));
    txtLicense_->setAcceptRichText(true);
    txtLicense_->setLineWrapMode(QTextEdit::WidgetWidth);
    txtLicense_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtLicense_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves the focus on instead of typing a tab, and Tab never stops here.
    txtLicense_->setTabChangesFocus(true);
    txtLicense_->setFocusPolicy(Qt::ClickFocus);
    txtLicense_->installEventFilter(this);
    enableSpellChecking(txtLicense_);
    anchors->addAnchored(txtLicense_, {0, 0, 600, 537}, Lock::Left | Lock::Top | Lock::Right | Lock::Bottom);

    btnOK_ = new CustomButton(QStringLiteral("OK"), this);
    btnOK_->setObjectName(QStringLiteral("btnOK"));
    btnOK_->setColors(okButtonColors(), okButtonColors());
    // Linux has no Consolas: the system's monospace font at the same size and weight.
    btnOK_->setFont(designedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 15, Weight::Bold));
    btnOK_->setFocusPolicy(Qt::ClickFocus);
    anchors->addAnchored(btnOK_, {505, 543, 84, 24}, Lock::Right | Lock::Bottom);
    connectGuarded(btnOK_, &CustomButton::Pressed, this, &winLicense::btnOK_Pressed);
}

void winLicense::Event_Opening() {
    guarded([this] { txtLicense_->setPlainText(licenseAgreementText()); });
}

void winLicense::btnOK_Pressed() {
    // Closing discards the window; the next request builds a new one with the full text.
    close();
}

bool winLicense::eventFilter(QObject* watched, QEvent* event) {
    if (watched != txtLicense_ || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab) return false;
    // Neither control is a Tab stop, so the text area would otherwise take the Tab itself and
    // type it. Move the focus on where there is somewhere to go, and never type the tab.
    guarded([&] { focusNextPrevChild(key == Qt::Key_Tab); });
    return true;
}

void winLicense::closeEvent(QCloseEvent* event) {
    forgetInstance();
    QWidget::closeEvent(event);
}
