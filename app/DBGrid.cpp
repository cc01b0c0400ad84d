/*
 * Finds the cell before the base handler runs, and sets it current only when it differs.
 */
#include "DBGrid.h"

#include <QMouseEvent>

void DBGrid::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex cell = indexAt(event->position().toPoint());
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !cell.isValid())
        return;
    if (currentIndex() != cell)
        setCurrentIndex(cell);
    emit cellClicked();
}
