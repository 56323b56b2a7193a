#pragma once

// Journal, vault and request steps shared by the identity, transfer and deletion modules. Each
// runs between guards of the transition's generation; journal and vault calls go through the
// client's storage guard, requests through the request core (they must pass while the identity
// changes).

#include "service-client/account.h"
#include "service-client/credential.h"
#include "service-client/journal.h"
#include "service-client/json.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace keld_client {

class KeldClient;
class RecordCredentialVault;

namespace identity_steps {

QCoro::Task<std::optional<Json>> readEntry(std::shared_ptr<KeldClient> client, QString key,
                                           quint64 generation);
QCoro::Task<std::optional<Json>> updateEntry(std::shared_ptr<KeldClient> client, QString key,
                                             JournalUpdate update, quint64 generation);
// Removes the entry when its member is still value (a later writer's entry stays).
QCoro::Task<> removeEntryIf(std::shared_ptr<KeldClient> client, QString key, std::string member,
                            Json value, quint64 generation);

// A credential of the attached vault ("active", "previous", "candidate", "binding:<id>").
QCoro::Task<std::optional<KeldCredential>> readCredential(std::shared_ptr<KeldClient> client,
                                                          QString name, quint64 generation);
// The proof of a binding the journal names; a missing one is a broken store ("storage_error").
QCoro::Task<KeldCredential> requireProof(std::shared_ptr<KeldClient> client, QString bindingId,
                                         quint64 generation);
QCoro::Task<> writeCredential(std::shared_ptr<KeldClient> client, QString slot,
                              KeldCredential credential, quint64 generation);
QCoro::Task<> activate(std::shared_ptr<KeldClient> client, KeldCredential credential,
                       std::optional<QString> accountId, std::optional<QString> selectionId,
                       quint64 generation);

// GET "account" signed with the given credential.
QCoro::Task<KeldAccount> readAccountWith(std::shared_ptr<KeldClient> client,
                                         KeldCredential credential, quint64 generation);
// A request whose reply data must be a JSON object.
QCoro::Task<Json> requestObject(std::shared_ptr<KeldClient> client, QString method, QString path,
                                std::optional<Json> body,
                                std::optional<KeldCredential> authentication,
                                std::optional<QString> targetId = {});

// Attaches the vault as the client's journal.
void attachVault(const std::shared_ptr<KeldClient> &client,
                 const std::shared_ptr<RecordCredentialVault> &vault);

// The binding id of a credential, or JSON null.
Json bindingOrNull(const std::optional<KeldCredential> &credential);
// A copy of a member, or null when absent (or object is no object).
Json memberOrNull(const Json &object, std::string_view key);
// The text of a member, or none when absent, null or not text.
std::optional<QString> textMember(const Json &object, std::string_view key);

} // namespace identity_steps

} // namespace keld_client
