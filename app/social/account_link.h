#pragma once

#include "service-client/json.h"
#include "service-client/signal.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class GameController;
class QTimer;

namespace keld_client {
class KeldClient;
} // namespace keld_client

namespace account_panel {

// A pairing code as typed or pasted: letters, digits, blanks and dashes only; blanks and dashes
// are dropped and letters upper-cased, and the result must be six symbols of the code alphabet
// ("ACDEFHJKMNPRTUVWXY34679", which leaves out the look-alikes B, 8, O, 0, I, 1, ...). None for
// anything else.
std::optional<QString> normalizeLinkCode(const QString &text);

// The state behind the account panel: pairing codes shown on the device that holds the account,
// codes entered on another device (approval or basic mode), waiting requests, linked devices and
// their revocation, the switch back to the previous account, deletion and a new guest. The one
// part of the app that calls the service client itself (through the facade's keld() and vault()).
//
// Every operation runs through one wrapper: one at a time (a second one, or any while a duel
// queue, an own room or an unfinished match blocks account changes, is dropped, not queued), its
// failure kept in error() as an app code, its outcome in notice() as a text key. The panel
// listens to changed(). A poll refreshes every few seconds while the session lives; the panel
// makes the session when it is shown and disposes it when it goes.
//
// Owned through std::shared_ptr (create()); every running operation holds a strong reference, so
// dispose() never frees what a suspended step resumes into: work still running finishes, but
// nothing is notified any more and no reconnect follows a switch.
class AccountLinkSession final : public QObject,
                                 public std::enable_shared_from_this<AccountLinkSession>
{
    Q_OBJECT

    struct Private
    {
    };

public:
    using Json = keld_client::Json;

    static constexpr std::chrono::milliseconds defaultPollInterval{3000};

    static std::shared_ptr<AccountLinkSession>
    create(std::shared_ptr<GameController> controller,
           std::chrono::milliseconds pollInterval = defaultPollInterval);
    AccountLinkSession(Private, std::shared_ptr<GameController> controller,
                       std::chrono::milliseconds pollInterval);
    ~AccountLinkSession() override;
    AccountLinkSession(const AccountLinkSession &) = delete;
    AccountLinkSession &operator=(const AccountLinkSession &) = delete;

    // Reads the stored transfer request, refreshes once, then starts the poll.
    QCoro::Task<> initialize();
    QCoro::Task<> refresh();
    // The device that holds the account.
    QCoro::Task<> createCode();
    QCoro::Task<> cancelCode();
    QCoro::Task<> approve(QString requestId);
    QCoro::Task<> revoke(QString bindingId);
    // The device that is to receive the account.
    QCoro::Task<> requestLink(QString typed);
    QCoro::Task<> retryRequest();
    QCoro::Task<> cancelRequest();
    QCoro::Task<> checkStatus();
    // The account itself.
    QCoro::Task<> switchBack();
    QCoro::Task<> reconnectIdentity();
    QCoro::Task<> deleteAccount();
    QCoro::Task<> newGuest();
    void dispose();

    // Linked devices: the service's binding entries that are not revoked, with "binding_id".
    const Json &devices() const noexcept { return m_devices; }
    // Devices waiting for approval, with "request_id"; always empty in basic mode.
    const Json &requests() const noexcept { return m_requests; }
    bool busy() const noexcept { return m_busy; }
    bool transferPending() const noexcept { return m_transferPending; }
    bool hasPrevious() const noexcept { return m_hasPrevious; }
    bool deleted() const noexcept { return m_deleted; }
    bool revokedCurrent() const noexcept { return m_revokedCurrent; }
    bool disposed() const noexcept { return m_disposed; }
    const std::optional<QString> &error() const noexcept { return m_error; }
    const std::optional<QString> &notice() const noexcept { return m_notice; }
    const std::optional<QString> &code() const noexcept { return m_code; }
    const std::optional<QString> &phrase() const noexcept { return m_phrase; }
    const std::optional<QDateTime> &codeExpiresAt() const noexcept { return m_codeExpiresAt; }
    const std::optional<QString> &codeId() const noexcept { return m_codeId; }
    const std::optional<QString> &requestedCode() const noexcept { return m_requestedCode; }
    const std::optional<bool> &basicMode() const noexcept { return m_basicMode; }
    bool basicAwaiting() const noexcept { return m_basicAwaiting; }
    bool polling() const noexcept { return m_pollTimer != nullptr; }

    // A duel queue, an own room or an unfinished match: account changes wait.
    bool blocked() const;
    // Basic mode as the service said last, else as the catalogue says.
    bool basic() const;
    // The device's sign-in waits for an identity change to be settled.
    bool identityPending() const;
    bool basicPending() const;
    // The candidate's request waits (basic: the transfer awaits confirmation).
    bool pending() const;

Q_SIGNALS:
    void changed();

private:
    using Body = std::function<QCoro::Task<>()>;

    // Runs body as the one operation; dropped while busy, disposed or blocked.
    QCoro::Task<> action(Body body);
    void notify();
    void onAccountSignal();
    void startPoll();
    const std::shared_ptr<keld_client::KeldClient> &keld() const;

    QCoro::Task<> refreshBody();
    QCoro::Task<> statusBody();
    QCoro::Task<> createCodeBody();
    QCoro::Task<> cancelCodeBody();
    QCoro::Task<> approveBody(QString requestId);
    QCoro::Task<> revokeBody(QString bindingId);
    QCoro::Task<> requestLinkBody(QString typed);
    QCoro::Task<> retryRequestBody();
    QCoro::Task<> sendRequest();
    QCoro::Task<> cancelRequestBody();
    QCoro::Task<> checkStatusBody();
    QCoro::Task<> finishBasic(std::function<QCoro::Task<>()> transfer);
    QCoro::Task<> switchBackBody();
    QCoro::Task<> reconnectBody();
    QCoro::Task<> deleteAccountBody();
    QCoro::Task<> newGuestBody();
    // Switches to the linked candidate's account.
    QCoro::Task<> activateLinked();
    // The controller's reconnect once its running action has ended (skipped once disposed).
    QCoro::Task<> reconnectController();
    // Reads the status after a refusal of the request: linked, gone or still waiting.
    QCoro::Task<> afterRefusal(std::exception_ptr refusal);
    void clearConfirmedPending();
    void forgetCode();

    std::shared_ptr<GameController> m_controller;
    std::chrono::milliseconds m_pollInterval;
    Json m_devices = Json::array();
    Json m_requests = Json::array();
    bool m_busy = false;
    bool m_transferPending = false;
    bool m_hasPrevious = false;
    bool m_deleted = false;
    bool m_revokedCurrent = false;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    std::optional<QString> m_code;
    std::optional<QString> m_phrase;
    std::optional<QDateTime> m_codeExpiresAt;
    std::optional<QString> m_codeId;
    std::optional<QString> m_requestedCode;
    std::unique_ptr<QTimer> m_pollTimer;
    quint64 m_generation = 0;
    keld_client::KeldSignal::Subscription m_identity;
    bool m_disposed = false;
    std::optional<bool> m_basicMode;
    bool m_basicAwaiting = false;
};

} // namespace account_panel
