// SQL on SQLite over the Jet file's tables. This is the only file that includes sqlite3.h.
#include "SqlEngine.h"

#include "StoreError.h"

#include <jet4/Format.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string_view>

namespace {

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// The declared type of a column of a Jet type.
const char* declaredType(jet4::ColumnType type) {
    using jet4::ColumnType;
    if (jet4::isIntegerType(static_cast<int>(type)))
        return "INTEGER";
    if (type == ColumnType::Float || type == ColumnType::Double)
        return "REAL";
    if (type == ColumnType::Binary || type == ColumnType::Ole)
        return "BLOB";
    return "TEXT";
}

std::string quotedName(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

// The plan that xBestIndex chooses and xFilter carries out, passed between them in idxNum.
struct Plan {
    int likeColumn = -1;  // filter rows by LIKE on this text column, the pattern being argv[0]
    int orderColumn = -1; // produce rows ordered by this integer column
    bool descending = false;

    int encode() const { return (likeColumn + 1) | ((orderColumn + 1) << 12) | (descending ? 1 << 24 : 0); }
    static Plan decode(int number) {
        Plan plan;
        plan.likeColumn = (number & 0xFFF) - 1;
        plan.orderColumn = ((number >> 12) & 0xFFF) - 1;
        plan.descending = (number >> 24) & 1;
        return plan;
    }
};

// Each table of the file is an eponymous virtual table: a module registered under the table's name, which SQL
// finds by that name without a CREATE VIRTUAL TABLE (and so without a schema to write and read back).
struct TableModule {
    SqlEngine::Impl* engine;
    std::size_t table;
};

struct JetVtab : sqlite3_vtab {
    SqlEngine::Impl* engine = nullptr;
    std::size_t table = 0;
    std::uint64_t deferredColumns = 0; // columns that xColumn answers with the row number (see run)
};

struct JetCursor : sqlite3_vtab_cursor {
    const std::vector<std::uint32_t>* rows = nullptr; // null: every row in storage order
    std::vector<std::uint32_t> filtered;
    std::string scratch; // the last text value decoded
    std::size_t position = 0;
    std::size_t count = 0;

    std::uint32_t row() const { return rows ? (*rows)[position] : static_cast<std::uint32_t>(position); }
};

// LIKE with a pattern of the form %text%, text holding no wildcard: the same matches as SQLite's LIKE by a
// plain search for the text, ASCII letters compared without regard to case (as LIKE compares them; other
// characters are compared exactly). The title search's patterns are of this form unless the user types % or
// _.
class ContainsMatcher {
public:
    static std::optional<ContainsMatcher> of(std::string_view pattern) {
        if (pattern.size() < 2 || pattern.front() != '%' || pattern.back() != '%')
            return std::nullopt;
        const std::size_t first = pattern.find_first_not_of('%');
        if (first == std::string_view::npos)
            return ContainsMatcher(std::string(), false);
        const std::string_view text = pattern.substr(first, pattern.find_last_not_of('%') + 1 - first);
        if (text.find_first_of("%_") != std::string_view::npos)
            return std::nullopt;
        std::string folded(text);
        bool letters = false;
        for (char& c : folded) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            letters = letters || (c >= 'a' && c <= 'z');
        }
        return ContainsMatcher(std::move(folded), letters);
    }

    bool matches(const char* data, std::size_t size) const {
        const std::string_view text(data, size);
        if (!m_letters)
            return text.find(m_text) != std::string_view::npos;
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return std::search(text.begin(), text.end(), m_text.begin(), m_text.end(),
                           [&](char a, char b) { return fold(a) == b; }) != text.end();
    }

private:
    ContainsMatcher(std::string text, bool letters) : m_text(std::move(text)), m_letters(letters) {}
    std::string m_text;
    bool m_letters;
};

std::uint64_t columnBit(std::size_t column) {
    return column < 63 ? std::uint64_t{1} << column : std::uint64_t{1} << 63;
}

// What compiling a statement tells, through the authorizer and xBestIndex, about how it uses each table:
// enough to decide which result columns only pass a long column's values through.
struct Inspection {
    int selects = 0;                                          // SELECTs, subqueries and compound arms
    std::map<std::pair<std::string, std::string>, int> reads; // references to (table, column)
    std::map<std::size_t, int> plans;                         // xBestIndex calls per table
    std::map<std::size_t, std::uint64_t> examined;            // columns constrained, ordered or made distinct
};

} // namespace

struct SqlEngine::Impl {
    Tables& tables;
    std::vector<JetVtab*> vtabs; // by table number; null until SQL first names the table
    std::vector<std::unique_ptr<TableModule>> modules;
    Inspection* inspection = nullptr; // set while a statement compiles
    // Declared after vtabs so that it is closed first: closing disconnects the virtual tables, which clear
    // their slots in vtabs.
    Database db;

    explicit Impl(Tables& t) : tables(t) {}

    static int authorize(void* self, int action, const char* table, const char* column, const char*,
                         const char*) {
        Inspection* inspection = static_cast<Impl*>(self)->inspection;
        // Only reading: no writes, no schema changes, no ATTACH (which would create files), no PRAGMA. SQLite
        // itself asks to update sqlite_master's type while it declares an eponymous table's columns; a
        // statement that would really change the schema is not read-only and is refused before it runs.
        switch (action) {
        case SQLITE_SELECT:
            if (inspection)
                ++inspection->selects;
            return SQLITE_OK;
        case SQLITE_READ:
            if (inspection && table && column)
                ++inspection->reads[{table, column}];
            return SQLITE_OK;
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_UPDATE:
            return table && std::strcmp(table, "sqlite_master") == 0 ? SQLITE_OK : SQLITE_DENY;
        default:
            return SQLITE_DENY;
        }
    }

    std::string errorText() const { return sqlite3_errmsg(db.get()); }
};

namespace {

void setError(sqlite3_vtab* vtab, const char* message) {
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message);
}

int xConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char** error) {
    auto* module = static_cast<TableModule*>(aux);
    SqlEngine::Impl* engine = module->engine;
    const std::size_t table = module->table;
    std::string schema = "CREATE TABLE x(";
    const std::vector<TableColumn>& columns = engine->tables.columns(table);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c > 0)
            schema += ", ";
        schema += quotedName(columns[c].name) + " " + declaredType(columns[c].type);
    }
    schema += ")";
    const int rc = sqlite3_declare_vtab(db, schema.c_str());
    if (rc != SQLITE_OK) {
        // Column names that SQL cannot take (two alike, an empty one) come from a damaged table definition.
        *error = sqlite3_mprintf(
            "the columns of table %s in %s cannot be used in SQL (%s), so the file is damaged",
            engine->tables.name(table).c_str(), engine->tables.path().c_str(), sqlite3_errmsg(db));
        return rc;
    }
    auto* vtab = new JetVtab();
    vtab->engine = engine;
    vtab->table = table;
    if (table >= engine->vtabs.size())
        engine->vtabs.resize(table + 1, nullptr);
    engine->vtabs[table] = vtab;
    *out = vtab;
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab* base) {
    auto* vtab = static_cast<JetVtab*>(base);
    if (vtab->table < vtab->engine->vtabs.size() && vtab->engine->vtabs[vtab->table] == vtab)
        vtab->engine->vtabs[vtab->table] = nullptr;
    sqlite3_free(vtab->zErrMsg);
    delete vtab;
    return SQLITE_OK;
}

int xBestIndex(sqlite3_vtab* base, sqlite3_index_info* info) {
    auto* vtab = static_cast<JetVtab*>(base);
    SqlEngine::Impl* engine = vtab->engine;
    const std::vector<TableColumn>& columns = engine->tables.columns(vtab->table);
    if (Inspection* inspection = engine->inspection) {
        ++inspection->plans[vtab->table];
        std::uint64_t& examined = inspection->examined[vtab->table];
        for (int i = 0; i < info->nConstraint; ++i) {
            if (info->aConstraint[i].iColumn >= 0)
                examined |= columnBit(static_cast<std::size_t>(info->aConstraint[i].iColumn));
        }
        for (int i = 0; i < info->nOrderBy; ++i) {
            if (info->aOrderBy[i].iColumn >= 0)
                examined |= columnBit(static_cast<std::size_t>(info->aOrderBy[i].iColumn));
        }
        if (sqlite3_vtab_distinct(info) != 0)
            examined = ~std::uint64_t{0};
    }
    Plan plan;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (!constraint.usable || constraint.op != SQLITE_INDEX_CONSTRAINT_LIKE || constraint.iColumn < 0)
            continue;
        if (columns[static_cast<std::size_t>(constraint.iColumn)].type != jet4::ColumnType::Text ||
            plan.likeColumn >= 0)
            continue;
        plan.likeColumn = constraint.iColumn;
        info->aConstraintUsage[i].argvIndex = 1;
        info->aConstraintUsage[i].omit = 1;
    }
    if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn >= 0) {
        const TableColumn& column = columns[static_cast<std::size_t>(info->aOrderBy[0].iColumn)];
        if (jet4::isIntegerType(static_cast<int>(column.type))) {
            plan.orderColumn = info->aOrderBy[0].iColumn;
            plan.descending = info->aOrderBy[0].desc != 0;
            info->orderByConsumed = 1;
        }
    }
    const double rows = std::max<double>(1, engine->tables.storedRowCount(vtab->table));
    info->estimatedRows = static_cast<sqlite3_int64>(plan.likeColumn >= 0 ? rows / 10 + 1 : rows);
    info->estimatedCost = plan.likeColumn >= 0 ? rows / 2 : rows;
    info->idxNum = plan.encode();
    return SQLITE_OK;
}

int xOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    *out = new JetCursor();
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor* cursor) {
    delete static_cast<JetCursor*>(cursor);
    return SQLITE_OK;
}

int xFilter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc, sqlite3_value** argv) {
    auto* cursor = static_cast<JetCursor*>(base);
    auto* vtab = static_cast<JetVtab*>(base->pVtab);
    SqlEngine::Impl* engine = vtab->engine;
    Tables& tables = engine->tables;
    const Plan plan = Plan::decode(idxNum);
    try {
        cursor->rows =
            plan.orderColumn >= 0
                ? &tables.order(vtab->table, static_cast<std::size_t>(plan.orderColumn), plan.descending)
                : nullptr;
        cursor->count = tables.rowCount(vtab->table);
        cursor->position = 0;
        if (plan.likeColumn >= 0) {
            cursor->filtered.clear();
            const unsigned char* pattern = argc > 0 ? sqlite3_value_text(argv[0]) : nullptr;
            if (pattern != nullptr) {
                // The same limit the built-in LIKE keeps, so that the pushed-down filter fails where it
                // would.
                const int limit = sqlite3_limit(engine->db.get(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
                if (sqlite3_value_bytes(argv[0]) > limit) {
                    setError(base->pVtab, "LIKE or GLOB pattern too complex");
                    return SQLITE_ERROR;
                }
                const char* like = reinterpret_cast<const char*>(pattern);
                // LIKE reads its pattern as a C string: a NUL the user typed ends it.
                const std::optional<ContainsMatcher> contains = ContainsMatcher::of(std::string_view(like));
                const auto column = static_cast<std::size_t>(plan.likeColumn);
                for (std::size_t i = 0; i < cursor->count; ++i) {
                    const std::uint32_t row =
                        cursor->rows ? (*cursor->rows)[i] : static_cast<std::uint32_t>(i);
                    const Cell cell = tables.value(vtab->table, column, row, cursor->scratch);
                    if (cell.kind != Cell::Text)
                        continue;
                    if (contains ? contains->matches(cell.text, cell.size)
                                 : sqlite3_strlike(like, cell.text, 0) == 0)
                        cursor->filtered.push_back(row);
                }
            }
            cursor->rows = &cursor->filtered;
            cursor->count = cursor->filtered.size();
        }
    } catch (const std::exception& e) {
        setError(base->pVtab, e.what());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int xNext(sqlite3_vtab_cursor* base) {
    ++static_cast<JetCursor*>(base)->position;
    return SQLITE_OK;
}

int xEof(sqlite3_vtab_cursor* base) {
    auto* cursor = static_cast<JetCursor*>(base);
    return cursor->position >= cursor->count;
}

int xColumn(sqlite3_vtab_cursor* base, sqlite3_context* context, int column) {
    auto* cursor = static_cast<JetCursor*>(base);
    auto* vtab = static_cast<JetVtab*>(base->pVtab);
    Tables& tables = vtab->engine->tables;
    const std::uint32_t row = cursor->row();
    const auto c = static_cast<std::size_t>(column);
    if (vtab->deferredColumns & columnBit(c)) {
        sqlite3_result_int64(context, row);
        return SQLITE_OK;
    }
    try {
        const TableColumn& info = tables.columns(vtab->table)[c];
        if (info.isLong) {
            const std::optional<std::string> value = tables.longValue(vtab->table, c, row);
            if (!value)
                sqlite3_result_null(context);
            else if (info.type == jet4::ColumnType::Memo)
                sqlite3_result_text(context, value->data(), static_cast<int>(value->size()),
                                    SQLITE_TRANSIENT);
            else
                sqlite3_result_blob(context, value->data(), static_cast<int>(value->size()),
                                    SQLITE_TRANSIENT);
            return SQLITE_OK;
        }
        const Cell cell = tables.value(vtab->table, c, row, cursor->scratch);
        switch (cell.kind) {
        case Cell::Integer:
            sqlite3_result_int64(context, cell.integer);
            break;
        case Cell::Real:
            sqlite3_result_double(context, cell.real);
            break;
        case Cell::Text:
            sqlite3_result_text(context, cell.text, static_cast<int>(cell.size), SQLITE_TRANSIENT);
            break;
        case Cell::Blob:
            sqlite3_result_blob(context, cell.text, static_cast<int>(cell.size), SQLITE_TRANSIENT);
            break;
        default:
            sqlite3_result_null(context);
            break;
        }
    } catch (const std::exception& e) {
        sqlite3_result_error(context, e.what(), -1);
    }
    return SQLITE_OK;
}

int xRowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
    *rowid = static_cast<JetCursor*>(base)->row();
    return SQLITE_OK;
}

sqlite3_module jetModule() {
    sqlite3_module module{};
    module.iVersion = 1;
    module.xCreate = nullptr; // eponymous only
    module.xConnect = xConnect;
    module.xBestIndex = xBestIndex;
    module.xDisconnect = xDisconnect;
    module.xDestroy = xDisconnect;
    module.xOpen = xOpen;
    module.xClose = xClose;
    module.xFilter = xFilter;
    module.xNext = xNext;
    module.xEof = xEof;
    module.xColumn = xColumn;
    module.xRowid = xRowid;
    return module;
}

const sqlite3_module JetModule = jetModule();

// The long columns whose values a statement only passes through to its result, judged from what compiling it
// told: the column metadata names each result column's source, the authorizer counts every reference to a
// column and every SELECT, and xBestIndex sees each scan with its constraints, orders and DISTINCT. A long
// column is deferred when it is the source of result columns, nothing but those result columns names it, the
// statement is one SELECT over one scan of its table, and no constraint, order, grouping or DISTINCT looks
// at it. What a deferred column yields while the statement runs is the row number, so anything that looked
// at its value would see a wrong one: a sort the scan did not take over is caught after the run (see run).
struct Deferral {
    std::map<std::size_t, std::uint64_t> columns; // per table
    std::vector<std::optional<ResultSet::Source>> resultColumns;
};

Deferral planDeferral(SqlEngine::Impl& engine, sqlite3_stmt* statement, const Inspection& inspection) {
    const int count = sqlite3_column_count(statement);
    Deferral deferral;
    deferral.resultColumns.assign(static_cast<std::size_t>(count), std::nullopt);
    if (inspection.selects != 1)
        return deferral;
    std::map<std::pair<std::size_t, std::size_t>, int> passed; // (table, column) -> result columns
    for (int k = 0; k < count; ++k) {
        const char* table = sqlite3_column_table_name(statement, k);
        const char* origin = sqlite3_column_origin_name(statement, k);
        if (!table || !origin)
            continue;
        for (std::size_t t = 0; t < engine.tables.count(); ++t) {
            if (sqlite3_stricmp(engine.tables.name(t).c_str(), table) != 0)
                continue;
            const std::vector<TableColumn>& columns = engine.tables.columns(t);
            for (std::size_t c = 0; c < columns.size() && c < 63; ++c) {
                if (columns[c].isLong && sqlite3_stricmp(columns[c].name.c_str(), origin) == 0) {
                    deferral.resultColumns[static_cast<std::size_t>(k)] = ResultSet::Source{t, c};
                    ++passed[{t, c}];
                }
            }
        }
    }
    for (const auto& [source, results] : passed) {
        const auto [table, column] = source;
        const auto plans = inspection.plans.find(table);
        const auto examined = inspection.examined.find(table);
        const auto reads =
            inspection.reads.find({engine.tables.name(table), engine.tables.columns(table)[column].name});
        const bool passedThrough =
            plans != inspection.plans.end() && plans->second == 1 && reads != inspection.reads.end() &&
            reads->second == results &&
            (examined == inspection.examined.end() || !(examined->second & columnBit(column)));
        if (passedThrough) {
            deferral.columns[table] |= columnBit(column);
        } else {
            for (auto& result : deferral.resultColumns) {
                if (result && result->table == table && result->column == column)
                    result.reset();
            }
        }
    }
    return deferral;
}

// Sets the virtual tables' deferred columns for one run, and clears them when it ends, however it ends.
class DeferredColumns {
public:
    DeferredColumns(SqlEngine::Impl& engine, const Deferral& deferral) : m_engine(engine) {
        for (const auto& [table, columns] : deferral.columns) {
            if (table < engine.vtabs.size() && engine.vtabs[table])
                engine.vtabs[table]->deferredColumns = columns;
        }
    }
    ~DeferredColumns() {
        for (JetVtab* vtab : m_engine.vtabs) {
            if (vtab)
                vtab->deferredColumns = 0;
        }
    }
    DeferredColumns(const DeferredColumns&) = delete;
    DeferredColumns& operator=(const DeferredColumns&) = delete;

private:
    SqlEngine::Impl& m_engine;
};

// Keeps the inspection active while a statement compiles.
class InspectionScope {
public:
    InspectionScope(SqlEngine::Impl& engine, Inspection& inspection) : m_engine(engine) {
        engine.inspection = &inspection;
    }
    ~InspectionScope() { m_engine.inspection = nullptr; }
    InspectionScope(const InspectionScope&) = delete;
    InspectionScope& operator=(const InspectionScope&) = delete;

private:
    SqlEngine::Impl& m_engine;
};

} // namespace

SqlEngine::SqlEngine(Tables& tables) : m_impl(std::make_unique<Impl>(tables)) {
    // Statistics on SQLite's allocations take a process-wide lock on every allocation; nothing here reads
    // them. This must come before SQLite's first use in the process and fails harmlessly after it.
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    sqlite3* raw = nullptr;
    // A connection is used from one thread only, so its database needs no lock of its own (every column read
    // of a result would otherwise take one).
    const int rc = sqlite3_open_v2(":memory:", &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX, nullptr);
    m_impl->db.reset(raw);
    if (rc != SQLITE_OK)
        throw StoreError("cannot set up SQLite: " +
                         std::string(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
    sqlite3* db = m_impl->db.get();
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    std::set<std::string> taken;
    for (std::size_t t = 0; t < tables.count(); ++t) {
        const std::string& name = tables.name(t);
        std::string folded = name;
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        // SQLite keeps names starting with sqlite_ to itself; a second table whose name differs only in case
        // cannot be told apart in SQL.
        if (folded.rfind("sqlite_", 0) == 0 || !taken.insert(folded).second)
            continue;
        m_impl->modules.push_back(std::make_unique<TableModule>(TableModule{m_impl.get(), t}));
        if (sqlite3_create_module_v2(db, name.c_str(), &JetModule, m_impl->modules.back().get(), nullptr) !=
            SQLITE_OK)
            throw StoreError("cannot make table " + name + " of " + tables.path() +
                             " available to SQL: " + m_impl->errorText());
    }
    sqlite3_set_authorizer(db, &Impl::authorize, m_impl.get());
}

SqlEngine::~SqlEngine() = default;

void SqlEngine::run(const std::string& text, const std::vector<std::string>& parameters, ResultSet& result) {
    sqlite3* db = m_impl->db.get();
    const auto fail = [&](const std::string& what) {
        throw StoreError("the statement \"" + text + "\" on the database file " + m_impl->tables.path() +
                         " " + what);
    };
    Statement statement;
    Inspection inspection;
    {
        InspectionScope scope(*m_impl, inspection);
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &raw, &tail);
        statement.reset(raw);
        if (rc != SQLITE_OK)
            fail("cannot be compiled: " + m_impl->errorText());
        if (!statement)
            fail("holds no statement");
        while (tail && *tail && std::strchr(" \t\r\n;", *tail))
            ++tail;
        if (tail && *tail)
            fail("holds more than one statement");
    }
    if (!sqlite3_stmt_readonly(statement.get()))
        fail("would change the database, which is read only");
    const int placeholders = sqlite3_bind_parameter_count(statement.get());
    if (placeholders != static_cast<int>(parameters.size())) {
        fail("has " + std::to_string(placeholders) + " placeholders, but " +
             std::to_string(parameters.size()) + " values are bound");
    }
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (sqlite3_bind_text(statement.get(), static_cast<int>(i + 1), parameters[i].data(),
                              static_cast<int>(parameters[i].size()), SQLITE_STATIC) != SQLITE_OK)
            fail("cannot take its parameters: " + m_impl->errorText());
    }

    const int columns = sqlite3_column_count(statement.get());
    Deferral deferral = planDeferral(*m_impl, statement.get(), inspection);
    for (;;) {
        ResultSet fresh;
        fresh.names.reserve(static_cast<std::size_t>(columns));
        for (int k = 0; k < columns; ++k) {
            const char* name = sqlite3_column_name(statement.get(), k);
            fresh.names.emplace_back(name ? name : "");
        }
        fresh.deferred = deferral.resultColumns;
        m_impl->tables.resetBudget();
        DeferredColumns deferred(*m_impl, deferral);
        int rc;
        while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
            for (int k = 0; k < columns; ++k) {
                Cell cell;
                if (fresh.deferred[static_cast<std::size_t>(k)]) {
                    cell.kind = Cell::Deferred;
                    cell.integer = sqlite3_column_int64(statement.get(), k);
                    fresh.cells.push_back(cell);
                    continue;
                }
                switch (sqlite3_column_type(statement.get(), k)) {
                case SQLITE_INTEGER:
                    cell.kind = Cell::Integer;
                    cell.integer = sqlite3_column_int64(statement.get(), k);
                    break;
                case SQLITE_NULL:
                    break;
                case SQLITE_BLOB: {
                    const void* bytes = sqlite3_column_blob(statement.get(), k);
                    cell.kind = Cell::Blob;
                    cell.size = static_cast<std::uint32_t>(sqlite3_column_bytes(statement.get(), k));
                    cell.text = fresh.pool.add(std::string_view(static_cast<const char*>(bytes), cell.size));
                    break;
                }
                default: { // text, and reals in SQLite's own decimal form
                    const char* bytes =
                        reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), k));
                    cell.kind = Cell::Text;
                    cell.size = static_cast<std::uint32_t>(sqlite3_column_bytes(statement.get(), k));
                    cell.text = fresh.pool.add(std::string_view(bytes, cell.size));
                    break;
                }
                }
                fresh.cells.push_back(cell);
            }
            ++fresh.rowCount;
        }
        if (rc != SQLITE_DONE)
            fail("failed: " + m_impl->errorText());
        // A sort that the scan did not take over has ordered the row numbers of a deferred column, not its
        // values: run once more reading every value.
        if (!deferral.columns.empty() &&
            sqlite3_stmt_status(statement.get(), SQLITE_STMTSTATUS_SORT, 1) > 0) {
            sqlite3_reset(statement.get());
            deferral = Deferral{};
            deferral.resultColumns.assign(static_cast<std::size_t>(columns), std::nullopt);
            continue;
        }
        result = std::move(fresh);
        return;
    }
}
