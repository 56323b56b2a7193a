// The settings and analytics of the game controller, and the deck order.

#include "app/core/api.h"
#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/core/json_fields.h"
#include "content/catalogue.h"
#include "service-client/client.h"
#include "platform/preferences.h"

#include <algorithm>

using api::ApiError;
using keld_client::Captured;
using keld_client::captured;
using keld_client::Json;
using keld_client::toStd;

namespace {

// A failed post comes back as a value through captured() instead of being thrown. The facade is
// taken by value, so the coroutine frame holds its own reference until the reply arrives.
QCoro::Task<> sendQuietly(std::shared_ptr<api::VornApi> facade, Json body)
{
    const std::exception_ptr failure =
        (co_await captured(facade->post(QStringLiteral("telemetry"), std::move(body)))).failure;
    if (failure) {
        // Analytics never disturb the game.
        qCDebug(lcApp).noquote() << "telemetry not sent:" << keld_client::describe(failure);
    }
}

} // namespace

// Guards work resumed after an await against a change of account. The id alone is not enough: the
// same account under a newer generation fails too, and an empty accountId() equals no string.
bool GameController::analyticsOwner(const QString &account, quint64 generation) const
{
    return !m_disposed && accountId() == account && identityGeneration() == generation;
}

// The pending value is an optional, so an account with nothing pending matches neither true nor
// false. The test passes only while the flag and the pending mark both still hold value.
bool GameController::analyticsIntent(const QString &account, quint64 generation, bool value) const
{
    return analyticsOwner(account, generation) && analytics() == value
           && m_settings.analyticsPending(account) == value;
}

QCoro::Task<> GameController::setting(QString name, bool value)
{
    const auto self = shared_from_this();
    const auto account = accountId();
    const quint64 generation = identityGeneration();
    const bool isAnalytics = name == QLatin1String("analytics");
    // The pending mark is kept per account, so without one the choice is refused before the flag
    // changes.
    if (isAnalytics && (!m_ready || !account)) {
        co_return;
    }
    if (!m_settings.assignFlag(name, value)) {
        co_return;
    }
    if (isAnalytics) {
        // Marked before the flag is stored and the request sent; pushAnalytics takes the mark away
        // once the server has confirmed the value, so a failed request leaves it in place.
        m_settings.setAnalyticsPending(*account, value);
        if (!analyticsIntent(*account, generation, value)) {
            co_return;
        }
    }
    m_settings.storeFlag(name, value);
    if (isAnalytics) {
        if (!analyticsIntent(*account, generation, value)) {
            co_return;
        }
        m_analyticsPending = true;
    }
    changed();
    if (isAnalytics && m_ready) {
        const QString owner = *account;
        // Account, generation and value are fixed here, so the action still speaks for the account
        // that made the choice, however late it is called. The captured self keeps the controller
        // alive for it.
        Action action = [self, owner, generation, value] {
            return self->pushAnalytics(owner, generation, value);
        };
        co_await run(std::move(action));
    }
}

// Each argument left out is filled from the present state, so a call without arguments sends the
// current flag if it is still pending for the current account.
QCoro::Task<> GameController::pushAnalytics(std::optional<QString> account,
                                            std::optional<quint64> generation,
                                            std::optional<bool> value)
{
    const auto self = shared_from_this();
    const auto owner = account ? account : accountId();
    if (!owner) {
        co_return;
    }
    const quint64 ownGeneration = generation.value_or(identityGeneration());
    const bool wanted = value.value_or(analytics());
    if (!analyticsIntent(*owner, ownGeneration, wanted)) {
        co_return;
    }
    const auto facade = m_api;
    Json body = Json::object();
    body["analytics_enabled"] = wanted;
    const Captured<Json> reply =
        co_await captured(facade->post(QStringLiteral("preferences"), std::move(body)));
    if (reply.failure) {
        if (analyticsOwner(*owner, ownGeneration)) {
            std::rethrow_exception(reply.failure);
        }
        co_return;
    }
    if (!analyticsOwner(*owner, ownGeneration)) {
        co_return;
    }
    if (fields::value(*reply.value, "analytics_enabled") != Json(wanted)) {
        throw ApiError(QStringLiteral("INVALID_RESPONSE"));
    }
    // The flag may have been switched during the await. If true was sent and the player has since
    // chosen false, the pending mark now holds false, differs from wanted and must survive for the
    // next request.
    if (m_settings.analyticsPending(*owner) == wanted && analytics() == wanted) {
        m_settings.clearAnalyticsPending(*owner);
        if (analyticsOwner(*owner, ownGeneration)) {
            m_analyticsPending = m_settings.analyticsPending(*owner).has_value();
        }
    }
}

void GameController::setMusicVolume(double value)
{
    if (m_settings.setMusicVolume(value)) {
        changed();
    }
}

void GameController::setRumbleStrength(double value)
{
    if (m_settings.setRumbleStrength(value)) {
        changed();
    }
}

void GameController::chooseDeck(const QString &deckId)
{
    m_settings.setDeck(deckId);
    changed();
}

void GameController::locale(const QString &tag)
{
    try {
        m_strings = i18n::Strings::load(i18n::resolveLocale(tag), m_assetRoot);
    } catch (const std::exception &error) {
        // The previous tables stay.
        qCWarning(lcApp) << "text tables:" << error.what();
        return;
    }
    // Stores the resolved code, not the tag received: "ru-KZ" is kept as "ru".
    m_settings.setLocale(m_strings.locale());
    changed();
}

void GameController::telemetry(const QString &name, Json properties, std::optional<QString> session)
{
    if (!analytics() || !m_ready) {
        return;
    }
    Json merged = Json::object();
    merged["platform"] = toStd(m_api->platform());
    merged["locale"] = toStd(m_strings.locale());
    merged["app_version"] = api::appVersion;
    if (properties.is_object()) {
        // The caller's members win over platform, locale and app_version of the same name.
        merged.update(properties);
    }
    Json body = Json::object();
    body["event_id"] = toStd(keld_client::randomId());
    body["name"] = toStd(name);
    body["session_id"] = toStd(session.value_or(keld_client::randomId()));
    body["properties"] = std::move(merged);
    detached::start(sendQuietly(m_api, std::move(body)), "telemetry");
}

// --- deck order ---------------------------------------------------------------------------------

const QStringList &roster::deckOrder()
{
    // The catalogue lists its decks in display order.
    static const QStringList order = [] {
        QStringList ids;
        for (const keld::content::Deck &deck : keld::content::catalogue().decks) {
            ids.append(QString::fromStdString(deck.id));
        }
        return ids;
    }();
    return order;
}

Json roster::displayedDecks(const Json &decks)
{
    if (!decks.is_array()) {
        return Json::array();
    }
    // Only ranks and pointers are sorted; the pointers stay valid because decks is not changed,
    // and each deck is copied once at the end.
    std::vector<std::pair<qsizetype, const Json *>> ranked;
    ranked.reserve(decks.size());
    for (const Json &deck : decks) {
        const qsizetype position =
            deckOrder().indexOf(fields::text(deck, "id").value_or(QString()));
        // A deck missing from the catalogue ranks after the known ones: with three decks listed at
        // 0 to 2 it gets 3. The stable sort then keeps such decks, and repeated ids, in the order
        // received.
        ranked.emplace_back(position < 0 ? deckOrder().size() : position, &deck);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    Json ordered = Json::array();
    for (const auto &[position, deck] : ranked) {
        ordered.push_back(*deck);
    }
    return ordered;
}
