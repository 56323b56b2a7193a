/*
 * Answers the client's HTTP requests from in-memory tables, so that a test can set up a server
 * state, let the client act, and then inspect what arrived and what changed. A request is turned
 * into a route string, recorded, matched against the queued faults, and then passed to the route
 * logic, which checks the credential and reads or changes the tables. The result goes back inside
 * a JSON envelope. The binding, account and deletion tables are shared by the routes, so one
 * request decides how the next is answered. Faults and preset replies take effect only for
 * requests handled after they are set.
 */
#pragma once

// A scripted stand-in for the account, pairing and deletion routes of the game service, for the
// identity, transfer and deletion tests: bindings, accounts, pair statuses and deletions kept in
// memory, plus per-route faults (answer with an error before or after applying the request, or
// drop the connection instead of answering). Header-only; lives on the test's thread.

#include "service-client/json.h"

#include "tests/support/fake_http_server.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

#include <optional>

namespace vorn_test {

class FakeKeldService
{
public:
    using Json = keld_client::Json;

    // One credential known to the service. Routes compare status as a plain string, so a test that
    // sets it must use one of the three spellings below. Retiring a linked binding keeps its
    // accountId.
    struct Binding
    {
        QString secret;
        QString accountId; // empty for a candidate never linked
        QString status;    // "active", "candidate", "retired"
    };

    // One scripted failure, used up by a single request. The defaults refuse with 503
    // "unavailable" before anything is applied. When drop is set, status and code are not used.
    struct Fault
    {
        int status = 503;
        QString code = QStringLiteral("unavailable");
        bool afterCommit = false; // apply the request first
        bool drop = false;        // drop the connection instead of answering
    };

    FakeKeldService()
    {
        // The handler captures this, so the object must stay at its address while the server can
        // still deliver requests.
        server.setHandler([this](const FakeHttpRequest &request, FakeHttpResponder responder) {
            handle(request, responder);
        });
    }

    FakeHttpServer server;
    QHash<QString, Binding> bindings;
    // GET account requires the account to be in this set as well as an active binding, so removing
    // an id here makes that route answer 401 while the binding stays active.
    QSet<QString> liveAccounts;
    // Pair status objects by candidate binding id, answered in place of the computed one.
    QHash<QString, Json> pairStatus;
    // The code a basic redeem accepts, and the account it opens.
    QString redeemCode;
    // Redeeming does not add this id to liveAccounts. For GET account to succeed afterwards it
    // must already be there, for instance because it came from newAccount().
    QString redeemAccount;
    // What a deletion reports once requested: "deleted" or e.g. "pending".
    QString deletionOutcome = QStringLiteral("deleted");
    // The first answer to a deletion is kept here and replayed for the same account and proof. A
    // test can also write an entry itself, for example to turn a "pending" deletion into a
    // "deleted" one.
    QHash<QString, Json> deletions; // by account id + ":" + proof
    // Reply data answered by a route after it applied the request (replacing its own).
    QHash<QString, Json> replyData;

    QUrl baseUrl() const { return server.baseUrl(); }

    // The next count requests to route ("POST auth/bootstrap") meet the fault.
    void addFault(const QString &route, Fault fault, int count = 1)
    {
        // Faults on one route queue up and are met in the order they were added; a count of 0 adds
        // none.
        for (int i = 0; i < count; ++i) {
            m_faults[route].append(fault);
        }
    }
    void fail(const QString &route, int status, const QString &code, int count = 1)
    {
        addFault(route, Fault{status, code, false, false}, count);
    }

    // Requests that reached a route ("GET account"), faults included.
    int count(const QString &route) const { return m_counts.value(route); }
    int total() const { return server.requests().size(); }
    // The binding id each request to route was signed with, in order.
    QStringList signers(const QString &route) const { return m_signers.value(route); }
    QList<Json> bodies(const QString &route) const { return m_bodies.value(route); }

    QString newAccount()
    {
        // 16 random bytes, so an id of 32 hex digits.
        const QString id = hex(16);
        liveAccounts.insert(id);
        return id;
    }
    void bind(const QString &id, const QString &secret, const QString &accountId,
              const QString &status = QStringLiteral("active"))
    {
        // An id already present is overwritten. The account is not added to liveAccounts.
        bindings.insert(id, Binding{secret, accountId, status});
    }

    static QString hex(int bytes)
    {
        // The bytes can start uninitialized because the loop writes every one of them; each
        // becomes two hex digits.
        QByteArray data(bytes, Qt::Uninitialized);
        for (auto &byte : data) {
            byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
        }
        return QString::fromLatin1(data.toHex());
    }

private:
    struct Reply
    {
        int status = 200;
        Json data;
        QString error;
    };

    static QByteArray envelope(const Reply &reply)
    {
        // An error takes precedence over data. Null data leaves the "data" key out, while an empty
        // object is still sent as "data": {}.
        Json body = Json::object();
        body["wire_version"] = 1;
        if (!reply.error.isEmpty()) {
            body["error"] = keld_client::toStd(reply.error);
        } else if (!reply.data.is_null()) {
            body["data"] = reply.data;
        }
        return QByteArray::fromStdString(body.dump());
    }

    static Reply failure(int status, const char *code)
    {
        return Reply{status, Json(), QString::fromLatin1(code)};
    }

    void handle(const FakeHttpRequest &request, FakeHttpResponder responder)
    {
        // The prefix is cut off by its length without being compared, so GET on
        // /api/keld/v1/account becomes "GET account", the form that faults, counters and replyData
        // use as their key.
        const QByteArray prefix = "/api/keld/v1/";
        const QString path = QString::fromUtf8(request.path().mid(prefix.size()));
        const QString route = QString::fromLatin1(request.method) + QLatin1Char(' ') + path;
        ++m_counts[route];

        // "Keld ab:cd" yields the pair ab, cd. A header of another form leaves the credential
        // empty, and each route then decides what that means.
        std::optional<std::pair<QString, QString>> credential;
        const QByteArray authorization = request.header("Authorization");
        if (authorization.startsWith("Keld ")) {
            const QList<QByteArray> parts = authorization.mid(5).split(':');
            if (parts.size() == 2) {
                credential =
                    std::make_pair(QString::fromLatin1(parts[0]), QString::fromLatin1(parts[1]));
            }
        }
        // An unsigned request adds an empty string, so that entry n here and entry n in m_bodies
        // belong to the same request.
        m_signers[route].append(credential ? credential->first : QString());
        Json body = Json::object();
        if (!request.body.isEmpty()) {
            body = keld_client::parseJson(request.body);
        }
        m_bodies[route].append(body);
        QString query = QString::fromUtf8(request.query());

        std::optional<Fault> fault;
        // Takes at most one fault per request. The list stays in the hash once drained, hence the
        // check for empty.
        if (auto found = m_faults.find(route); found != m_faults.end() && !found->isEmpty()) {
            fault = found->takeFirst();
        }
        // Returns before route_ runs, so the tables stay as they were and a retry meets the
        // service as if for the first time.
        if (fault && !fault->afterCommit) {
            if (fault->drop) {
                responder.dropConnection();
            } else {
                responder.respond(fault->status,
                                  envelope(Reply{fault->status, Json(), fault->code}));
            }
            return;
        }
        Reply reply = route_(route, credential, body, query);
        // Only a successful reply is replaced, and only its data; a refusal from the route goes
        // out unchanged.
        if (reply.error.isEmpty() && replyData.contains(route)) {
            reply.data = replyData.value(route);
        }
        // The request has been applied by now, so its changes remain although the client sees a
        // failure. This is how a test makes a client retry something that already took effect.
        if (fault) {
            if (fault->drop) {
                responder.dropConnection();
            } else {
                responder.respond(fault->status,
                                  envelope(Reply{fault->status, Json(), fault->code}));
            }
            return;
        }
        responder.respond(reply.status, envelope(reply));
    }

    // Finds the binding whose id and secret both match, or null. Status is not checked, so retired
    // and candidate bindings are returned too and each route must test for them. The pointer leads
    // into the hash and must not be used after an insertion.
    Binding *verified(const std::optional<std::pair<QString, QString>> &credential)
    {
        if (!credential) {
            return nullptr;
        }
        auto found = bindings.find(credential->first);
        if (found == bindings.end() || found->secret != credential->second) {
            return nullptr;
        }
        return &*found;
    }

    Json accountData(const QString &accountId) const
    {
        Json data = Json::object();
        data["account_id"] = keld_client::toStd(accountId);
        data["progress"] = Json::object();
        data["analytics_enabled"] = false;
        data["analytics_revision"] = "0";
        data["server_time"] = 1700000000;
        return data;
    }

    // Compares the route with each known one in turn. A non-null binding implies that a credential
    // was given, which is why some branches read credential without testing it again.
    Reply route_(const QString &route, const std::optional<std::pair<QString, QString>> &credential,
                 const Json &body, const QString &query)
    {
        using keld_client::toQString;
        Binding *binding = verified(credential);
        if (route == QLatin1String("POST auth/bootstrap")) {
            if (!credential) {
                return failure(401, "unauthorized");
            }
            // A known id with the wrong secret is refused; an unknown id is registered with a new
            // account. Repeating the call with the same credential finds that binding and returns
            // the same account.
            if (!binding) {
                if (bindings.contains(credential->first)) {
                    return failure(401, "unauthorized");
                }
                bind(credential->first, credential->second, newAccount());
                binding = &bindings[credential->first];
            } else if (binding->status == QLatin1String("candidate")) {
                return failure(403, "forbidden");
            } else if (binding->status != QLatin1String("active")) {
                return failure(401, "unauthorized");
            }
            Json data = Json::object();
            data["account_id"] = keld_client::toStd(binding->accountId);
            return Reply{200, data, {}};
        }
        if (route == QLatin1String("GET account")) {
            if (!binding || binding->status != QLatin1String("active")
                || !liveAccounts.contains(binding->accountId)) {
                return failure(401, "unauthorized");
            }
            return Reply{200, accountData(binding->accountId), {}};
        }
        if (route == QLatin1String("GET auth/pair/status")) {
            if (!binding) {
                return failure(401, "unauthorized");
            }
            // A preset status outranks the computed one, but only once the credential has been
            // verified.
            if (pairStatus.contains(credential->first)) {
                return Reply{200, pairStatus.value(credential->first), {}};
            }
            Json data = Json::object();
            if (binding->status == QLatin1String("active")) {
                data["status"] = "linked";
                data["mode"] = "basic";
                data["account_id"] = keld_client::toStd(binding->accountId);
            } else if (binding->status == QLatin1String("retired")) {
                data["status"] = "retired";
            } else {
                return failure(400, "invalid_code");
            }
            Q_UNUSED(query);
            return Reply{200, data, {}};
        }
        if (route == QLatin1String("POST auth/pair/redeem")) {
            if (!credential) {
                return failure(401, "unauthorized");
            }
            // The candidate is registered before the code is checked, so after a wrong code the
            // binding remains as a candidate and the same credential can try again.
            if (!binding) {
                bind(credential->first, credential->second, QString(), QStringLiteral("candidate"));
                binding = &bindings[credential->first];
            }
            if (body.value("code", std::string()) != keld_client::toStd(redeemCode)) {
                return failure(400, "invalid_code");
            }
            binding->status = QStringLiteral("active");
            binding->accountId = redeemAccount;
            Json data = Json::object();
            data["status"] = "linked";
            data["mode"] = "basic";
            data["account_id"] = keld_client::toStd(redeemAccount);
            return Reply{200, data, {}};
        }
        if (route == QLatin1String("POST auth/pair/abandon")) {
            if (!binding) {
                return failure(401, "unauthorized");
            }
            // Once linked, a binding can no longer be abandoned. Abandoning a retired one again
            // gives the same "retired" answer.
            if (binding->status == QLatin1String("active")) {
                return failure(409, "transfer_completed");
            }
            binding->status = QStringLiteral("retired");
            Json data = Json::object();
            data["status"] = "retired";
            return Reply{200, data, {}};
        }
        if (route == QLatin1String("POST auth/delete/status")) {
            const QString key = toQString(body.value("account_id", std::string()))
                                + QLatin1Char(':') + toQString(body.value("proof", std::string()));
            // Looked up before the credential is checked, because a deletion retires the binding
            // that signed it and that binding would be refused below.
            if (deletions.contains(key)) {
                return Reply{200, deletions.value(key), {}};
            }
            if (!binding || binding->status != QLatin1String("active")) {
                return failure(401, "unauthorized");
            }
            Json data = Json::object();
            data["status"] = "unknown";
            return Reply{200, data, {}};
        }
        if (route == QLatin1String("POST auth/delete")
            || route == QLatin1String("POST auth/delete/with-transfer")) {
            const QString accountId = toQString(body.value("account_id", std::string()));
            const QString key =
                accountId + QLatin1Char(':') + toQString(body.value("proof", std::string()));
            // A repeated request gets the recorded answer, even though its signer has been retired
            // by the first one.
            if (deletions.contains(key)) {
                return Reply{200, deletions.value(key), {}};
            }
            if (!binding || binding->status != QLatin1String("active")
                || binding->accountId != accountId) {
                return failure(401, "unauthorized");
            }
            Json removed = Json::array();
            // The candidate is identified by the id and secret in the body, not by the signer.
            // Both refusals come before any table is changed, so a failed call leaves the account
            // intact.
            if (route.endsWith(QLatin1String("with-transfer"))) {
                const QString candidateId =
                    toQString(body.value("abandon_candidate_id", std::string()));
                auto candidate = bindings.find(candidateId);
                if (candidate == bindings.end()
                    || keld_client::toStd(candidate->secret)
                           != body.value("abandon_candidate_secret", std::string())) {
                    return failure(401, "unauthorized");
                }
                if (candidate->status == QLatin1String("active")) {
                    return failure(409, "transfer_completed");
                }
                candidate->status = QStringLiteral("retired");
                removed.push_back(keld_client::toStd(candidateId));
            }
            // Retires every active binding of the account, the signer included. QHash has no fixed
            // order, so the order of these ids in removed_bindings must not be relied on.
            for (auto it = bindings.begin(); it != bindings.end(); ++it) {
                if (it->accountId == accountId && it->status == QLatin1String("active")) {
                    it->status = QStringLiteral("retired");
                    removed.push_back(keld_client::toStd(it.key()));
                }
            }
            liveAccounts.remove(accountId);
            Json data = Json::object();
            data["status"] = keld_client::toStd(deletionOutcome);
            // The outcome shapes only the reply: with "pending" the bindings are retired and the
            // account removed just the same, but no list is sent.
            if (deletionOutcome == QLatin1String("deleted")) {
                data["removed_bindings"] = removed;
            }
            // Stored with the outcome of this moment; changing deletionOutcome later does not
            // affect it.
            deletions.insert(key, data);
            return Reply{200, data, {}};
        }
        return failure(404, "not_found");
    }

    QHash<QString, QList<Fault>> m_faults;
    QHash<QString, int> m_counts;
    QHash<QString, QStringList> m_signers;
    QHash<QString, QList<Json>> m_bodies;
};

} // namespace vorn_test
