#pragma once

#include <QTableView>

// The entry list's grid. A release of the left button over a data cell makes that cell's row current and
// reports a cell click, wherever the press was: pressing on one row and releasing on another clicks the row
// released over. Releases over the title row, the row indicators or outside the cells report nothing.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;

signals:
    void cellClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
