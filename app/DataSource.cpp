/*
 * Presents the list query to the grid as a table model that caches nothing: counts, cells and
 * headers are read from Query on each call, so any change of its result belongs inside a Reopen.
 * Row moves go through setCurrentRow or moveBy, which move the query and then repaint only the
 * affected vertical header sections.
 */
#include "DataSource.h"

#include "Query.h"

namespace {
// The record indicator of the current row.
const QString Indicator = QStringLiteral("▶");
} // namespace

DataSource::DataSource(Query& query, QObject* parent) : QAbstractTableModel(parent), m_query(query) {}

// The reset begins here and ends in the destructor, so a Reopen on the stack ends it on every way
// out of its scope.
DataSource::Reopen::Reopen(DataSource& model) : m_model(model) {
    m_model.beginResetModel();
}

DataSource::Reopen::~Reopen() {
    m_model.endResetModel();
}

int DataSource::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_query.isOpen() ? 0 : m_query.recordCount();
}

int DataSource::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_query.isOpen() ? 0 : m_query.fieldCount();
}

QVariant DataSource::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !m_query.isOpen() || index.row() >= m_query.recordCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    try {
        QString text = QString::fromUtf8(m_query.value(index.row(), index.column()));
        if (role == Qt::DisplayRole) {
            // A cell shows one line: a title's stored line breaks show as blanks.
            text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            // CR LF pairs are replaced first so each becomes one blank; then lone LF and CR are,
            // e.g. "a\r\nb\nc" shows as "a b c".
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        }
        return text;
    } catch (const std::exception&) {
        return {};
    }
}

QVariant DataSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || !m_query.isOpen())
        return {};
    if (orientation == Qt::Vertical)
        return section == currentRow() ? QVariant(Indicator) : QVariant(QString());
    try {
        return QString::fromUtf8(m_query.fieldName(section));
    } catch (const std::exception&) {
        return {};
    }
}

Qt::ItemFlags DataSource::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

int DataSource::currentRow() const {
    return m_query.isOpen() ? m_query.currentRow() : -1;
}

void DataSource::setCurrentRow(int row) {
    const int previous = currentRow();
    // The current row, negative rows and rows past the end change nothing and send no signal.
    if (row == previous || row < 0 || row >= rowCount())
        return;
    m_query.setCurrentRow(row);
    markCurrentRow(previous);
    emit currentRowMoved(row);
}

void DataSource::moveBy(int distance) {
    const int previous = currentRow();
    // The query decides where it stops; the signals go out only when its row changed, so moveBy(1)
    // on the last row sends nothing.
    m_query.moveBy(distance);
    if (currentRow() != previous) {
        markCurrentRow(previous);
        emit currentRowMoved(currentRow());
    }
}

void DataSource::markCurrentRow(int previous) {
    const int current = currentRow();
    if (previous >= 0)
        emit headerDataChanged(Qt::Vertical, previous, previous);
    if (current >= 0)
        emit headerDataChanged(Qt::Vertical, current, current);
}
