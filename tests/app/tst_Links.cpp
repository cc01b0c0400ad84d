// The eight outbound links through the window: each address from its setting, tail and the version text of
// the moment, handed to the link opener; the upgrade notice first.

#include "LinkOpener.h"
#include "WindowFixture.h"

#include <velmora/Settings.h>

namespace {

struct Link {
    const char* control;
    QString address; // for the start version text
};

// Joins base, tail and version with no separator. The default version is the text the window
// starts with, so site(base, Root) gives base + Root + "1.0.20101007".
QString site(const char* base, const char* tail, const QString& version = QStringLiteral("1.0.20101007")) {
    return QString::fromUtf8(base) + QString::fromUtf8(tail) + version;
}

// The tail that most controls append to their site address.
const char* const Root = "/?qq=Velmora";

} // namespace

class TestLinks : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void eachControlOpensItsAddress_data();
    void eachControlOpensItsAddress();
    void upgradeShowsTheNoticeFirst_data();
    void upgradeShowsTheNoticeFirst();
    void versionTextAsItStands_data();
    void versionTextAsItStands();

private:
    void click(TForm1& form, const char* control);

    // Shared by every test function of the class, so each window starts on the same folder.
    QTemporaryDir m_folder;
    // Records notices and opened addresses in order, so the order of a notice and an open can be
    // checked.
    QStringList m_events;
};

void TestLinks::init() {
    m_events.clear();
    // For each test function, the handler records "open <address>" in place of opening anything.
    LinkOpener::setHandler([this](const QString& address) { m_events.append("open " + address); });
}

// Empties the handler again after each test function.
void TestLinks::cleanup() {
    LinkOpener::setHandler({});
}

void TestLinks::click(TForm1& form, const char* control) {
    QWidget* widget = form.findChild<QWidget*>(QString::fromLatin1(control));
    QVERIFY(widget);
    // Makes the control's page current before clicking it. A control not under TabSheet2 is taken
    // to be on TabSheet1.
    form.PageControl1->setCurrentWidget(form.TabSheet2->isAncestorOf(widget) ? form.TabSheet2
                                                                             : form.TabSheet1);
    // (5, 5) lies just inside the control's top-left corner.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

void TestLinks::eachControlOpensItsAddress_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("address");
    // Several controls share a site, so the same address is expected from each of them.
    QTest::newRow("Label8") << "Label8" << site(Settings::QuerySiteAddress, Root);
    QTest::newRow("Label6") << "Label6" << site(Settings::QuerySiteAddress, Root);
    QTest::newRow("Label9") << "Label9" << site(Settings::OfficialSiteAddress, Root);
    QTest::newRow("Label5") << "Label5" << site(Settings::OfficialSiteAddress, Root);
    QTest::newRow("Image1") << "Image1" << site(Settings::BannerSiteAddress, Root);
    QTest::newRow("Label3") << "Label3" << site(Settings::SupportSiteAddress, Root);
    // Button_Web appends its own tail, not Root.
    QTest::newRow("Button_Web") << "Button_Web"
                                << site(Settings::QuerySiteAddress, "/data/Velmora/?qq=Velmora");
    // The literal form, for the settings this build carries.
    QTest::newRow("Label6, literally") << "Label6"
                                       << "https://www.quorrin.example/?qq=Velmora1.0.20101007";
    QTest::newRow("Button_Web, literally")
        << "Button_Web"
        << "https://www.quorrin.example/data/Velmora/?qq=Velmora1.0.20101007";
}

void TestLinks::eachControlOpensItsAddress() {
    QFETCH(QString, control);
    QFETCH(QString, address);
    BoxRecorder boxes;
    auto form = startWindow(m_folder.path());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QWidget* const tab = form->PageControl1->currentWidget();
    click(*form, control.toLatin1().constData());
    // Exactly one event: one open and no notice.
    QCOMPARE(m_events, QStringList{"open " + address});
    QVERIFY(boxes.boxes.isEmpty());
    // The page must stay as it was before the click, except for the Label3 and Label5 rows.
    QVERIFY(form->PageControl1->currentWidget() == tab || control == "Label3" || control == "Label5");
    // Label4 opens nothing.
    m_events.clear();
    // After each row, Label4 on TabSheet2 is clicked and must record nothing.
    form->PageControl1->setCurrentWidget(form->TabSheet2);
    QTest::mouseClick(form->Label4, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QVERIFY(m_events.isEmpty());
}

void TestLinks::upgradeShowsTheNoticeFirst_data() {
    QTest::addColumn<int>("closeBy");
    // Each row closes the notice in a different way, passed to the recorder and to the answerer
    // below.
    QTest::newRow("OK button") << int(BoxRecorder::CloseBy::OkButton);
    QTest::newRow("Escape") << int(BoxRecorder::CloseBy::EscapeKey);
    QTest::newRow("Enter") << int(BoxRecorder::CloseBy::EnterKey);
    QTest::newRow("window close") << int(BoxRecorder::CloseBy::WindowClose);
}

void TestLinks::upgradeShowsTheNoticeFirst() {
    QFETCH(int, closeBy);
    BoxRecorder boxes(static_cast<BoxRecorder::CloseBy>(closeBy));
    auto form = startWindow(m_folder.path());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Replaces the answerer for this test. It records the notice's text and title while the box is
    // open and then closes it the row's way.
    MessageBox::setAnswerer([&, this](QMessageBox* box) {
        m_events.append("notice " + box->text() + " " + box->windowTitle());
        // The notice must be the first event, so no address is opened before it.
        QCOMPARE(m_events.size(), 1);
        switch (static_cast<BoxRecorder::CloseBy>(closeBy)) {
        case BoxRecorder::CloseBy::OkButton:
            box->button(QMessageBox::Ok)->click();
            break;
        case BoxRecorder::CloseBy::EscapeKey:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case BoxRecorder::CloseBy::EnterKey:
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case BoxRecorder::CloseBy::WindowClose:
            box->close();
            break;
        }
        // Whichever way it was closed, the box must be hidden afterwards.
        QVERIFY(!box->isVisible());
    });
    click(*form, "Button_Updata");
    // The notice comes first, then the support site opens with Root and the start version.
    QCOMPARE(m_events, (QStringList{"notice 请在官方首页自行查找软件信息接口. Lunaveil",
                                    "open " + site(Settings::SupportSiteAddress, Root)}));
}

void TestLinks::versionTextAsItStands_data() {
    QTest::addColumn<QString>("version");
    QTest::newRow("empty") << QString();
    QTest::newRow("edited, with a space and Chinese") << QStringLiteral("2.0 测试版");
}

void TestLinks::versionTextAsItStands() {
    QFETCH(QString, version);
    BoxRecorder boxes;
    auto form = startWindow(m_folder.path());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // The version text is edited after the window has started.
    form->Edit_SoftVer->setText(version);
    click(*form, "Label9");
    click(*form, "Button_Web");
    // Both addresses carry the edit's text as it stands at click time, with no encoding, including
    // its space and Chinese characters.
    QCOMPARE(m_events,
             (QStringList{"open " + site(Settings::OfficialSiteAddress, Root, version),
                          "open " + site(Settings::QuerySiteAddress, "/data/Velmora/?qq=Velmora", version)}));
    // An empty version leaves the address ending in its tail.
    if (version.isEmpty())
        QVERIFY(m_events.first().endsWith("?qq=Velmora"));
    // The title keeps the version from start-up; editing the text does not change it.
    QCOMPARE(form->windowTitle(), QStringLiteral("Lunaveil 1.0.20101007 [免费版]"));
}

VELMORA_WINDOW_TEST_MAIN(TestLinks)
#include "tst_Links.moc"
