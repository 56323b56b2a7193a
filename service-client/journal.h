#pragma once

#include "service-client/json.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace keld_client {

// Receives a copy of the current entry (none when absent) and returns the new entry, or none to
// remove it. Runs synchronously inside the journal's operation: it must not call the journal.
using JournalUpdate = std::function<std::optional<Json>(std::optional<Json>)>;

// The client's record of unfinished work: a map from entry key to a JSON object, which is what
// makes multi-step operations resumable after the program stops. Keys in use are "identity",
// "selection" and "account:<account id>:<name>"; every key under "account:<id>:" belongs to that
// account. Every entry handed in or out is a deep copy, so no caller holds a reference into the
// journal's state. All operations are asynchronous and reach the journal through the client's
// storage guard.
class KeldJournal
{
public:
    virtual ~KeldJournal() = default;

    // A copy of the entry, or none.
    virtual QCoro::Task<std::optional<Json>> readEntry(QString key) = 0;
    // Replaces the entry with update's result (none removes it); returns a copy of the new entry.
    virtual QCoro::Task<std::optional<Json>> updateEntry(QString key, JournalUpdate update) = 0;
    virtual QCoro::Task<> writeEntry(QString key, Json entry) = 0;
    // A JSON object holding a copy of every entry whose key begins with prefix, in journal order.
    virtual QCoro::Task<Json> entries(QString prefix) = 0;
    // Turns the journalled account selection into the identity entry (see completeSelectionIn).
    virtual QCoro::Task<> completeSelection(QString selectionId, Json identity) = 0;
    // Forgets a deleted account: its entries go, and the identity records the deletion unless the
    // device is signed in elsewhere.
    virtual QCoro::Task<> completeDeletion(QString accountId, QStringList removedBindings) = 0;
    // True when the journal survives the program (a vault is attached).
    virtual bool durable() const = 0;
};

// The journal held in memory only, used until a credential vault is attached. Each operation
// completes without waiting, so it needs no serialisation. Keys have no length limit here.
class MemoryKeldJournal final : public KeldJournal
{
public:
    QCoro::Task<std::optional<Json>> readEntry(QString key) override;
    QCoro::Task<std::optional<Json>> updateEntry(QString key, JournalUpdate update) override;
    QCoro::Task<> writeEntry(QString key, Json entry) override;
    QCoro::Task<Json> entries(QString prefix) override;
    QCoro::Task<> completeSelection(QString selectionId, Json identity) override;
    QCoro::Task<> completeDeletion(QString accountId, QStringList removedBindings) override;
    bool durable() const override { return false; }

private:
    Json m_entries = Json::object();
};

// A deep copy made through the compact text and parsed back, so a copy never shares state with
// its source and a value that cannot be written as JSON fails here rather than in storage.
Json copyJson(const Json &value);

// The prefix of every journal key that belongs to an account: "account:<id>:".
QString accountKeyPrefix(const QString &accountId);

namespace journal_detail {

// Checks that an entry handed to a journal is a JSON object and returns a copy of it.
Json entryCopy(const Json &entry);

// The rules shared by both journals, applied to a map of entries (a JSON object).
//
// completeSelection: when no "selection" is journalled and "identity" already carries this
// "selection_id", the selection was completed before and nothing changes; when the journalled
// selection is missing or has another "id", KeldException "selection_changed"; otherwise
// "identity" becomes a copy of identity with "selection_id" set, and "selection" is removed.
void completeSelectionIn(Json &journal, const QString &selectionId, const Json &identity);

// Removes every entry of the account. Unless an active credential slot is left, the identity
// becomes {"kind": "deleted", "account_id": accountId}, except when it is an active identity of
// another account (the device already speaks for someone else).
void forgetAccountIn(Json &journal, const QString &accountId, bool activeSlotLeft);

} // namespace journal_detail

} // namespace keld_client
