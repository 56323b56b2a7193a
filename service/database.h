#pragma once

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace keld {

// One use of a cached prepared statement, reset when it goes out of scope however the scope
// ends. A statement left holding a row keeps its read snapshot open, and while any snapshot is
// open no checkpoint can finish, so the write-ahead log would grow without limit. Not
// convertible to SQLite::Statement&: a reference bound to a temporary use would be reset at once
// and then left open again. Pass `*use` where a function reads rows.
class StatementUse final
{
public:
    explicit StatementUse(SQLite::Statement &statement) noexcept
        : m_statement(statement)
    {}
    StatementUse(const StatementUse &) = delete;
    StatementUse &operator=(const StatementUse &) = delete;
    ~StatementUse() { m_statement.tryReset(); }

    template<typename... Args>
    void bind(Args &&...args)
    {
        m_statement.bind(std::forward<Args>(args)...);
    }
    bool executeStep() { return m_statement.executeStep(); }
    int exec() { return m_statement.exec(); }
    template<typename Index>
    SQLite::Column getColumn(Index index) const
    {
        return m_statement.getColumn(index);
    }
    void reset() { m_statement.reset(); }

    SQLite::Statement &operator*() noexcept { return m_statement; }

private:
    SQLite::Statement &m_statement;
};

// A database file the service will not use; the message says why, for the operator.
class DatabaseRefused final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The service's SQLite store. Opening refuses (DatabaseRefused) a file it cannot write and a
// file another program made, then runs the schema migrations in order, each in its own
// transaction, and records the schema version in PRAGMA user_version. A module that needs new
// tables appends a migration to the list in database.cpp; existing migrations never change.
//
// A file's write-ahead log is copied back into the database (a checkpoint, which syncs both files
// to disk) by a thread with a connection of its own, so the service thread does not wait on the
// disk. Should that thread fall behind, a commit that finds the log at SQLite's usual limit
// checkpoints at once, as SQLite would by itself, so the log stays as small as before.
class Database final
{
public:
    explicit Database(const std::string &path);
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;
    ~Database();

    SQLite::Database &handle() { return m_database; }

    // A cached prepared statement, reset and with its bindings cleared, for the caller's scope.
    // Callers must not keep two uses of the same SQL text alive at once.
    // Looked up by the text as given, so a literal costs no copy.
    [[nodiscard]] StatementUse statement(std::string_view sql);

    int schemaVersion();

    // Called with the table and rowid of every row an INSERT, UPDATE or DELETE changes, as it
    // changes (a rollback later does not call again), so memory caches of rows can drop theirs.
    using ChangeHook = std::function<void(std::string_view table, std::int64_t rowId)>;
    void setChangeHook(ChangeHook hook);

private:
    class Checkpointer;

    void checkFile(const std::string &path);
    void migrate();
    static int walCommitted(void *self, sqlite3 *connection, const char *name, int frames);

    struct SqlHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view sql) const noexcept
        {
            return std::hash<std::string_view>{}(sql);
        }
    };

    SQLite::Database m_database;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>, SqlHash, std::equal_to<>>
        m_statements;
    ChangeHook m_changeHook;
    // Declared after the connection, so its thread ends before the connection closes.
    std::unique_ptr<Checkpointer> m_checkpointer;
};

// A write transaction whose BEGIN, COMMIT and ROLLBACK are cached statements, so a short
// transaction on a hot path parses no SQL. Rolls back when its scope ends uncommitted.
class Transaction final
{
public:
    explicit Transaction(Database &database);
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    ~Transaction();

    void commit();

private:
    Database &m_database;
    bool m_open = true;
};

} // namespace keld
