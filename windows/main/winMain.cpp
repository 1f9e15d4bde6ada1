#include "windows/main/winMain.h"

#include "data/QuorrelDB.h"
#include "platform/prompts/core/BusyCursor.h"
#include "platform/prompts/core/Prompts.h"
#include "platform/widgets/AnchorLayout.h"
#include "platform/widgets/CustomButton.h"
#include "platform/widgets/DesignedFont.h"
#include "platform/widgets/EventGuard.h"
#include "platform/widgets/ListBox.h"
#include "platform/widgets/WindowPlacement.h"
#include "windows/main/MainMenuBar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>

namespace {

constexpr QSize kDesignSize(1040, 640);
constexpr QSize kMinimumSize(900, 520);
constexpr QSize kMaximumSize(32000, 32000);
// The format boxes are locked to the content's top and bottom: below the designed height they shrink,
// to nothing at 616 and under. Where the screen has less height than this for the content, it scrolls.
constexpr QSize kWholeSize(kMinimumSize.width(), kDesignSize.height());

constexpr Locks kLeftTop = Lock::Left | Lock::Top;
constexpr Locks kLeftBottom = Lock::Left | Lock::Bottom;
constexpr Locks kRightBottom = Lock::Right | Lock::Bottom;

QPointer<winMain>& mainWindowSlot() {
    static QPointer<winMain> window;
    return window;
}

}  // namespace

// ---- the one main window ----

winMain* winMain::instance() {
    QPointer<winMain>& window = mainWindowSlot();
    if (!window) {
        window = new winMain();
        window->show();
    }
    return window.data();
}

winMain* winMain::existingInstance() {
    return mainWindowSlot().data();
}

void winMain::destroyInstance() {
    delete mainWindowSlot().data();
}

winMain::winMain() {
    setObjectName(QStringLiteral("winMain"));
    setWindowTitle(QStringLiteral("Tesmor Quorrel"));
    setMenuBar(MainMenuBar::instance());
    CreateControls();
    ConnectButtons();
    AddMenuHandlers();
    // The limits are the content area's; the window adds the menu bar to its height.
    setMaximumSize(kMaximumSize + QSize(0, menuBar()->sizeHint().height()));
    resize(sizeHint());
    placeOnScreen();
    connectGuarded(&QuorrelDB::Notifier(), &DatabaseNotifier::databaseReplaced, this,
                   &winMain::forgetReplacedDatabase);
    Event_Opening();
}

winMain::~winMain() {
    // The menu bar is shared and outlives this window: take it back before the window deletes its children.
    // Taking it out of the window hides it without marking it hidden, so the next main window shows it.
    MainMenuBar* bar = MainMenuBar::existingInstance();
    if (bar && bar->parentWidget() == this) bar->setParent(nullptr);
}

void winMain::placeOnScreen() {
    ::placeOnScreen(this, sizeHint());
}

// ---- controls ----

void winMain::CreateControls() {
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    content->setMaximumSize(kMaximumSize);
    anchors_ = new AnchorLayout(content, kDesignSize, kMinimumSize);
    const QSize roomBelowMenu = roomOnScreen() - QSize(0, menuBar()->sizeHint().height());
    setCentralWidget(scrolledWhereLarger(content, kWholeSize, kDesignSize, roomBelowMenu));

    lblMaterialsMetric =
        addMetricLabel("lblMaterialsMetric", QStringLiteral("Materials: 0"), {20, 20, 210, 28});
    lblToolsMetric = addMetricLabel("lblToolsMetric", QStringLiteral("Tools: 0"), {250, 20, 180, 28});
    lblProjectsMetric =
        addMetricLabel("lblProjectsMetric", QStringLiteral("Projects: 0"), {450, 20, 190, 28});
    lblLowStockMetric =
        addMetricLabel("lblLowStockMetric", QStringLiteral("Low Stock: 0"), {660, 20, 220, 28});
    btnReceipt = addButton("btnReceipt", QStringLiteral("Receipt Export"), {910, 588, 110, 32}, kRightBottom);
    lstProjects = addList("lstProjects", {20, 60, 1000, 260}, kLeftTop | Lock::Right,
                          QStringLiteral("50,240,90,100,90,120,*"));
    lstMaterials = addList("lstMaterials", {20, 340, 1000, 190}, kLeftTop | Lock::Right | Lock::Bottom,
                           QStringLiteral("50,210,110,80,110,110,*"));
    btnMaterials = addButton("btnMaterials", QStringLiteral("Materials"), {20, 588, 80, 32}, kLeftBottom);
    btnTools = addButton("btnTools", QStringLiteral("Tools"), {112, 588, 80, 32}, kLeftBottom);
    btnProjects = addButton("btnProjects", QStringLiteral("Projects"), {204, 588, 80, 32}, kLeftBottom);
    btnInventory =
        addButton("btnInventory", QStringLiteral("Export Inventory"), {343, 588, 110, 32}, kLeftBottom);
    btnLowStock =
        addButton("btnLowStock", QStringLiteral("Export Low Stock"), {465, 588, 110, 32}, kLeftBottom);
    btnInvoice = addButton("btnInvoice", QStringLiteral("Export Invoice"), {587, 588, 110, 32}, kLeftBottom);
    btnRefresh = addButton("btnRefresh", QStringLiteral("Refresh"), {750, 588, 110, 32}, kRightBottom);
    chkXLSX = addFormatBox("chkXLSX", QStringLiteral("XLSX"), {396, 552, 70, 24});
    chkDOCX = addFormatBox("chkDOCX", QStringLiteral("DOCX"), {476, 552, 70, 24});
    chkPDF = addFormatBox("chkPDF", QStringLiteral("PDF"), {556, 552, 70, 24});

    // The lists have no caption; a screen reader names them by these.
    lstProjects->setAccessibleName(QStringLiteral("Projects"));
    lstMaterials->setAccessibleName(QStringLiteral("Materials"));
    lstProjects->setHeaderPainter(guardedHandler(this, &winMain::lstProjects_PaintHeaderContent, false));
    lstMaterials->setHeaderPainter(guardedHandler(this, &winMain::lstMaterials_PaintHeaderContent, false));
    SetTabOrder();
}

QLabel* winMain::addMetricLabel(const char* name, const QString& caption, QRect rect) {
    auto* label = new QLabel(caption);
    label->setObjectName(QLatin1String(name));
    label->setFont(designedFont(18, Weight::Bold));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::black);  // fixed black under light and dark themes alike
    label->setPalette(pal);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    anchors_->addAnchored(label, rect, kLeftTop);
    return label;
}

CustomButton* winMain::addButton(const char* name, const QString& caption, QRect rect, int locks) {
    auto* button = new CustomButton(caption);
    button->setObjectName(QLatin1String(name));
    button->setColors(CustomButton::lightStyle(), CustomButton::darkStyle());
    anchors_->addAnchored(button, rect, locks);
    return button;
}

ListBox* winMain::addList(const char* name, QRect rect, int locks, const QString& widths) {
    auto* list = new ListBox();
    list->setObjectName(QLatin1String(name));
    list->setColumnCount(7);
    list->setColumnWidths(widths);
    anchors_->addAnchored(list, rect, locks);
    return list;
}

QCheckBox* winMain::addFormatBox(const char* name, const QString& caption, QRect rect) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(QLatin1String(name));
    box->setFont(designedFont(12, Weight::Bold));
    box->setChecked(false);
    // Locked at top and bottom, so the box grows and shrinks in height with the window.
    anchors_->addAnchored(box, rect, kLeftTop | Lock::Bottom);
    return box;
}

void winMain::SetTabOrder() {
    // Only the lists and the format boxes take focus; labels and buttons never do.
    setTabOrder(lstProjects, lstMaterials);
    setTabOrder(lstMaterials, chkXLSX);
    setTabOrder(chkXLSX, chkDOCX);
    setTabOrder(chkDOCX, chkPDF);
}

// ---- opening, dashboard and activation ----

void winMain::Event_Opening() {
    ConfigureLists();
    SetActionButtonsEnabled(QuorrelDB::DatabaseLoaded());
    refreshReporting();
}

void winMain::ConfigureLists() {
    lstProjects->setHeadings({QStringLiteral("ID"), QStringLiteral("Project"), QStringLiteral("Labor Hrs"),
                              QStringLiteral("Labor Rate"), QStringLiteral("Markup %"),
                              QStringLiteral("Cost"), QStringLiteral("Final Price")});
    lstMaterials->setHeadings({QStringLiteral("ID"), QStringLiteral("Material"), QStringLiteral("SKU"),
                               QStringLiteral("Unit"), QStringLiteral("Cost"), QStringLiteral("Stock"),
                               QStringLiteral("Low Alert")});
}

void winMain::SetActionButtonsEnabled(bool enabled) {
    for (CustomButton* button : {btnReceipt, btnMaterials, btnTools, btnProjects, btnInventory, btnLowStock,
                                 btnInvoice, btnRefresh}) {
        button->setEnabled(enabled);
    }
}

// Business Info and Receipt both open windows that read the database as they open.
void winMain::SetDatabaseCommandsEnabled(bool enabled) {
    MainMenuBar* bar = MainMenuBar::instance();
    for (const char* name : {"FileBusinessInfo", "FileReceipt"}) {
        if (QAction* item = bar->item(QLatin1String(name))) item->setEnabled(enabled);
    }
}

void winMain::RefreshDashboard() {
    // Filling the lists of a large workshop takes a moment.
    const BusyCursor busy;
    const bool loaded = QuorrelDB::DatabaseLoaded();
    SetDatabaseCommandsEnabled(loaded);
    SetActionButtonsEnabled(loaded);
    // The title comes first: whatever fails below, it names the file that edits and sales go to.
    showConnectedFileName();
    if (!loaded) {
        showNoRecords();
    } else {
        QuorrelDB::LoadProjects(*lstProjects);
        QuorrelDB::LoadMaterials(*lstMaterials);
        const QuorrelDB::RecordCounts counts = QuorrelDB::DashboardCounts();
        lblMaterialsMetric->setText(QStringLiteral("Materials: ") + QString::number(counts.materials));
        lblToolsMetric->setText(QStringLiteral("Tools: ") + QString::number(counts.tools));
        lblProjectsMetric->setText(QStringLiteral("Projects: ") + QString::number(counts.projects));
        lblLowStockMetric->setText(QStringLiteral("Low Stock: ") + QString::number(counts.lowStock));
    }
    refreshFailureReported_ = false;
    repaint();
}

void winMain::showConnectedFileName() {
    setWindowTitle(QStringLiteral("Tesmor Quorrel - ") + (QuorrelDB::DatabaseLoaded()
                                                              ? QuorrelDB::CurrentDatabaseDisplayName()
                                                              : QStringLiteral("No database loaded")));
}

void winMain::showNoRecords() {
    lstProjects->removeAllRows();
    lstMaterials->removeAllRows();
    lblMaterialsMetric->setText(QStringLiteral("Materials: 0"));
    lblToolsMetric->setText(QStringLiteral("Tools: 0"));
    lblProjectsMetric->setText(QStringLiteral("Projects: 0"));
    lblLowStockMetric->setText(QStringLiteral("Low Stock: 0"));
}

void winMain::forgetReplacedDatabase() {
    // The rows and counts shown are of the file the connection was on: a refresh of the new one that
    // fails part-way must not leave them beside its name.
    showNoRecords();
    showConnectedFileName();
}

QString winMain::refreshFailureMessage(const QString& prefix, const std::exception& error) {
    const QString file = QuorrelDB::DatabaseLoaded()
                             ? QuorrelDB::CurrentDatabaseDisplayName() + QStringLiteral(": ")
                             : QString();
    return prefix + file + prompts::causeOf(error);
}

void winMain::refreshReporting() {
    guarded([this] {
        try {
            RefreshDashboard();
        } catch (const std::exception& e) {
            reportRefreshFailure(e);
        }
    });
}

void winMain::refreshOnActivation() {
    guarded([this] {
        try {
            RefreshDashboard();
        } catch (const std::exception& e) {
            if (!refreshFailureReported_) reportRefreshFailure(e);
        }
    });
}

void winMain::reportRefreshFailure(const std::exception& error) {
    // Set before the message box opens: closing it activates this window, and that refresh must stay quiet.
    refreshFailureReported_ = true;
    prompts::showMessage(refreshFailureMessage(QStringLiteral("Could not refresh the dashboard: "), error));
}

bool winMain::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::WindowActivate) refreshOnActivation();
    return handled;
}

void winMain::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (!event->isAccepted()) return;
    // Nothing is pending anywhere: every edit is already in the database.
    guarded([this] { closeOtherWindows(); });
    QCoreApplication::exit(0);
}

void winMain::closeOtherWindows() {
    // Closing one window may take others with it, so hold them weakly.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != this && w->isWindow() && w->isVisible()) windows.append(w);
    }
    for (const QPointer<QWidget>& w : windows) {
        if (w) w->close();
    }
}

// ---- list headers ----

bool winMain::lstProjects_PaintHeaderContent(QPainter& g, const QRect& cell, int column) {
    return ListBox::paintStandardHeader(g, cell, column);
}

bool winMain::lstMaterials_PaintHeaderContent(QPainter& g, const QRect& cell, int column) {
    return ListBox::paintStandardHeader(g, cell, column);
}
