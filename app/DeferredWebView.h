#pragma once

#include <QObject>
#include <QString>

class QWebEngineView;
class QWidget;

// Starts the article view late. Starting the web engine costs more than everything else the window does
// before it appears, and what the user came for (the list and the search box) needs none of it. So the view
// stays hidden and without a page while the window comes up; once the list has painted for the first time,
// the view is fenced, shown in its place, and given what was asked of it meanwhile. Until then the holder
// keeps the last request: a click on an entry before the view is ready is shown when it is, not lost.
class DeferredWebView : public QObject {
    Q_OBJECT
public:
    // Hides `view` (which must have no page yet) and starts it once the first paint of `trigger` is on the
    // screen.
    DeferredWebView(QWebEngineView* view, QWidget* trigger, QObject* parent = nullptr);

    bool isReady() const { return m_ready; }
    // Fences and shows the view and hands it the pending request. Does nothing the second time.
    void start();

    // Shows the HTML text, now or once the view is ready.
    void setHtml(const QString& html);
    // Shows the page file at `path` (see ShowArticlePage), now or once the view is ready.
    void showPage(const QString& path);
    // Gives the view the keyboard focus, now or once the view is ready.
    void focusView();

signals:
    void ready();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Request { None, Html, Page };
    void apply();

    QWebEngineView* m_view;
    QWidget* m_trigger;
    bool m_ready = false;
    bool m_listPainted = false;
    bool m_focusWanted = false;
    Request m_request = Request::None;
    QString m_text;
};
