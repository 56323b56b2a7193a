#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace keld {

class RouteContext;
struct Request;
struct ServiceState;

// A device credential as presented in "Authorization: Keld <id>:<secret>".
struct Credential
{
    std::string bindingId; // 32 lower-case hex
    std::string secret;    // 64 lower-case hex
};

enum class BindingStatus { Active, Candidate, Revoked, Retired };

// A stored binding: the service's record of one device credential. The secret is kept only as
// a salted hash.
struct Binding
{
    std::string id;
    std::optional<std::string> accountId;
    BindingStatus status = BindingStatus::Candidate;
    std::string label;
    std::int64_t createdAt = 0;
    std::int64_t lastSeen = 0;
};

namespace identity {

const char *statusName(BindingStatus status);

// The request's credential; none without an Authorization header, 401 "unauthorized" when the
// header is there but malformed.
std::optional<Credential> credentialOf(const Request &request);

// The binding with this id whose stored hash matches the secret; none otherwise (unknown id
// or wrong secret, told apart only by timing-independent comparison).
std::optional<Binding> verified(ServiceState &state, const Credential &credential);
bool exists(ServiceState &state, const std::string &bindingId);
std::optional<Binding> find(ServiceState &state, const std::string &bindingId);

// Stores a new binding for the credential; the caller runs the transaction.
Binding registerBinding(ServiceState &state, const Credential &credential,
                        std::optional<std::string> accountId, BindingStatus status);

void setStatus(ServiceState &state, const std::string &bindingId, BindingStatus status,
               const std::optional<std::string> &accountId);

// The active binding of a live account behind the request; records the account on the context.
// 401 "unauthorized" for anything else.
Binding requireAccount(RouteContext &context);

// The verified binding behind the request in any status, or, with registerUnknown, a new
// candidate binding for an unknown credential. 401 for a missing credential or a wrong secret.
enum class UnknownCredential { Refuse, RegisterCandidate };
Binding requireCredential(RouteContext &context, UnknownCredential unknown);

bool isHexId(const std::string &text, std::size_t digits);

} // namespace identity
} // namespace keld
