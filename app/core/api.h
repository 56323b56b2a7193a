#pragma once

#include "app/core/secure_credentials.h"
#include "service-client/async.h"
#include "service-client/game.h"
#include "service-client/json.h"
#include "service-client/signal.h"
#include "service-client/timing.h"
#include "service-client/transport.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>

namespace keld_client {
class KeldClient;
class KeldAction;
class RecordCredentialVault;
} // namespace keld_client

namespace api {

using keld_client::Json;

// The version of the game, sent in a request header, the realtime query and telemetry.
inline constexpr const char *appVersion = "0.3.0";
// The device-transfer protocol the game speaks, sent with every request.
inline constexpr const char *transferProtocol = "basic-v1";

// A failure the app shows to the player: an upper-case code whose text is the key "error.<code>",
// and the HTTP status of the service reply it came from (0 when the app raised it).
class ApiError : public std::exception
{
public:
    explicit ApiError(QString code, int status = 0);
    // The code of an ApiError; none for any other failure.
    static std::optional<QString> codeOf(const std::exception_ptr &failure);
    const char *what() const noexcept override { return m_what.c_str(); }

    QString code;
    int status = 0;

private:
    std::string m_what;
};

// The HTTP client the service client sends through: it sets the game's two headers on every
// request, replacing any value the request already had, then hands it to the platform client.
class VersionedClient final : public keld_client::KeldHttpClient
{
public:
    explicit VersionedClient(std::unique_ptr<keld_client::KeldHttpClient> inner);

    QNetworkReply *send(const keld_client::KeldHttpRequest &request) override;
    void close() override;

private:
    std::unique_ptr<keld_client::KeldHttpClient> m_inner;
};

namespace transport {
// A plain platform HTTP client.
std::unique_ptr<keld_client::KeldHttpClient> makeClient();
} // namespace transport

// The app's one door to the service client. Screens and the game controller call post() and
// get() with an app path and a JSON object; each path runs a fixed sequence of service-client
// steps, and every service failure reaches the caller as an ApiError with an app code.
//
// Owned through std::shared_ptr (create()); every running call holds a strong reference, so
// close() never frees what a suspended step resumes into. Everything runs on the UI thread and
// calls may interleave: telemetry, the lists and the linking session call it beside the
// controller's one user action.
class VornApi final : public std::enable_shared_from_this<VornApi>
{
    struct Private
    {
    };

public:
    // origin: the service origin; the API lives under "/api/keld/v1/" there. connector: the
    // realtime connector under the app's socket factory (the platform socket when empty).
    static std::shared_ptr<VornApi>
    create(QUrl origin, std::unique_ptr<keld_client::KeldHttpClient> http, QString platform,
           std::shared_ptr<SecureCredentials> credentials, keld_client::KeldTiming timing = {},
           keld_client::KeldConnector connector = {});
    VornApi(Private, QUrl origin, std::unique_ptr<keld_client::KeldHttpClient> http,
            QString platform, std::shared_ptr<SecureCredentials> credentials,
            keld_client::KeldTiming timing, keld_client::KeldConnector connector);
    ~VornApi();
    VornApi(const VornApi &) = delete;
    VornApi &operator=(const VornApi &) = delete;

    // The app endpoints. Any other path raises ApiError "INVALID_OPERATION". The body and the
    // query are JSON objects (anything else reads as empty).
    QCoro::Task<Json> post(QString path, Json body = Json::object());
    QCoro::Task<Json> get(QString path, Json query = Json::object());

    // Signs in (a new guest when newGuest and the identity is gone), recovers unfinished work
    // and the account's room, and readies the room when one is selected. Returns
    // {"account_id": id or null, "analytics_enabled": bool}.
    QCoro::Task<Json> connect(bool newGuest = false);
    // Takes the room's realtime channel back from another device.
    QCoro::Task<> reclaimDuel();
    // Resumes the room after the app came back to the foreground.
    QCoro::Task<> resumeRoom();

    // The latest match state with "server_time" (UTC ISO-8601), or none without an account or
    // a snapshot.
    std::optional<Json> current() const;
    std::optional<QString> accountId() const;
    bool connectionReplaced() const;
    // The card of the unconfirmed choice for the current round, when it still stands.
    std::optional<QString> pendingChoiceCardId() const;

    // The app code of any failure (see api.cpp for the table).
    static QString errorCode(const std::exception_ptr &error);

    // Final: disposes the room model, which closes the service client. Later account actions
    // and telemetry end "CANCELLED".
    void close();
    bool isClosed() const noexcept { return m_closed; }

    const QUrl &origin() const noexcept { return m_origin; }
    const QString &platform() const noexcept { return m_platform; }
    const std::shared_ptr<SecureCredentials> &credentials() const noexcept { return m_credentials; }
    const std::shared_ptr<keld_client::KeldClient> &keld() const noexcept { return m_keld; }
    const std::shared_ptr<keld_client::RecordCredentialVault> &vault() const noexcept
    {
        return m_vault;
    }
    // The realtime connector handed to the room model: adds "app_version" to the query.
    const keld_client::KeldConnector &socketFactory() const noexcept { return m_socketFactory; }
    // The room lifecycle model, made on first use; its game() is the room controller.
    keld_client::KeldGameModel &model() const;
    const std::optional<QString> &ticketId() const noexcept { return m_ticketId; }
    // Holds a quick-match ticket kept from an earlier run, so the next "lobby/quick" polls it.
    void setTicketId(std::optional<QString> ticket) { m_ticketId = std::move(ticket); }
    int accountActions() const noexcept { return m_accountActions; }

private:
    class ActionCount;

    template<typename T>
    QCoro::Task<T> mapped(QCoro::Task<T> body);
    QCoro::Task<Json> dispatchPost(QString path, Json body);
    QCoro::Task<Json> dispatchGet(QString path, Json query);
    QCoro::Task<Json> doConnect(bool newGuest);

    // Building blocks of the endpoints.
    QCoro::Task<> deckAction(Json body);
    QCoro::Task<> freeRoom();
    QCoro::Task<Json> createRoom(QString mode);
    QCoro::Task<Json> joinRoom(Json body, bool byCode);
    QCoro::Task<Json> quickMatch(Json body);
    QCoro::Task<Json> cancelQuickMatch();
    QCoro::Task<Json> choose(Json body);
    QCoro::Task<Json> accountAction(QString name, Json payload);
    QCoro::Task<Json> telemetry(Json body);
    QCoro::Task<Json> telemetryFlight(Json body, quint64 generation,
                                      keld_client::SharedTask<Json> flight);
    QCoro::Task<Json> setAnalytics(Json body);
    QCoro::Task<Json> catalog();
    QCoro::Task<Json> profile();
    QCoro::Task<Json> matchState();
    QCoro::Task<Json> lobbyList();
    QCoro::Task<Json> ratings(Json query);

    void checkGuard(quint64 generation) const;
    void onAccountChanged();
    // The held choice after the keep rule against the latest snapshot (none when dropped).
    const std::optional<keld_client::KeldCommand> &keptCommand();
    bool keeps(const keld_client::KeldCommand &command) const;
    std::optional<QString> selectedRoomId() const;
    // The current state, or a format error: the join, quick and choice paths need one.
    Json requireCurrent() const;

    QUrl m_origin;
    std::shared_ptr<SecureCredentials> m_credentials;
    QString m_platform;
    std::shared_ptr<keld_client::KeldClient> m_keld;
    std::shared_ptr<keld_client::RecordCredentialVault> m_vault;
    keld_client::KeldConnector m_socketFactory;
    mutable std::unique_ptr<keld_client::KeldGameModel> m_model;
    bool m_closed = false;
    quint64 m_identityGeneration = 0;
    keld_client::KeldSignal::Subscription m_identitySubscription;
    std::optional<keld_client::KeldCommand> m_pendingCommand;
    std::optional<keld_client::SharedTask<Json>> m_observeFlight;
    int m_accountActions = 0;
    std::optional<QString> m_ticketId;
};

} // namespace api
