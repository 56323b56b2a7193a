#pragma once

#include "service-client/json.h"

#include <QString>

#include <QCoroTask>

#include <memory>

namespace keld_client {

class KeldClient;

// The pairing and device-binding calls of a client: the owner's side of a transfer (issue a code,
// see and approve requests, cancel), the requester's side (send a code with the candidate, poll
// its status) and the owner's list of device bindings with revocation. They go through the
// guarded request, so they fail "identity_changing" or "identity_pending" while the identity is
// unsettled. The identity side of a transfer (candidate, basic transfer, activation) is in
// KeldIdentity.
class KeldPairing final
{
public:
    KeldPairing() = delete;

    // {"id", "code", "mode", "expires_in"}; mode "basic" means no approval is needed.
    static QCoro::Task<Json> issuePair(std::shared_ptr<KeldClient> client);
    static QCoro::Task<> cancelPair(std::shared_ptr<KeldClient> client, QString id);
    // A list of request objects, each with "id".
    static QCoro::Task<Json> pendingPairs(std::shared_ptr<KeldClient> client);
    static QCoro::Task<Json> approvePair(std::shared_ptr<KeldClient> client, QString id);
    // A list of binding objects: "id", "revoked", "current" and what the panel shows.
    static QCoro::Task<Json> bindings(std::shared_ptr<KeldClient> client);
    static QCoro::Task<> revokeBinding(std::shared_ptr<KeldClient> client, QString id);
    // Sends the code (normalised first: FormatError "invalid_code") signed with the candidate;
    // returns the reply object ("phrase").
    static QCoro::Task<Json> requestPair(std::shared_ptr<KeldClient> client, QString code);
    // Reloads the candidate from the vault ("missing_candidate" when there is none) and returns
    // its pair status object.
    static QCoro::Task<Json> pairStatus(std::shared_ptr<KeldClient> client);
};

} // namespace keld_client
