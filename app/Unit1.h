#pragma once

#include "Connection.h"
#include "Folders.h"
#include "Query.h"
#include "ui_Unit1.h"

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class DataSource;
class QTimer;

// The main window, Form1. Its controls come from Unit1.ui and keep their designer names (DBGrid1,
// searchkeyword, Button_Search, ...). It only wires: the store answers the queries, ArticlePage writes the
// pages, LinkOpener opens the addresses. Every handler runs under the default error display (Application.h).
class TForm1 : public QWidget, public Ui_TForm1 {
    Q_OBJECT
public:
    // Builds the window from its design and runs FormCreate, with data.mdb and Temp/ in folders.
    explicit TForm1(const Folders& folders, QWidget* parent = nullptr);
    // A portable copy: data.mdb and Temp/ in executableFolder.
    explicit TForm1(const QString& executableFolder, QWidget* parent = nullptr)
        : TForm1(Folders::portable(executableFolder), parent) {}
    ~TForm1() override;

    const Folders& folders() const { return m_folders; }
    QString databaseFilePath() const;
    QString pageCacheFolder() const;

    // The one database connection and the list query that feeds the grid through DataSource1.
    Connection ADOConnection1;
    Query ADOQuery1{ADOConnection1};
    DataSource* DataSource1 = nullptr;
    // The one-shot timer that closes the window after a failed start.
    QTimer* Timer_YanShiGuanBi = nullptr;

    // The button that Enter presses, or none.
    QPushButton* defaultButton() const { return m_defaultButton; }
    // Whether the last step of FormCreate put the wheel handling on the grid.
    bool gridWheelHookInstalled() const { return m_gridWheelHooked; }
    // Whether the article view has started: it does once the list has painted.
    bool pageViewStarted() const;

    void FormCreate();
    void FormClose();
    void Label8Click();
    void Button_SearchClick();
    void Button_RefreshClick();
    void Button_WebClick();
    void Button_UpdataClick();
    void Button_CloseClick();
    void DBGrid1CellClick();
    void Image1Click();
    void Label5Click();
    void Label3Click();
    void searchkeywordDblClick();
    void searchkeywordClick();
    void Label9Click();
    void searchkeywordChange();
    void Timer_YanShiGuanBiTimer();

    // The grid's wheel handling: one wheel turn moves the current record by one row. Returns true when it
    // took the event; everything else goes on to the grid's own handling.
    bool DBGridWindowProc(QObject* watched, QEvent* event);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void connectHandlers();
    void setDefaultButton(QPushButton* button);
    void StartupRecovery();
    void reopenList(std::string_view statement, const std::optional<std::string>& parameter = std::nullopt);
    void applyListLayout();
    void followCurrentRow(int row);
    void installGridWheelHook();
    void keepViewInTabOrder();
    void fitBanner();

    Folders m_folders;
    QPushButton* m_defaultButton = nullptr;
    bool m_gridWheelHooked = false;
    bool m_centred = false;
};

// Removes the folder at path with everything in it, without asking or showing progress. A symbolic link is
// removed, never what it points to. Returns true when the folder was deleted.
bool DeleteDirectory(const QString& path);
