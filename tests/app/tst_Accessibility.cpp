// What a screen reader finds in the window: every control named in the window's own language, the link
// labels as links it can press, the status panels with what they hold.

#include "DataSource.h"
#include "LinkOpener.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QTabBar>

namespace {

// A null accessible interface yields an empty name, so an object that has no interface fails the
// name comparisons instead of being dereferenced.
QString nameOf(QObject* object) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// Returns NoRole when there is no interface. The table in controlsAreNamed also calls this to fill
// in the expected role of some controls.
QAccessible::Role roleOf(QObject* object) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible ? accessible->role() : QAccessible::NoRole;
}

// True as soon as one character is in the Han script, so a name that mixes Latin letters with a
// single Chinese character passes. The expression is compiled only once.
bool holdsChinese(const QString& text) {
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

} // namespace

// One window serves every test in the class. QTest runs the slots in the order they are declared,
// so statusPanelsSayWhatTheyHold, which runs a search and changes the window, comes last.
class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void controlsAreNamed();
    void everyFocusableControlHasAChineseName();
    void tabsAreNamed();
    void linksArePressable();
    void statusPanelsSayWhatTheyHold();

private:
    // Declared before m_form, so the folder the window was started in is destroyed after the
    // window.
    QTemporaryDir m_folder;
    std::unique_ptr<BoxRecorder> m_boxes;
    std::unique_ptr<TForm1> m_form;
};

// The box recorder exists before the window starts, so boxes shown during start-up are caught too.
// The tests then run against a window whose page view has started, or fail after 10 s.
void TestAccessibility::initTestCase() {
    m_boxes = std::make_unique<BoxRecorder>();
    m_form = startWindow(m_folder.path());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->pageViewStarted(), 10000);
}

void TestAccessibility::cleanupTestCase() {
    // A message box shown during any test fails the class here, with the texts of all the boxes
    // joined by '|'.
    QVERIFY2(m_boxes->boxes.isEmpty(), qPrintable(m_boxes->texts().join('|')));
    m_form.reset();
}

void TestAccessibility::controlsAreNamed() {
    TForm1& f = *m_form;
    struct Control {
        QWidget* widget;
        QString name;
        QAccessible::Role role;
    };
    // For the web view, the tab widget and both memos the expected role comes from roleOf itself.
    // Those rows therefore check only the name, and accept whatever role the widget reports.
    const Control controls[] = {
        {f.searchkeyword, "搜索关键词", QAccessible::EditableText},
        {f.Button_Search, "搜索", QAccessible::Button},
        {f.Button_Refresh, "刷新", QAccessible::Button},
        {f.DBGrid1, "解梦条目列表", QAccessible::Table},
        {f.WebBrowser1, "解梦内容", roleOf(f.WebBrowser1)},
        {f.PageControl1, "功能选项卡", roleOf(f.PageControl1)},
        {f.Image1, "解梦辞典横幅", QAccessible::Link},
        {f.Label8, "Sanvell网", QAccessible::Link},
        {f.Label6, "Quorrin网", QAccessible::Link},
        {f.Label9, "Brisel网", QAccessible::Link},
        {f.Label3, "技术支持：Tolvane网 www.tolvane.example", QAccessible::Link},
        {f.Label5, "官方网站：Brisel网 www.brisel.example", QAccessible::Link},
        {f.Edit_SoftVer, "软件版本", QAccessible::EditableText},
        {f.Memo2, "更新说明", roleOf(f.Memo2)},
        {f.Memo1, "更新记录", roleOf(f.Memo1)},
        {f.Button_Web, "在线版本", QAccessible::Button},
        {f.Button_Updata, "软件升级", QAccessible::Button},
        {f.Button_Close, "退出", QAccessible::Button},
    };
    for (const Control& control : controls) {
        // The object name goes into the failure message; a name mismatch also prints the actual
        // name.
        const QByteArray what = control.widget->objectName().toUtf8();
        QVERIFY2(nameOf(control.widget) == control.name, what + ": " + nameOf(control.widget).toUtf8());
        QVERIFY2(roleOf(control.widget) == control.role, what);
    }
}

// A control added later without a name is caught here: everything the Tab key can reach on any tab (the
// view's own parts aside, which the engine names from the page) reads as Chinese.
void TestAccessibility::everyFocusableControlHasAChineseName() {
    // findChildren searches all descendants. isHidden looks only at a widget's own hidden flag, so
    // controls on a tab page that is not current are still checked.
    for (QWidget* widget : m_form->findChildren<QWidget*>()) {
        // Skipped: widgets whose focus policy lacks the Tab bit (NoFocus, ClickFocus), widgets
        // hidden themselves, anything inside the web view, and the viewports that Qt's scroll
        // areas create for themselves.
        if (!(widget->focusPolicy() & Qt::TabFocus) || widget->isHidden() ||
            m_form->WebBrowser1->isAncestorOf(widget) ||
            widget->objectName() == QStringLiteral("qt_scrollarea_viewport"))
            continue;
        // The class name is added because many inner widgets have an empty object name.
        QVERIFY2(holdsChinese(nameOf(widget)),
                 qPrintable(widget->objectName() + " " + widget->metaObject()->className()));
    }
}

void TestAccessibility::tabsAreNamed() {
    QTabBar* bar = m_form->PageControl1->tabBar();
    // Children of the tab bar's interface are filtered to PageTab, so children with other roles do
    // not change the list. The order must match the tab order.
    QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(bar);
    QVERIFY(tabs);
    QStringList names;
    for (int i = 0; i < tabs->childCount(); ++i)
        if (tabs->child(i)->role() == QAccessible::PageTab)
            names.append(tabs->child(i)->text(QAccessible::Name));
    QCOMPARE(names, (QStringList{"信息管理", "关于我们", "软件更新"}));
}

// A screen reader's press opens what a click opens.
void TestAccessibility::linksArePressable() {
    QStringList opened;
    // The handler records addresses instead of opening them. It captures `opened` by reference and
    // is cleared before `opened` goes out of scope.
    LinkOpener::setHandler([&](const QString& address) { opened.append(address); });
    // Both pointers are cast to QWidget* so that the braced list has a single element type.
    for (QWidget* link : {static_cast<QWidget*>(m_form->Label8), static_cast<QWidget*>(m_form->Image1)}) {
        QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(link)->actionInterface();
        QVERIFY(actions);
        // Exactly one action is offered, press, so a screen reader has nothing else to choose.
        QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        actions->doAction(QAccessibleActionInterface::pressAction());
    }
    LinkOpener::setHandler({});
    // Each press records one address. opened[0] comes from Label8, the first element of the list,
    // and only its address is checked.
    QCOMPARE(opened.size(), 2);
    QVERIFY(opened[0].endsWith(QStringLiteral("/?qq=Velmora1.0.20101007")));
}

void TestAccessibility::statusPanelsSayWhatTheyHold() {
    // The row count fills both the entry count and the database version, so the version panel is
    // expected to show the number of rows.
    const int rows = m_form->DataSource1->rowCount();
    const QStringList expected = {
        QStringLiteral("信息条数：共%1条信息").arg(rows),
        QStringLiteral("版本：当前软件版本:1.0.20101007 数据库版本:%1").arg(rows),
        QStringLiteral("客服：TolvaneQQ群:31415926"),
    };
    // PanelCount must not exceed the three entries in `expected`, or indexing runs past its end.
    for (int panel = 0; panel < PanelStatusBar::PanelCount; ++panel)
        QCOMPARE(nameOf(m_form->StatusBar1->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(panel))),
                 expected[panel]);
    // The name follows the text.
    m_form->searchkeyword->setText(QStringLiteral("月"));
    // The name is read right after the click without waiting, so the search and the panel's new
    // name happen synchronously.
    m_form->Button_Search->click();
    QVERIFY(nameOf(m_form->StatusBar1->findChild<QLabel*>("StatusPanel0"))
                .startsWith(QStringLiteral("信息条数：关于月的信息")));
}

VELMORA_WINDOW_TEST_MAIN(TestAccessibility)
#include "tst_Accessibility.moc"
