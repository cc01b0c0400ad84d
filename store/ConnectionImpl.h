#pragma once

#include "Connection.h"
#include "SqlEngine.h"
#include "Tables.h"

#include <memory>
#include <set>
#include <string>

// What Connection and Query share (Connection.cpp, Query.cpp).
struct Connection::Impl {
    std::string connectionString;
    std::unique_ptr<Tables> tables; // set while connected
    std::unique_ptr<SqlEngine> engine;
    std::set<Query*> queries;

    bool connected() const { return tables != nullptr; }
};

// Called by Connection: closes the query, or cuts it loose from a connection that is going away.
void closeQuery(Query& query);
void detachQuery(Query& query);
