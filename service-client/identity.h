#pragma once

#include "service-client/account.h"
#include "service-client/json.h"
#include "service-client/timing.h"

#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace keld_client {

class KeldClient;
class KeldCredential;
class RecordCredentialVault;

// The retry policy of the start-up reads. Holds one guard supplied by whoever starts the client
// (it raises KeldException "cancelled" once the start it belongs to is stale); every attempt and
// every wait is bracketed by it. A value, copied into the bootstrap.
class KeldInitialRecovery final
{
public:
    using Guard = std::function<void()>;
    using AccountRead = std::function<QCoro::Task<KeldAccount>()>;

    explicit KeldInitialRecovery(Guard guard = {}, KeldTiming timing = {});

    void guard() const;
    const KeldTiming &timing() const noexcept { return m_timing; }
    void setTiming(KeldTiming timing) { m_timing = timing; }

    // Runs the read; a transient failure is retried after startupRetryDelay(attempt) while fewer
    // than startupRetryCount retries were made, so at most four reads by default.
    QCoro::Task<KeldAccount> read(AccountRead read) const;
    // As read, but a KeldException 401 "unauthorized" is retried as well: the account is still
    // being set up by a request whose reply was lost.
    QCoro::Task<KeldAccount> readPending(AccountRead read) const;

    // A network failure, a platform time-out, "timeout", or a status of 408, 429 or 500+.
    static bool transient(const std::exception_ptr &failure) noexcept;

private:
    static QCoro::Task<KeldAccount> doRead(KeldInitialRecovery recovery, AccountRead read,
                                           bool retryUnauthorized);

    Guard m_guard;
    KeldTiming m_timing;
};

// The identity operations of a client: which credential the device signs in with and which
// account it holds. Start-up sign-in, switching to the previous or a transferred account, the
// basic transfer and the account deletion all run as identity transitions under one lock
// (KeldClient::lockIdentity()), journal their work before the first irreversible request, and are
// resumed at the next start when the program stopped half-way.
//
// Each call takes the client by shared pointer and holds it while it runs; the vault is owned by
// the app and lent to the client (it becomes the client's journal).
class KeldIdentity final
{
public:
    KeldIdentity() = delete;

    enum class Guest {
        Keep, // a deleted identity stays deleted
        New,  // a deleted identity or a rejected credential leads to a new guest account
    };
    enum class TransferAttempt {
        Continue, // keep a candidate the service has not ended
        New,      // always mint a fresh candidate
    };

    using Body = std::function<QCoro::Task<Json>(quint64 generation)>;
    using BeforeTransition = std::function<QCoro::Task<>(quint64 generation)>;

    // Runs body as one identity transition: "closed" on a closed client, "identity_changing"
    // while another runs. beforeTransition, when given, runs against the old identity first and
    // may refuse without changing anything. On failure the account status tells why.
    static QCoro::Task<Json> withIdentity(std::shared_ptr<KeldClient> client, Body body,
                                          BeforeTransition beforeTransition = {});

    // The start-up sign-in. Returns the bootstrap reply (it carries "account_id"), or
    // {"account_id"} after a resumed selection or a confirmed lost reply, or {"status":
    // "deleted"} when the account was deleted and no new guest is wanted.
    static QCoro::Task<Json> bootstrapNative(std::shared_ptr<KeldClient> client,
                                             std::shared_ptr<RecordCredentialVault> vault,
                                             Guest guest, KeldInitialRecovery recovery);

    // Switches to the account of the "previous" slot.
    static QCoro::Task<> switchPrevious(std::shared_ptr<KeldClient> client,
                                        std::shared_ptr<RecordCredentialVault> vault);
    // Switches to the linked transfer candidate; returns {"account_id"}.
    static QCoro::Task<Json> activateTransfer(std::shared_ptr<KeldClient> client,
                                              std::shared_ptr<RecordCredentialVault> vault);
    // Whether the "previous" slot names another binding than the one in use.
    static QCoro::Task<bool> hasPreviousAccount(std::shared_ptr<KeldClient> client);

    // Makes sure the vault holds a transfer candidate the service has not ended.
    static QCoro::Task<> prepareTransfer(std::shared_ptr<KeldClient> client,
                                         std::shared_ptr<RecordCredentialVault> vault,
                                         TransferAttempt attempt = TransferAttempt::Continue);
    // Redeems a basic-mode code and switches to its account; returns the pair status object.
    static QCoro::Task<Json> redeemBasicTransfer(std::shared_ptr<KeldClient> client, QString code);
    // Finishes a journalled basic transfer; returns the pair status object.
    static QCoro::Task<Json> recoverBasicTransfer(std::shared_ptr<KeldClient> client);

    // Deletes the held account; afterwards the status is deleted.
    static QCoro::Task<> deleteAccount(std::shared_ptr<KeldClient> client);

    // Steps the operations above share; they run inside a transition of the given generation.

    // Completes the journalled selection, if any; the caller publishes the account.
    static QCoro::Task<std::optional<KeldAccount>>
    resumeSelection(std::shared_ptr<KeldClient> client, quint64 generation);
    // Finishes every journalled deletion, in journal order.
    static QCoro::Task<> resumeDeletions(std::shared_ptr<KeldClient> client, quint64 generation);
    // Removes the "selection" entry when it is still the given one.
    static QCoro::Task<> discardBasicSelection(std::shared_ptr<KeldClient> client, Json selection,
                                               quint64 generation);
    // The basic branch of resumeSelection.
    static QCoro::Task<std::optional<KeldAccount>>
    resumeBasicSelection(std::shared_ptr<KeldClient> client, Json selection, quint64 generation);
    // Finishes one journalled deletion entry.
    static QCoro::Task<> finishDeletion(std::shared_ptr<KeldClient> client, Json entry,
                                        quint64 generation, bool recovering);

private:
    static QCoro::Task<Json> changeSelection(std::shared_ptr<KeldClient> client, QString kind,
                                             std::shared_ptr<RecordCredentialVault> vault);
    static QCoro::Task<Json> selectBasicTransfer(std::shared_ptr<KeldClient> client,
                                                 std::optional<QString> code);
};

} // namespace keld_client
