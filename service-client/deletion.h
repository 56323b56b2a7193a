#pragma once

#include <QString>

namespace keld_client {

// The account deletion is KeldIdentity::deleteAccount (identity.h); its journal entry lives under
// this key, one per account: {"account_id", "proof", ["abandon_candidate_id"], ["status_only"]}.
// The proof (64 hex digits) is made once per deletion and kept across retries, so the service can
// tell a repeat from a new request.
QString deletionKey(const QString &accountId);

} // namespace keld_client
