// SQL on SQLite over the Jet file's tables. This is the only file that includes sqlite3.h.
#include "SqlEngine.h"

#include "StoreError.h"

#include <jet4/Format.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

bool isType(int type, jet4::ColumnType code) {
    return type == static_cast<int>(code);
}

// The declared type of a column of the type libmdb reports.
const char* declaredType(int type) {
    if (jet4::isIntegerType(type))
        return "INTEGER";
    if (isType(type, jet4::ColumnType::Float) || isType(type, jet4::ColumnType::Double))
        return "REAL";
    if (isType(type, jet4::ColumnType::Binary) || isType(type, jet4::ColumnType::Ole))
        return "BLOB";
    return "TEXT";
}

std::string quoted(std::string_view name) {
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
    std::uint64_t deferredColumns =
        0; // columns that xColumn answers with the row number (see SqlEngine::run)
};

struct JetCursor : sqlite3_vtab_cursor {
    const RowNumbers* rows = nullptr; // null: every row in storage order
    RowNumbers filtered;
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

} // namespace

struct SqlEngine::Impl {
    TableStore& store;
    std::vector<JetVtab*> vtabs; // by table number; null until SQL first names the table
    std::vector<std::unique_ptr<TableModule>> modules;
    // Declared after vtabs so that it is closed first: closing disconnects the virtual tables, which clear
    // their slots in vtabs.
    Database db;

    explicit Impl(TableStore& s) : store(s) {}

    static int authorize(void*, int action, const char* table, const char*, const char*, const char*) {
        // Only reading: no writes, no schema changes, no ATTACH (which would create files), no PRAGMA. SQLite
        // itself asks to update sqlite_master's type while it declares an eponymous table's columns; a
        // statement that would really change the schema is not read-only and is refused before it runs.
        switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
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
    const JetTableInfo& info = engine->store.info(table);
    for (std::size_t c = 0; c < info.columns.size(); ++c) {
        if (c > 0)
            schema += ", ";
        schema += quoted(info.columns[c].name) + " " + declaredType(info.columns[c].type);
    }
    schema += ")";
    const int rc = sqlite3_declare_vtab(db, schema.c_str());
    if (rc != SQLITE_OK) {
        // Column names that SQL cannot take (two alike, an empty one) come from a damaged table definition.
        *error = sqlite3_mprintf(
            "the columns of table %s in %s cannot be used in SQL (%s), so the file is damaged",
            info.name.c_str(), engine->store.path().c_str(), sqlite3_errmsg(db));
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
    const JetTableInfo& table = vtab->engine->store.info(vtab->table);
    Plan plan;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (!constraint.usable || constraint.op != SQLITE_INDEX_CONSTRAINT_LIKE || constraint.iColumn < 0)
            continue;
        const JetColumnInfo& column = table.columns[static_cast<std::size_t>(constraint.iColumn)];
        if (!isType(column.type, jet4::ColumnType::Text) || plan.likeColumn >= 0)
            continue;
        plan.likeColumn = constraint.iColumn;
        info->aConstraintUsage[i].argvIndex = 1;
        info->aConstraintUsage[i].omit = 1;
    }
    if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn >= 0) {
        const JetColumnInfo& column = table.columns[static_cast<std::size_t>(info->aOrderBy[0].iColumn)];
        if (jet4::isIntegerType(column.type)) {
            plan.orderColumn = info->aOrderBy[0].iColumn;
            plan.descending = info->aOrderBy[0].desc != 0;
            info->orderByConsumed = 1;
        }
    }
    const double rows = std::max<double>(1, table.storedRowCount);
    info->estimatedRows = static_cast<sqlite3_int64>(plan.likeColumn >= 0 ? rows / 10 + 1 : rows);
    info->estimatedCost = plan.likeColumn >= 0 ? rows / 2 : rows;
    info->idxNum = plan.encode();
    // The long columns that the statement reads: xFilter loads those that are not deferred.
    info->idxStr = sqlite3_mprintf("%llu", static_cast<unsigned long long>(info->colUsed));
    info->needToFreeIdxStr = 1;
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

int xFilter(sqlite3_vtab_cursor* base, int idxNum, const char* idxStr, int argc, sqlite3_value** argv) {
    auto* cursor = static_cast<JetCursor*>(base);
    auto* vtab = static_cast<JetVtab*>(base->pVtab);
    SqlEngine::Impl* engine = vtab->engine;
    const Plan plan = Plan::decode(idxNum);
    try {
        TableData& table = engine->store.scanned(vtab->table);
        cursor->rows = plan.orderColumn >= 0
                           ? &engine->store.order(vtab->table, static_cast<std::size_t>(plan.orderColumn),
                                                  plan.descending)
                           : nullptr;
        cursor->count = table.rowCount();
        cursor->position = 0;
        if (plan.likeColumn >= 0) {
            cursor->filtered.clear();
            const unsigned char* pattern = argc > 0 ? sqlite3_value_text(argv[0]) : nullptr;
            if (pattern != nullptr) {
                // The same limit the built-in LIKE keeps, so that the pushed-down filter fails where it
                // would.
                const int limit = sqlite3_limit(engine->db.get(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
                const int size = sqlite3_value_bytes(argv[0]);
                if (size > limit) {
                    setError(base->pVtab, "LIKE or GLOB pattern too complex");
                    return SQLITE_ERROR;
                }
                const Cells& cells = table.columns[static_cast<std::size_t>(plan.likeColumn)];
                const char* like = reinterpret_cast<const char*>(pattern);
                // LIKE reads its pattern as a C string: a NUL the user typed ends it.
                const std::optional<ContainsMatcher> contains = ContainsMatcher::of(std::string_view(like));
                for (std::size_t i = 0; i < cursor->count; ++i) {
                    const std::uint32_t row =
                        cursor->rows ? (*cursor->rows)[i] : static_cast<std::uint32_t>(i);
                    const Cell& cell = cells[row];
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
        // The long columns that the statement reads and that are not deferred, for the rows it will see.
        const std::uint64_t used = idxStr ? std::strtoull(idxStr, nullptr, 10) : ~std::uint64_t{0};
        for (std::size_t c = 0; c < table.info.columns.size(); ++c) {
            const std::uint64_t bit = columnBit(c);
            if (!table.info.columns[c].isLong || !(used & bit) || (vtab->deferredColumns & bit))
                continue;
            if (cursor->rows == nullptr || cursor->count == table.rowCount()) {
                engine->store.load(vtab->table, c, nullptr);
            } else {
                const std::vector<std::uint32_t> rows(cursor->rows->begin(), cursor->rows->end());
                engine->store.load(vtab->table, c, &rows);
            }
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
    const std::uint32_t row = cursor->row();
    const auto c = static_cast<std::size_t>(column);
    if (vtab->deferredColumns & columnBit(c)) {
        sqlite3_result_int64(context, row);
        return SQLITE_OK;
    }
    try {
        TableData& table = vtab->engine->store.scanned(vtab->table);
        if (table.cell(c, row).kind == Cell::NotLoaded) {
            const std::vector<std::uint32_t> rows{row};
            vtab->engine->store.load(vtab->table, c, &rows);
        }
        const Cell& cell = table.cell(c, row);
        switch (cell.kind) {
        case Cell::Failed:
            sqlite3_result_error(context, cell.text, static_cast<int>(cell.size));
            break;
        case Cell::Integer:
            sqlite3_result_int64(context, cell.integer);
            break;
        case Cell::Real:
            sqlite3_result_double(context, cell.real);
            break;
        case Cell::Text:
            sqlite3_result_text(context, cell.text, static_cast<int>(cell.size), SQLITE_STATIC);
            break;
        case Cell::Blob:
            sqlite3_result_blob(context, cell.text, static_cast<int>(cell.size), SQLITE_STATIC);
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

// One instruction of a compiled statement, as EXPLAIN lists it.
struct Instruction {
    std::string opcode;
    int p1 = 0;
    int p2 = 0;
    int p3 = 0;
    std::string p4;
};

// Which result columns can pass a long column's values through as row numbers. That is safe exactly when the
// value goes from the table straight into the result row and nothing else looks at it: a filter, an order or
// a function on it would see the row number instead. The compiled program is read back with EXPLAIN and
// judged conservatively: a single virtual-table loop made only of the instructions listed here, in which the
// register that a long column is read into is read by nothing but the result row. Anything else, and every
// value is read.
//
// SQLite's documented interfaces cannot decide this. xBestIndex learns from colUsed which columns a statement
// reads, and from aConstraint and aOrderBy only the constraints and orders on bare columns: upper(内容) in
// the result, length(内容) > 3 in a filter or an order on an expression all reach it as the same colUsed bit
// as a plain 内容 in the result. sqlite3_column_origin_name names a result column's source but says nothing
// of other uses of the same column. EXPLAIN's listing is not a stable interface, so the judgement falls back
// to reading every value whenever the listing holds anything unexpected, and tst_SqlEngine checks that the
// window's three statements are deferred and that statements which look at the body are not. Checked with
// SQLite 3.40.1.
struct Deferral {
    std::uint64_t columns = 0;
    std::size_t table = 0;
    std::vector<int> resultColumns; // result column -> table column, or -1
};

std::optional<Deferral> planDeferral(SqlEngine::Impl& engine, const std::string& statement,
                                     int resultColumns) {
    Statement explain;
    {
        sqlite3_stmt* raw = nullptr;
        const std::string text = "EXPLAIN " + statement;
        if (sqlite3_prepare_v2(engine.db.get(), text.c_str(), static_cast<int>(text.size()), &raw, nullptr) !=
            SQLITE_OK) {
            sqlite3_finalize(raw);
            return std::nullopt;
        }
        explain.reset(raw);
    }
    std::vector<Instruction> program;
    while (sqlite3_step(explain.get()) == SQLITE_ROW) {
        Instruction op;
        const unsigned char* opcode = sqlite3_column_text(explain.get(), 1);
        op.opcode = opcode ? reinterpret_cast<const char*>(opcode) : "";
        op.p1 = sqlite3_column_int(explain.get(), 2);
        op.p2 = sqlite3_column_int(explain.get(), 3);
        op.p3 = sqlite3_column_int(explain.get(), 4);
        const unsigned char* p4 = sqlite3_column_text(explain.get(), 5);
        op.p4 = p4 ? reinterpret_cast<const char*>(p4) : "";
        program.push_back(std::move(op));
    }

    static const std::set<std::string_view> allowed = {
        "Init",    "Goto",  "Halt",    "Transaction", "TableLock", "Once",      "Noop",
        "Explain", "VOpen", "VFilter", "VNext",       "VColumn",   "ResultRow", "Integer",
        "Int64",   "Real",  "String8", "String",      "Null",      "Variable",  "Concat",
    };
    const Instruction* open = nullptr;
    const Instruction* result = nullptr;
    for (const Instruction& op : program) {
        if (!allowed.count(op.opcode))
            return std::nullopt;
        if (op.opcode == "VOpen") {
            if (open)
                return std::nullopt;
            open = &op;
        } else if (op.opcode == "ResultRow") {
            if (result)
                return std::nullopt;
            result = &op;
        }
    }
    if (!open || !result || result->p2 != resultColumns)
        return std::nullopt;

    // The virtual table the loop reads: VOpen names it by the address of its sqlite3_vtab.
    const std::string_view prefix = "vtab:";
    if (open->p4.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const auto address =
        static_cast<std::uintptr_t>(std::strtoull(open->p4.c_str() + prefix.size(), nullptr, 16));
    Deferral deferral;
    bool found = false;
    for (std::size_t t = 0; t < engine.vtabs.size(); ++t) {
        if (engine.vtabs[t] &&
            reinterpret_cast<std::uintptr_t>(static_cast<sqlite3_vtab*>(engine.vtabs[t])) == address) {
            deferral.table = t;
            found = true;
        }
    }
    if (!found)
        return std::nullopt;
    const JetTableInfo& table = engine.store.info(deferral.table);

    // Registers that receive a long column, and how often each register is written and read.
    std::vector<std::pair<int, int>> longReads; // register, column
    std::multiset<int> writes;
    std::multiset<int> reads;
    for (std::size_t i = 0; i < program.size(); ++i) {
        const Instruction& op = program[i];
        if (op.opcode == "VColumn") {
            if (op.p1 != open->p1)
                return std::nullopt;
            writes.insert(op.p3);
            if (op.p2 >= 0 && static_cast<std::size_t>(op.p2) < table.columns.size() &&
                table.columns[static_cast<std::size_t>(op.p2)].isLong && op.p2 < 63)
                longReads.emplace_back(op.p3, op.p2);
        } else if (op.opcode == "Integer" || op.opcode == "Int64" || op.opcode == "Real" ||
                   op.opcode == "String8" || op.opcode == "String" || op.opcode == "Variable") {
            writes.insert(op.p2);
        } else if (op.opcode == "Null") {
            for (int r = op.p2; r <= std::max(op.p2, op.p3); ++r)
                writes.insert(r);
        } else if (op.opcode == "Concat") {
            reads.insert(op.p1);
            reads.insert(op.p2);
            writes.insert(op.p3);
        } else if (op.opcode == "VFilter") {
            // Reads its plan number, its argument count and the arguments after them.
            int arguments = 0;
            for (const Instruction& other : program) {
                if (other.opcode == "Integer" && other.p2 == op.p3 + 1)
                    arguments = std::max(arguments, other.p1);
            }
            for (int r = op.p3; r <= op.p3 + 1 + arguments; ++r)
                reads.insert(r);
        }
    }
    if (longReads.empty())
        return std::nullopt;
    deferral.resultColumns.assign(static_cast<std::size_t>(resultColumns), -1);
    for (const auto& [reg, column] : longReads) {
        if (writes.count(reg) != 1 || reads.count(reg) != 0)
            return std::nullopt;
        deferral.columns |= columnBit(static_cast<std::size_t>(column));
        const int k = reg - result->p1;
        if (k >= 0 && k < resultColumns)
            deferral.resultColumns[static_cast<std::size_t>(k)] = column;
    }
    return deferral;
}

// Clears a virtual table's deferred columns when a statement ends, however it ends.
struct DeferredColumnsScope {
    JetVtab* vtab = nullptr;
    ~DeferredColumnsScope() {
        if (vtab)
            vtab->deferredColumns = 0;
    }
};

} // namespace

SqlEngine::SqlEngine(TableStore& store) : m_impl(std::make_unique<Impl>(store)) {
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
    for (std::size_t t = 0; t < store.tableCount(); ++t) {
        const std::string& name = store.info(t).name;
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
            throw StoreError("cannot make table " + name + " of " + store.path() +
                             " available to SQL: " + m_impl->errorText());
    }
    sqlite3_set_authorizer(db, &Impl::authorize, nullptr);
}

SqlEngine::~SqlEngine() = default;

void SqlEngine::run(const std::string& text, const std::vector<std::string>& parameters, ResultSet& result) {
    sqlite3* db = m_impl->db.get();
    const auto fail = [&](const std::string& what) {
        throw StoreError("the statement \"" + text + "\" on the database file " + m_impl->store.path() + " " +
                         what);
    };
    Statement statement;
    {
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
    ResultSet fresh;
    fresh.names.reserve(static_cast<std::size_t>(columns));
    for (int k = 0; k < columns; ++k) {
        const char* name = sqlite3_column_name(statement.get(), k);
        fresh.names.emplace_back(name ? name : "");
    }
    fresh.deferred.assign(static_cast<std::size_t>(columns), std::nullopt);

    DeferredColumnsScope scope;
    if (const std::optional<Deferral> deferral = planDeferral(*m_impl, text, columns)) {
        // A loop over one table gives at most its rows (read now; the loop would read them first anyway).
        fresh.cells.reserve(static_cast<std::size_t>(columns) *
                            m_impl->store.scanned(deferral->table).rowCount());
        scope.vtab = m_impl->vtabs[deferral->table];
        scope.vtab->deferredColumns = deferral->columns;
        for (int k = 0; k < columns; ++k) {
            const int column = deferral->resultColumns[static_cast<std::size_t>(k)];
            if (column >= 0)
                fresh.deferred[static_cast<std::size_t>(k)] =
                    ResultSet::Source{deferral->table, static_cast<std::size_t>(column)};
        }
    }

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
                const char* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), k));
                cell.kind = Cell::Text;
                cell.size = static_cast<std::uint32_t>(sqlite3_column_bytes(statement.get(), k));
                // A column's own text comes straight from the table and stays there while the connection is
                // open, which is longer than any result lives: no copy.
                cell.text =
                    m_impl->store.holds(bytes) ? bytes : fresh.pool.add(std::string_view(bytes, cell.size));
                break;
            }
            }
            fresh.cells.push_back(cell);
        }
        ++fresh.rowCount;
    }
    if (rc != SQLITE_DONE)
        fail("failed: " + m_impl->errorText());
    result = std::move(fresh);
}
