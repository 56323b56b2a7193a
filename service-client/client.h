#pragma once

#include "service-client/account.h"
#include "service-client/async.h"
#include "service-client/credential.h"
#include "service-client/errors.h"
#include "service-client/journal.h"
#include "service-client/json.h"
#include "service-client/signal.h"
#include "service-client/timing.h"
#include "service-client/transport.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace keld_client {

class RecordCredentialVault;

// Query parameters of a request, in the order they are written.
using QueryItems = QList<std::pair<QString, QString>>;

// What a request carries besides its method and path.
struct RequestOptions
{
    std::optional<Json> body; // sent as compact JSON; POSTs send an object, {} included
    std::optional<QueryItems> query;
    std::optional<CancelToken> cancel;            // cancelling fails the exchange
    std::optional<KeldCredential> authentication; // used instead of the held credential
};

// The one running task of a kind of work, or none. A task leaves the slot only while it still
// holds it: an identity advance may have emptied the slot or given it to newer work meanwhile.
template<typename T>
class SingleFlight final
{
public:
    bool busy() const noexcept { return m_task.has_value(); }
    const std::optional<SharedTask<T>> &running() const noexcept { return m_task; }
    void hold(SharedTask<T> task) { m_task = std::move(task); }
    void release(const SharedTask<T> &task) noexcept
    {
        if (m_task && *m_task == task) {
            m_task.reset();
        }
    }
    void clear() noexcept { m_task.reset(); }

private:
    std::optional<SharedTask<T>> m_task;
};

// The one entry point of the service client: base address, transport, the account the device is
// signed in as, the account status, the identity generation and the two change signals; it
// offers every other module the versioned request with its reply envelope, and the plain
// endpoint calls.
//
// Owned through std::shared_ptr (create()); every coroutine of the client holds a strong
// reference while it runs, so close() never frees what a suspended step resumes into. close() is
// final: the status stays closed, requests fail "closed", the signals deliver nothing more.
//
// The identity generation orders everything: each asynchronous step captures it before waiting
// and checks it afterwards (guard()); a moved generation means the device now speaks for another
// identity (or none), and the step ends "cancelled". Signals deliver synchronously, always after
// the state they announce is set.
class KeldClient final : public std::enable_shared_from_this<KeldClient>
{
    struct Private
    {
    };

public:
    // Raises ArgumentError "Keld requires HTTPS outside loopback tests" for a scheme other than
    // https (http only with the host 127.0.0.1 or localhost), and "invalid base URL" for a base
    // with a query, a fragment, user info or no host.
    static std::shared_ptr<KeldClient>
    create(QUrl baseUri, std::unique_ptr<KeldHttpClient> httpClient, KeldTiming timing = {});
    KeldClient(Private, QUrl baseUri, std::unique_ptr<KeldHttpClient> httpClient,
               KeldTiming timing);
    ~KeldClient();
    KeldClient(const KeldClient &) = delete;
    KeldClient &operator=(const KeldClient &) = delete;

    const QUrl &baseUri() const noexcept { return m_baseUri; }
    const KeldTiming &timing() const noexcept { return m_timing; }
    KeldHttpTransport &transport() noexcept { return *m_transport; }

    // --- requests -------------------------------------------------------------------------

    // The versioned request with the identity guards: "identity_changing" while an identity
    // transition runs, "identity_pending" while the identity is pending or the account deleted;
    // otherwise rawRequest. Returns the reply's "data" (none when absent).
    QCoro::Task<std::optional<Json>> request(QString method, QString path,
                                             RequestOptions options = {});
    // The request core without the identity guards, for the identity, transfer and deletion
    // steps that must talk to the service while an identity change runs.
    QCoro::Task<std::optional<Json>> rawRequest(QString method, QString path,
                                                RequestOptions options = {});
    // The full address of an API path (relative to the configured prefix). Raises ArgumentError
    // "Keld API paths must remain relative to their configured prefix" for a path with a scheme,
    // an authority, a leading "/", a query, a fragment or a "." / ".." segment.
    QUrl apiUri(const QString &path, const std::optional<QueryItems> &query = {}) const;

    // --- identity -------------------------------------------------------------------------

    // Raises KeldException "cancelled" when the client is closed or the identity generation is
    // no longer generation.
    void guard(quint64 generation) const;
    // The identity advance: raises the generation and the account revision, drops the account
    // and every running identity-scoped task, sets the status (closed once closed, else idle) and
    // fires the identity signal, then the account signal.
    void advanceIdentity();

    // The storage guard: runs one journal or vault operation between identity guards. A
    // KeldException passes unchanged; any other failure of the operation becomes KeldException
    // "storage_error" (after the guard, so a moved generation still reads "cancelled"). The
    // operation captures what it needs by value; it is kept alive until it ends.
    template<typename T>
    QCoro::Task<T> stored(std::function<QCoro::Task<T>()> operation, quint64 generation);

    // --- account --------------------------------------------------------------------------

    // Reads the account until no write landed during the read, publishes it and returns it.
    // Concurrent calls share one refresh. "closed", "identity_changing", "identity_pending";
    // "cancelled" when the identity moved meanwhile.
    QCoro::Task<KeldAccount> refreshAccount();
    // Its steps, also used by the identity bootstrap.
    QCoro::Task<KeldAccount> readAccount(quint64 generation);
    void publishAccount(const KeldAccount &account, quint64 generation);

    // Sets the analytics preference; ends when the refreshed account shows it. Fails
    // "preference_busy" while another change runs, "preference_unconfirmed" when the service
    // accepted it but the account shows the other value.
    QCoro::Task<> analyticsEnabled(bool enabled);

    // --- endpoints (reply data, unread unless stated) -------------------------------------

    QCoro::Task<std::optional<Json>> createRoom(QString mode);
    // The code is normalised first (FormatError "invalid_code").
    QCoro::Task<std::optional<Json>> joinCode(QString code);
    QCoro::Task<std::optional<Json>> joinPublic(QString sessionId);
    QCoro::Task<std::optional<Json>> match(QString ticketId);
    QCoro::Task<std::optional<Json>> cancelMatch(QString ticketId);
    QCoro::Task<std::optional<Json>> ratings(QString metric);
    QCoro::Task<std::optional<Json>> lobbies();
    // Posts a session command (its JSON object, keys in order) to the room.
    QCoro::Task<std::optional<Json>> command(QString sessionId, Json command);

    void close();

    // --- state ----------------------------------------------------------------------------

    bool isClosed() const noexcept { return m_closed; }
    quint64 identityGeneration() const noexcept { return m_identityGeneration; }
    quint64 accountRevision() const noexcept { return m_accountRevision; }
    // Called after every account-changing write, so a refresh on the wire reads once more.
    void bumpAccountRevision() noexcept { ++m_accountRevision; }
    const std::optional<KeldAccount> &account() const noexcept { return m_account; }
    KeldAccountStatus status() const noexcept { return m_status; }
    // Sets the status; the caller notifies the account signal (a transition announces its
    // outcome when it ends).
    void setStatus(KeldAccountStatus status) noexcept { m_status = status; }

    KeldSignal &identitySignal() noexcept { return m_identitySignal; }
    KeldSignal &accountSignal() noexcept { return m_accountSignal; }
    // Terminal operation records (compact objects) as they are learnt; nothing in the game
    // listens, it exists for diagnostics.
    KeldStream<Json> &operations() noexcept { return m_operations; }

    // The journal in force: the memory journal until the identity bootstrap attaches the vault.
    std::shared_ptr<KeldJournal> journal() const { return m_journal; }
    const std::shared_ptr<MemoryKeldJournal> &memoryJournal() const noexcept
    {
        return m_memoryJournal;
    }
    void setJournal(std::shared_ptr<KeldJournal> journal);
    const std::shared_ptr<RecordCredentialVault> &vault() const noexcept { return m_vault; }
    void setVault(std::shared_ptr<RecordCredentialVault> vault) { m_vault = std::move(vault); }

    const std::optional<KeldCredential> &credential() const noexcept { return m_credential; }
    void setCredential(std::optional<KeldCredential> credential)
    {
        m_credential = std::move(credential);
    }
    const std::optional<KeldCredential> &candidate() const noexcept { return m_candidate; }
    void setCandidate(std::optional<KeldCredential> candidate)
    {
        m_candidate = std::move(candidate);
    }

    // --- identity transitions -----------------------------------------------------------
    // The identity module's lock and state; the request guards and the realtime channel read it.

    // The identity lock is held: a transition, or the checks before it, runs.
    bool identityLocked() const noexcept { return m_identity.locked; }
    // An identity transition has begun and not ended.
    bool identityChanging() const noexcept { return m_identity.changing; }
    // The identity is not settled: set when a transition begins or a reply names another
    // account, cleared when an account is published, the account turns out deleted or the
    // service refuses the credential.
    bool identityPending() const noexcept { return m_identity.pending; }
    // A device transfer is being prepared.
    bool transferPreparing() const noexcept { return m_identity.transferPreparing; }
    // What a guarded request made now is refused with: "identity_changing" during a transition,
    // "identity_pending" while the identity is pending or the account deleted; empty otherwise.
    QString identityRefusal() const;

    // Takes the identity lock; raises "identity_changing" when it is held.
    void lockIdentity();
    // Begins a transition under the lock: the identity is changing and pending, advances
    // (advanceIdentity()), the status reads loading and the account signal fires. Returns the
    // new generation.
    quint64 beginIdentityTransition();
    // Ends the transition, if one began, and releases the lock. The caller announces the outcome.
    void endIdentityTransition() noexcept;
    // The identity is settled without an account being published.
    void settleIdentity() noexcept { m_identity.pending = false; }
    // The account is deleted: the identity is settled and the status reads deleted. The caller
    // announces it.
    void markDeleted() noexcept;
    // Marks a transfer as being prepared; raises "identity_changing" while another one is, the
    // identity lock is held or the identity is pending.
    void beginTransferPreparation();
    void endTransferPreparation() noexcept { m_identity.transferPreparing = false; }

    // --- single-flight slots ----------------------------------------------------------------
    // The account actions (one action or retry at a time) and the operations recovery (callers
    // join the running one). Their owners keep their running task here; every identity advance
    // empties them (the dropped tasks end "cancelled" at their next guard).
    SingleFlight<void> &actionSlot() noexcept { return m_actionInFlight; }
    SingleFlight<void> &recoverySlot() noexcept { return m_operationsRecovery; }

    std::optional<SharedTask<KeldAccount>> runningRefresh() const
    {
        return m_accountRefresh.running();
    }
    bool preferenceChanging() const noexcept { return m_preferenceInFlight.busy(); }

private:
    // A POST of a JSON body to an API path, for the plain endpoint calls.
    QCoro::Task<std::optional<Json>> postJson(QString path, Json body);

    QCoro::Task<KeldAccount> doRefresh(quint64 generation, SharedTask<KeldAccount> refresh);
    QCoro::Task<> doAnalyticsEnabled(bool enabled, quint64 generation, SharedTask<void> task);
    QCoro::Task<> changeAnalytics(bool enabled, quint64 generation);
    [[noreturn]] void failCancelled() const;

    QUrl m_baseUri;
    QString m_prefix; // the API prefix path, ending in "/"
    KeldTiming m_timing;
    std::unique_ptr<KeldHttpTransport> m_transport;
    std::shared_ptr<MemoryKeldJournal> m_memoryJournal;
    std::shared_ptr<KeldJournal> m_journal;
    std::shared_ptr<RecordCredentialVault> m_vault;
    std::optional<KeldCredential> m_credential;
    std::optional<KeldCredential> m_candidate;
    quint64 m_identityGeneration = 0;
    KeldSignal m_identitySignal;
    KeldSignal m_accountSignal;
    std::optional<KeldAccount> m_account;
    KeldAccountStatus m_status = KeldAccountStatus::Idle;
    SingleFlight<KeldAccount> m_accountRefresh;
    quint64 m_accountRevision = 0;
    KeldStream<Json> m_operations;
    SingleFlight<void> m_preferenceInFlight;
    SingleFlight<void> m_actionInFlight;
    SingleFlight<void> m_operationsRecovery;
    struct IdentityState
    {
        bool locked = false;
        bool changing = false;
        bool pending = false;
        bool transferPreparing = false;
    };
    IdentityState m_identity;
    bool m_closed = false;
};

// Lower-case hexadecimal text of byteCount secure random bytes (32 digits by default).
QString randomId(int byteCount = 16);

// The six-symbol invitation or pairing code in text typed by a person: at most 30 ASCII
// characters; upper-cased; spaces and '-' removed (other white space stays and fails); the rest
// must be six symbols of "ACDEFHJKMNPRTUVWXY34679". Raises FormatError "invalid_code".
QString normalizeCode(const QString &text);

// The API path of a room, its id percent-encoded as one path segment, plus suffix
// ("/ready", "/commands", ...).
QString roomPath(const QString &sessionId, const QString &suffix = {});

template<typename T>
QCoro::Task<T> KeldClient::stored(std::function<QCoro::Task<T>()> operation, quint64 generation)
{
    const auto self = shared_from_this();
    guard(generation);
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await operation();
            guard(generation);
            co_return;
        } else {
            auto result = co_await operation();
            guard(generation);
            co_return result;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    guard(generation);
    if (keldException(failure)) {
        std::rethrow_exception(failure);
    }
    throw KeldException(QStringLiteral("storage_error"));
}

} // namespace keld_client
