#include "Unit1.h"

#include "Application.h"
#include "LinkOpener.h"
#include "MessageBox.h"
#include "WebView.h"

#include <velmora/Settings.h>

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include <filesystem>
#include <initializer_list>
#include <system_error>

namespace {

const QString StartPage = QStringLiteral("<head><title>说明</title><body>我们会定期对软件和数据库进行更新，敬请关注。<br/> "
                                         "软件官方QQ群:%1</body>");
const QString RecoveryMessage = QStringLiteral("程序发生未知错误(请确认数据库的完整性),请联系客服！\r\n"
                                               "系统将自行恢复原始数据库,请重新运行程序.");

// The host part of a base address: the address less its scheme and "://".
QString hostOf(const char* address) {
    const QString text = QString::fromUtf8(address);
    const qsizetype separator = text.indexOf(QStringLiteral("://"));
    return separator < 0 ? text : text.mid(separator + 3);
}

QString loadSkin() {
    QFile file(QStringLiteral(":/skin.qss"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Labels are 13 high and as wide as their text.
void fitLabel(QLabel* label) {
    label->resize(label->sizeHint().width(), 13);
}

} // namespace

TForm1::TForm1(const QString& executableFolder, QWidget* parent)
    : QWidget(parent), m_executableFolder(executableFolder) {
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(919, 677);
    // The design can hold whole points only; the window's face is 13 pixels high.
    QFont face = font();
    face.setPixelSize(13);
    setFont(face);
    setStyleSheet(loadSkin());

    Label3->setText(Label3->text() + hostOf(Settings::SupportSiteAddress));
    Label4->setText(Label4->text() + QString::fromUtf8(Settings::ContactEmail));
    Label5->setText(Label5->text() + hostOf(Settings::OfficialSiteAddress));
    for (QLabel* label : std::initializer_list<QLabel*>{Label1, Label2, Label3, Label4, Label5})
        fitLabel(label);
    StatusBar1->setPanelText(2, QStringLiteral("TolvaneQQ群:") + QString::fromUtf8(Settings::SupportGroupNumber));

    FenceWebView(WebBrowser1);

    Timer_YanShiGuanBi = new QTimer(this);
    Timer_YanShiGuanBi->setObjectName(QStringLiteral("Timer_YanShiGuanBi"));
    Timer_YanShiGuanBi->setInterval(2000);
    Timer_YanShiGuanBi->setSingleShot(true);

    connectHandlers();
    FormCreate();
}

TForm1::~TForm1() = default;

QString TForm1::databaseFilePath() const {
    return m_executableFolder + QStringLiteral("/data.mdb");
}

QString TForm1::pageCacheFolder() const {
    return m_executableFolder + QStringLiteral("/Temp");
}

void TForm1::connectHandlers() {
    const auto wire = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { RunHandler([&] { (this->*handler)(); }); });
    };
    wire(Label8, &ClickableLabel::clicked, &TForm1::Label8Click);
    wire(Button_Search, &QPushButton::clicked, &TForm1::Button_SearchClick);
    wire(Button_Refresh, &QPushButton::clicked, &TForm1::Button_RefreshClick);
    wire(Button_Web, &QPushButton::clicked, &TForm1::Button_WebClick);
    wire(Button_Updata, &QPushButton::clicked, &TForm1::Button_UpdataClick);
    wire(Button_Close, &QPushButton::clicked, &TForm1::Button_CloseClick);
    wire(DBGrid1, &QTableView::clicked, &TForm1::DBGrid1CellClick);
    wire(Image1, &ClickableLabel::clicked, &TForm1::Image1Click);
    wire(Label5, &ClickableLabel::clicked, &TForm1::Label5Click);
    wire(Label3, &ClickableLabel::clicked, &TForm1::Label3Click);
    wire(Label6, &ClickableLabel::clicked, &TForm1::Label6Click);
    wire(searchkeyword, &ClickableLineEdit::doubleClicked, &TForm1::searchkeywordDblClick);
    wire(searchkeyword, &ClickableLineEdit::clicked, &TForm1::searchkeywordClick);
    wire(Label9, &ClickableLabel::clicked, &TForm1::Label9Click);
    wire(searchkeyword, &QLineEdit::textChanged, &TForm1::searchkeywordChange);
    wire(Timer_YanShiGuanBi, &QTimer::timeout, &TForm1::Timer_YanShiGuanBiTimer);
}

void TForm1::FormCreate() {
    try {
        setWindowTitle(windowTitle() + QStringLiteral(" ") + Edit_SoftVer->text() + QStringLiteral(" [免费版]"));
        WebBrowser1->setHtml(StartPage.arg(QString::fromUtf8(Settings::SupportGroupNumber)));
    } catch (...) {
        StartupRecovery();
    }
}

// Deletes the database file so that the next start writes a fresh copy, tells the user, and closes the window
// two seconds later.
void TForm1::StartupRecovery() {
    std::error_code ignored;
    std::filesystem::remove(databaseFilePath().toStdString(), ignored);
    MessageBox::show(RecoveryMessage);
    Timer_YanShiGuanBi->start();
}

void TForm1::FormClose() {
    DeleteDirectory(pageCacheFolder());
}

void TForm1::closeEvent(QCloseEvent* event) {
    RunHandler([this] { FormClose(); });
    // Closing the main window ends the program, and the close timer with it.
    Timer_YanShiGuanBi->stop();
    event->accept();
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_centred)
        return;
    m_centred = true;
    if (const QScreen* desktop = screen()) {
        const QRect area = desktop->virtualGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && m_defaultButton && m_defaultButton->isVisible() && m_defaultButton->isEnabled()) {
        m_defaultButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::setDefaultButton(QPushButton* button) {
    if (m_defaultButton == button)
        return;
    if (m_defaultButton)
        m_defaultButton->setDefault(false);
    m_defaultButton = button;
    if (button)
        button->setDefault(true);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    bool handled = false;
    RunHandler([&] { handled = DBGridWindowProc(watched, event); });
    return handled || QWidget::eventFilter(watched, event);
}

bool TForm1::DBGridWindowProc(QObject*, QEvent*) {
    return false;
}

void TForm1::Button_CloseClick() {
    close();
}

void TForm1::Timer_YanShiGuanBiTimer() {
    close();
}

void TForm1::Button_RefreshClick() {}
void TForm1::Button_SearchClick() {}
void TForm1::DBGrid1CellClick() {}

void TForm1::searchkeywordClick() {
    searchkeyword->clear();
}

void TForm1::searchkeywordDblClick() {
    searchkeyword->clear();
}

void TForm1::searchkeywordChange() {
    setDefaultButton(Button_Search);
}

namespace {
const char* const RootTail = "/?qq=Velmora";
const char* const OnlineTail = "/data/Velmora/?qq=Velmora";
} // namespace

static void openSite(const char* base, const char* tail, const QString& version) {
    LinkOpener::open(QString::fromUtf8(base) + QString::fromUtf8(tail) + version);
}

void TForm1::Label8Click() {
    openSite(Settings::QuerySiteAddress, RootTail, Edit_SoftVer->text());
}

void TForm1::Label6Click() {
    openSite(Settings::QuerySiteAddress, RootTail, Edit_SoftVer->text());
}

void TForm1::Label9Click() {
    openSite(Settings::OfficialSiteAddress, RootTail, Edit_SoftVer->text());
}

void TForm1::Image1Click() {
    openSite(Settings::BannerSiteAddress, RootTail, Edit_SoftVer->text());
}

void TForm1::Label3Click() {
    openSite(Settings::SupportSiteAddress, RootTail, Edit_SoftVer->text());
}

void TForm1::Label5Click() {
    openSite(Settings::OfficialSiteAddress, RootTail, Edit_SoftVer->text());
}

void TForm1::Button_WebClick() {
    openSite(Settings::QuerySiteAddress, OnlineTail, Edit_SoftVer->text());
}

void TForm1::Button_UpdataClick() {
    MessageBox::show(QStringLiteral("请在官方首页自行查找软件信息接口."));
    openSite(Settings::SupportSiteAddress, RootTail, Edit_SoftVer->text());
}

bool DeleteDirectory(const QString& path) {
    std::error_code error;
    const std::uintmax_t removed = std::filesystem::remove_all(path.toStdString(), error);
    return !error && removed != 0 && removed != static_cast<std::uintmax_t>(-1);
}
