#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace keld {

// The service's SQLite store. Opening runs the schema migrations in order, each in its own
// transaction, and records the schema version in PRAGMA user_version. A module that needs new
// tables appends a migration to the list in database.cpp; existing migrations never change.
class Database final
{
public:
    explicit Database(const std::string &path);
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    SQLite::Database &handle() { return m_database; }

    // A cached prepared statement, reset and with its bindings cleared. Callers must not keep two
    // uses of the same SQL text alive at once.
    SQLite::Statement &statement(const std::string &sql);

    int schemaVersion();

    // Called with the table and rowid of every row an INSERT, UPDATE or DELETE changes, as it
    // changes (a rollback later does not call again), so memory caches of rows can drop theirs.
    using ChangeHook = std::function<void(std::string_view table, std::int64_t rowId)>;
    void setChangeHook(ChangeHook hook);

private:
    void migrate();

    SQLite::Database m_database;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> m_statements;
    ChangeHook m_changeHook;
};

} // namespace keld
