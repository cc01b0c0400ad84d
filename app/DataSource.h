#pragma once

#include <QAbstractTableModel>

class Query;

// The grid's read-only view of the list query (the program's DataSource1): one column per field of the open
// result, in field order, headed by the field's name, one row per result row. The query's current row is the
// grid's current row; the vertical header marks it with the record indicator. A closed query shows no rows.
// Reading never throws: a value that cannot be read shows empty.
class DataSource : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSource(Query& query, QObject* parent = nullptr);

    // Brackets a change of the query's result (close, new statement, open), so the grid drops what it showed
    // and builds its columns anew; the end runs also when the reopen throws.
    class Reopen {
    public:
        explicit Reopen(DataSource& model);
        ~Reopen();
        Reopen(const Reopen&) = delete;
        Reopen& operator=(const Reopen&) = delete;

    private:
        DataSource& m_model;
    };

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The query's current row, or -1 when there is none.
    int currentRow() const;
    // Makes row current (the grid's row was clicked or reached by the keyboard).
    void setCurrentRow(int row);
    // Moves the current row by distance, stopping at either end; throws as the query does when it is closed.
    void moveBy(int distance);

signals:
    // The current row changed; the grid follows it.
    void currentRowMoved(int row);

private:
    void markCurrentRow(int previous);

    Query& m_query;
};
