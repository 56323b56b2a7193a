#include "service/database.h"

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <array>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>

namespace keld {
namespace {

// Stamped in the file header of every database this service made ("Keld"), so another
// program's SQLite file is never mistaken for ours.
constexpr int keldApplicationId = 0x4b656c64;

// Schema migrations; the index + 1 is the schema version after it ran.
constexpr std::array<std::string_view, 2> schemaMigrations = {
    R"sql(
CREATE TABLE accounts (
    id TEXT PRIMARY KEY,
    progress TEXT NOT NULL,
    analytics_enabled INTEGER NOT NULL,
    analytics_revision TEXT NOT NULL,
    selected_deck TEXT,
    created_at INTEGER NOT NULL,
    deleted_at INTEGER
);
CREATE TABLE bindings (
    id TEXT PRIMARY KEY,
    salt TEXT NOT NULL,
    secret_hash TEXT NOT NULL,
    account_id TEXT,
    status TEXT NOT NULL,
    label TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    last_seen INTEGER NOT NULL
);
CREATE INDEX bindings_by_account ON bindings(account_id);
CREATE TABLE operations (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    account_id TEXT NOT NULL,
    operation_id TEXT NOT NULL,
    source TEXT NOT NULL,
    action TEXT NOT NULL,
    request TEXT,
    session_id TEXT,
    epoch TEXT,
    terminal INTEGER NOT NULL,
    occurred_at INTEGER NOT NULL,
    committed_at INTEGER NOT NULL,
    reply TEXT NOT NULL,
    UNIQUE (account_id, operation_id)
);
CREATE INDEX operations_terminal ON operations(account_id, terminal, seq);
CREATE TABLE pair_codes (
    id TEXT PRIMARY KEY,
    code TEXT NOT NULL,
    account_id TEXT NOT NULL,
    owner_binding TEXT NOT NULL,
    mode TEXT NOT NULL,
    status TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL,
    candidate_id TEXT,
    phrase TEXT
);
CREATE INDEX pair_codes_by_code ON pair_codes(code);
CREATE INDEX pair_codes_by_candidate ON pair_codes(candidate_id);
CREATE TABLE deletions (
    account_id TEXT NOT NULL,
    proof_hash TEXT NOT NULL,
    requested_at INTEGER NOT NULL,
    done_at INTEGER NOT NULL,
    removed_bindings TEXT NOT NULL,
    PRIMARY KEY (account_id, proof_hash)
);
)sql",
    // Finished matches per account: ratings and the players' own history.
    R"sql(
CREATE TABLE match_results (
    room_id TEXT NOT NULL,
    account_id TEXT NOT NULL,
    mode TEXT NOT NULL,
    outcome TEXT NOT NULL,
    reason TEXT NOT NULL,
    chapter INTEGER,
    deck_id TEXT NOT NULL,
    character_id TEXT NOT NULL,
    finished_at INTEGER NOT NULL,
    PRIMARY KEY (room_id, account_id)
);
CREATE INDEX match_results_by_time ON match_results(finished_at);
CREATE INDEX match_results_by_account ON match_results(account_id, finished_at);
)sql",
};

} // namespace

namespace {

// SQLite keeps statistics of its memory use by default, which takes a process-wide mutex on
// every allocation it makes (thousands per saved match). Nothing here reads them, so they are
// turned off once, before the first connection initialises the library. Where SQLite was
// already initialised the call is refused and changes nothing.
void configureLibrary()
{
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)configured;
}

// The data directory may not exist on a first start.
const std::string &withParentDirectory(const std::string &path)
{
    configureLibrary();
    if (path != ":memory:") {
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        if (!parent.empty())
            std::filesystem::create_directories(parent);
    }
    return path;
}

// Log size, in pages, at which the checkpoint thread is asked to copy the log back.
constexpr int backgroundCheckpointPages = 500;
// Log size at which a commit checkpoints on its own thread (SQLite's automatic checkpoint
// limit), should the checkpoint thread fall behind.
constexpr int inlineCheckpointPages = 1000;

} // namespace

// Runs passive checkpoints when asked, on a connection of its own. A passive checkpoint copies
// what it can without waiting for the writer or readers; the writer starts the log over from its
// beginning once a checkpoint has copied all of it. Commits stay durable as before: they are in
// the log file when acknowledged, whoever later copies them.
class Database::Checkpointer final
{
public:
    explicit Checkpointer(const std::string &path)
    {
        if (sqlite3_open_v2(path.c_str(), &m_connection,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(m_connection);
            sqlite3_close(m_connection);
            throw std::runtime_error("checkpoint connection: " + message);
        }
        // A connection learns that the file is in WAL mode when it first reads; until then a
        // checkpoint on it does nothing.
        if (sqlite3_exec(m_connection, "SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                         nullptr)
            != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(m_connection);
            sqlite3_close(m_connection);
            throw std::runtime_error("checkpoint connection: " + message);
        }
        m_thread = std::thread([this] { run(); });
    }
    Checkpointer(const Checkpointer &) = delete;
    Checkpointer &operator=(const Checkpointer &) = delete;
    ~Checkpointer()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
        sqlite3_close(m_connection);
    }

    void request()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_wanted = true;
        }
        m_wake.notify_one();
    }

    // Drops a request not yet taken up and waits for a checkpoint under way to end, so that the
    // caller's own checkpoint is not refused as busy.
    void waitIdle()
    {
        std::unique_lock lock(m_mutex);
        m_wanted = false;
        m_idle.wait(lock, [this] { return !m_running; });
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_wanted || m_stopping; });
            if (m_stopping)
                return;
            m_wanted = false;
            m_running = true;
            lock.unlock();
            // A failure (the disk full, say) leaves the log to the next request or to the
            // commit that finds it at the limit.
            sqlite3_wal_checkpoint_v2(m_connection, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                      nullptr);
            lock.lock();
            m_running = false;
            m_idle.notify_all();
        }
    }

    sqlite3 *m_connection = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    bool m_wanted = false;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread;
};

Database::Database(const std::string &path)
    // One thread owns the connection, so SQLite's per-call mutex is only overhead.
    : m_database(withParentDirectory(path),
                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX)
{
    if (path != ":memory:")
        checkFile(path);
    m_database.exec("PRAGMA foreign_keys = ON");
    if (path != ":memory:") {
        m_database.exec("PRAGMA journal_mode = WAL");
        m_database.exec("PRAGMA synchronous = NORMAL");
    }
    m_database.setBusyTimeout(2000);
    migrate();
    if (path != ":memory:") {
        m_checkpointer = std::make_unique<Checkpointer>(path);
        // Replaces SQLite's automatic checkpoint on this connection.
        sqlite3_wal_hook(m_database.getHandle(), &Database::walCommitted, this);
    }
}

Database::~Database() = default;

int Database::walCommitted(void *self, sqlite3 *connection, const char *, int pages)
{
    auto &checkpointer = *static_cast<Database *>(self)->m_checkpointer;
    if (pages >= inlineCheckpointPages) {
        // The log restarts only once a checkpoint has copied all of it, which the thread cannot
        // while commits keep coming; this one copies the rest with no commit between.
        checkpointer.waitIdle();
        sqlite3_wal_checkpoint_v2(connection, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } else if (pages >= backgroundCheckpointPages)
        checkpointer.request();
    return SQLITE_OK;
}

void Database::setChangeHook(ChangeHook hook)
{
    m_changeHook = std::move(hook);
    sqlite3_update_hook(
        m_database.getHandle(),
        [](void *self, int, const char *, const char *table, sqlite3_int64 rowId) {
            static_cast<Database *>(self)->m_changeHook(table, rowId);
        },
        this);
}

// Refuses, before anything is written, a file this service cannot write (it would start and then
// fail every write) and a file some other program made (it would get our tables, and switching
// it to WAL alone rewrites its header). Ours are new and empty, or carry our application id.
void Database::checkFile(const std::string &path)
{
    if (sqlite3_db_readonly(m_database.getHandle(), "main") == 1)
        throw DatabaseRefused("the database file " + path
                              + " is read-only; keld-service needs to write it");
    // Reading the header also refuses a file that is not SQLite at all ("not a database").
    const int applicationId = m_database.execAndGet("PRAGMA application_id").getInt();
    if (applicationId == keldApplicationId)
        return;
    const int version = schemaVersion();
    const int tables = m_database.execAndGet("SELECT count(*) FROM sqlite_master").getInt();
    if (applicationId == 0 && version == 0 && tables == 0)
        return;
    // Files written before the id was stamped are known by their version and first tables.
    const int ours = m_database
                         .execAndGet("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                     "name IN ('accounts', 'bindings', 'operations', "
                                     "'pair_codes', 'deletions')")
                         .getInt();
    if (applicationId == 0 && version >= 1 && ours == 5)
        return;
    throw DatabaseRefused("the file " + path
                          + " is not a keld-service database; pass another --db path");
}

int Database::schemaVersion()
{
    return m_database.execAndGet("PRAGMA user_version").getInt();
}

void Database::migrate()
{
    int version = schemaVersion();
    if (version > static_cast<int>(schemaMigrations.size()))
        throw DatabaseRefused("the database was written by a newer keld-service");
    if (m_database.execAndGet("PRAGMA application_id").getInt() != keldApplicationId)
        m_database.exec("PRAGMA application_id = " + std::to_string(keldApplicationId));
    for (; version < static_cast<int>(schemaMigrations.size()); ++version) {
        SQLite::Transaction transaction(m_database);
        m_database.exec(std::string(schemaMigrations[version]));
        m_database.exec("PRAGMA user_version = " + std::to_string(version + 1));
        transaction.commit();
    }
}

StatementUse Database::statement(std::string_view sql)
{
    auto found = m_statements.find(sql);
    if (found == m_statements.end()) {
        std::string text(sql);
        auto prepared = std::make_unique<SQLite::Statement>(m_database, text);
        found = m_statements.emplace(std::move(text), std::move(prepared)).first;
    }
    SQLite::Statement &statement = *found->second;
    // Every use ends in a reset; this one only drops what a failed last step left to report.
    statement.tryReset();
    statement.clearBindings();
    return StatementUse(statement);
}

Transaction::Transaction(Database &database)
    : m_database(database)
{
    m_database.statement("BEGIN").exec();
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    try {
        m_database.statement("ROLLBACK").exec();
    } catch (const SQLite::Exception &) {
        // Nothing was left to roll back (a failed COMMIT may already have ended it).
    }
}

void Transaction::commit()
{
    m_database.statement("COMMIT").exec();
    m_open = false;
}

} // namespace keld
