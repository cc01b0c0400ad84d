#include "Unit1.h"

#include "Application.h"
#include "ArticlePage.h"
#include "DataSource.h"
#include "LinkOpener.h"
#include "MessageBox.h"
#include "PageViewStarter.h"
#include "Search.h"
#include "SharpArt.h"
#include "SiteAddress.h"
#include "res.h"

#include <unistd.h>
#include <velmora/Settings.h>

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <filesystem>
#include <initializer_list>
#include <system_error>

namespace {

const QString StartPage =
    QStringLiteral("<head><title>说明</title><body>我们会定期对软件和数据库进行更新，敬请关注。<br/> "
                   "软件官方QQ群:%1</body>");
const QString RecoveryMessage = QStringLiteral("程序发生未知错误(请确认数据库的完整性),请联系客服！\r\n"
                                               "系统将自行恢复原始数据库,请重新运行程序.");

QString loadSkin() {
    QFile file(QStringLiteral(":/skin.qss"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Labels are 13 high and as wide as their text.
void fitLabel(QLabel* label) {
    label->resize(label->sizeHint().width(), 13);
}

} // namespace

TForm1::TForm1(const Folders& folders, QWidget* parent) : QWidget(parent), m_folders(folders) {
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(919, 677);
    // The design can hold whole points only; the window's face is 13 pixels high.
    QFont face = font();
    face.setPixelSize(13);
    setFont(face);
    setStyleSheet(loadSkin());
    fitBanner();

    Label3->setText(Label3->text() + hostOf(Settings::SupportSiteAddress));
    Label4->setText(Label4->text() + QString::fromUtf8(Settings::ContactEmail));
    Label5->setText(Label5->text() + hostOf(Settings::OfficialSiteAddress));
    for (QLabel* label : std::initializer_list<QLabel*>{Label1, Label2, Label3, Label4, Label5})
        fitLabel(label);
    StatusBar1->setPanelName(0, QStringLiteral("信息条数"));
    StatusBar1->setPanelName(1, QStringLiteral("版本"));
    StatusBar1->setPanelName(2, QStringLiteral("客服"));
    StatusBar1->setPanelText(2, QStringLiteral("TolvaneQQ群:") +
                                    QString::fromUtf8(Settings::SupportGroupNumber));

    // The view starts once the list has painted; until then it keeps what it is asked to show. The page it
    // then holds takes the view's place in the tab order.
    new PageViewStarter(WebBrowser1, DBGrid1->viewport(), this);
    connect(WebBrowser1, &PageView::started, this, &TForm1::keepViewInTabOrder);

    DataSource1 = new DataSource(ADOQuery1, this);
    DBGrid1->setModel(DataSource1);
    DBGrid1->verticalHeader()->setFixedWidth(12);
    DBGrid1->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A click on a title does nothing to the list.
    DBGrid1->horizontalHeader()->setSectionsClickable(false);
    connect(DataSource1, &DataSource::currentRowMoved, this, &TForm1::followCurrentRow);
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                RunHandler([&] { DataSource1->setCurrentRow(current.row()); });
            });

    Timer_YanShiGuanBi = new QTimer(this);
    Timer_YanShiGuanBi->setObjectName(QStringLiteral("Timer_YanShiGuanBi"));
    Timer_YanShiGuanBi->setInterval(2000);
    Timer_YanShiGuanBi->setSingleShot(true);

    connectHandlers();
    FormCreate();
}

TForm1::~TForm1() {
    // The grid's model reads ADOQuery1, which is gone before the base class hides the widgets: a window
    // destroyed while shown would have its headers ask the model for their text as they hide.
    DBGrid1->setModel(nullptr);
}

QString TForm1::databaseFilePath() const {
    return m_folders.data + QStringLiteral("/data.mdb");
}

QString TForm1::pageCacheFolder() const {
    return m_folders.cache + QStringLiteral("/Temp");
}

bool TForm1::pageViewStarted() const {
    return WebBrowser1->isStarted();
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
    wire(DBGrid1, &DBGrid::cellClicked, &TForm1::DBGrid1CellClick);
    wire(Image1, &ClickableLabel::clicked, &TForm1::Image1Click);
    wire(Label5, &ClickableLabel::clicked, &TForm1::Label5Click);
    wire(Label3, &ClickableLabel::clicked, &TForm1::Label3Click);
    // Label6 and Label8 both open the query site's front page: one handler serves both.
    wire(Label6, &ClickableLabel::clicked, &TForm1::Label8Click);
    wire(searchkeyword, &ClickableLineEdit::doubleClicked, &TForm1::searchkeywordDblClick);
    wire(searchkeyword, &ClickableLineEdit::clicked, &TForm1::searchkeywordClick);
    wire(Label9, &ClickableLabel::clicked, &TForm1::Label9Click);
    wire(searchkeyword, &QLineEdit::textChanged, &TForm1::searchkeywordChange);
    wire(Timer_YanShiGuanBi, &QTimer::timeout, &TForm1::Timer_YanShiGuanBiTimer);
}

void TForm1::FormCreate() {
    try {
        setWindowTitle(windowTitle() + QStringLiteral(" ") + Edit_SoftVer->text() +
                       QStringLiteral(" [免费版]"));
        WebBrowser1->setHtml(StartPage.arg(QString::fromUtf8(Settings::SupportGroupNumber)));
        const std::string database = databaseFilePath().toStdString();
        provisionDatabaseFile(database);
        ADOConnection1.setConnectionString(Connection::jetConnectionString(database));
        reopenList(AllArticlesStatement);
        StatusBar1->setPanelText(0, QStringLiteral("共%1条信息").arg(ADOQuery1.recordCount()));
        Button_RefreshClick();
        installGridWheelHook();
    } catch (...) {
        StartupRecovery();
    }
}

// Deletes the database file so that the next start writes a fresh copy, tells the user, and closes the window
// two seconds later. The connection is closed first: a file held open may not be deletable.
void TForm1::StartupRecovery() {
    RunHandler([this] { ADOConnection1.close(); });
    // A file only: a folder of that name stays.
    ::unlink(QFile::encodeName(databaseFilePath()).constData());
    MessageBox::show(RecoveryMessage);
    Timer_YanShiGuanBi->start();
}

void TForm1::installGridWheelHook() {
    const QList<QWidget*> parts = {DBGrid1,
                                   DBGrid1->viewport(),
                                   DBGrid1->horizontalHeader(),
                                   DBGrid1->horizontalHeader()->viewport(),
                                   DBGrid1->verticalHeader(),
                                   DBGrid1->verticalHeader()->viewport(),
                                   DBGrid1->horizontalScrollBar(),
                                   DBGrid1->verticalScrollBar()};
    for (QWidget* part : parts)
        part->installEventFilter(this);
    m_gridWheelHooked = true;
}

// Closes the list query, gives it one statement (and its parameter) and opens it again.
void TForm1::reopenList(std::string_view statement, const std::optional<std::string>& parameter) {
    DataSource::Reopen reopen(*DataSource1);
    ADOQuery1.close();
    ADOQuery1.setStatement(std::string(statement));
    if (parameter)
        ADOQuery1.bindText(*parameter);
    ADOQuery1.open();
}

// Only the title shows: 编号 and 内容 keep their positions, hidden.
void TForm1::applyListLayout() {
    DBGrid1->setColumnHidden(0, true);
    DBGrid1->setColumnHidden(2, true);
    DBGrid1->setColumnWidth(1, 300);
    followCurrentRow(DataSource1->currentRow());
}

// The grid follows the query's current row.
void TForm1::followCurrentRow(int row) {
    if (row < 0)
        return;
    const QModelIndex current = DBGrid1->currentIndex();
    const int column = current.isValid() && !DBGrid1->isColumnHidden(current.column()) ? current.column() : 1;
    const QModelIndex target = DataSource1->index(row, column);
    if (target != current)
        DBGrid1->setCurrentIndex(target);
    DBGrid1->scrollTo(target);
}

void TForm1::FormClose() {
    ADOConnection1.close();
    DeleteDirectory(pageCacheFolder());
}

void TForm1::closeEvent(QCloseEvent* event) {
    RunHandler([this] { FormClose(); });
    // Closing the main window ends the program, and the close timer with it.
    Timer_YanShiGuanBi->stop();
    event->accept();
}

// On a scaled screen the banner comes from its larger copy, fitted to the screen's pixels.
void TForm1::fitBanner() {
    const qreal ratio = devicePixelRatioF();
    if (Image1->pixmap().devicePixelRatio() == ratio && !Image1->pixmap().isNull())
        return;
    Image1->setPixmap(SharpPixmap(QStringLiteral(":/banner.jpg"), Image1->size(), ratio));
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_centred)
        return;
    m_centred = true;
    // The window keeps its native window from here to its close; a move to a screen of another scale fits
    // the banner again.
    if (QWindow* handle = windowHandle()) {
        connect(handle, &QWindow::screenChanged, this, &TForm1::fitBanner);
        fitBanner();
    }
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

void TForm1::keepViewInTabOrder() {
    setTabOrder(searchkeyword, WebBrowser1);
    setTabOrder(WebBrowser1, Button_Get_DBClassName);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // A wheel turn whose move fails has been shown by the default error display; it ends there all the same.
    bool handled = true;
    RunHandler([&] { handled = DBGridWindowProc(watched, event); });
    return handled || QWidget::eventFilter(watched, event);
}

// A wheel turn toward the user moves to the next row, any other turn (zero included) to the previous one; one
// event moves one row whatever its distance, and the grid never scrolls by itself. A horizontal scroll, or a
// scroll-phase event that carries no vertical distance, is not a wheel turn and gets the grid's own handling.
bool TForm1::DBGridWindowProc(QObject*, QEvent* event) {
    if (event->type() != QEvent::Wheel)
        return false;
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const int distance = wheel->angleDelta().y();
    if (distance == 0 && (wheel->angleDelta().x() != 0 || wheel->phase() != Qt::NoScrollPhase))
        return false;
    DataSource1->moveBy(distance < 0 ? +1 : -1);
    return true;
}

void TForm1::Button_CloseClick() {
    close();
}

void TForm1::Timer_YanShiGuanBiTimer() {
    close();
}

void TForm1::Button_RefreshClick() {
    reopenList(RefreshStatement);
    applyListLayout();
    StatusBar1->setPanelText(0, QStringLiteral("共%1条信息").arg(ADOQuery1.recordCount()));
    StatusBar1->setPanelText(1, QStringLiteral("当前软件版本:") + Edit_SoftVer->text() +
                                    QStringLiteral(" 数据库版本:") +
                                    QString::number(ADOQuery1.recordCount()));
}

// Searches the titles for what is left of the typed text once the stock phrases are gone; the text reaches
// the database only as the statement's parameter. No match lists every entry again.
void TForm1::Button_SearchClick() {
    if (searchkeyword->text().isEmpty()) {
        MessageBox::show(QStringLiteral("请输入搜索关键词！"));
        return;
    }
    const std::string keyword = RemoveStockPhrases(searchkeyword->text().toStdString());
    reopenList(TitleSearchStatement, keyword);
    StatusBar1->setPanelText(0, QStringLiteral("关于") + searchkeyword->text() +
                                    QStringLiteral("的信息,共搜索到") +
                                    QString::number(ADOQuery1.recordCount()) + QStringLiteral("条"));
    if (ADOQuery1.eof()) {
        MessageBox::show(QStringLiteral("对不起没有找到相关信息！请重新输入关键词"));
        reopenList(AllArticlesStatement);
    }
    applyListLayout();
}

// Shows the clicked entry: its page is written into Temp/ and shown when it exists, and the focus goes to the
// page under a momentary busy cursor.
void TForm1::DBGrid1CellClick() {
    WriteArticlePage(m_folders.cache, QString::fromUtf8(ADOQuery1.field(0)),
                     QString::fromUtf8(ADOQuery1.field(1)), ADOQuery1.field(2));
    const QString page = ArticlePagePath(m_folders.cache, QString::fromUtf8(ADOQuery1.field(0)));
    if (QFileInfo(page).isFile())
        WebBrowser1->showPage(page);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    WebBrowser1->focusView();
    QApplication::restoreOverrideCursor();
}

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
