#pragma once

#include "service-client/credential.h"
#include "service-client/journal.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace keld_client {

// The two slot functions a durable journal is built on. read returns exactly the text last
// written under the slot name ("a" or "b"), or none when nothing was ever written there; write
// completes once the text is stored durably. Either may fail by raising; the failure is passed on
// unchanged. The app supplies them over the secure per-user store.
using SlotRead = std::function<QCoro::Task<std::optional<QString>>(QString slot)>;
using SlotWrite = std::function<QCoro::Task<>(QString slot, QString text)>;

// Limits of the stored record.
inline constexpr qsizetype recordByteLimit = 1048576; // UTF-8 bytes of one record text
inline constexpr qsizetype journalKeyLimit = 256;     // characters of a key written to the journal
inline constexpr int proofLimit = 64;                 // bindings a vault remembers over its life

// A durable journal: one JSON record written twice, into slots "a" and "b", each copy carrying a
// sequence number and a SHA-256 checksum and read back after every write. The store is the only
// state: every operation is one transaction that reloads the record, and every change saves it
// again with the next sequence, writing the slot of the new sequence's parity first ("a" for
// odd). Transactions run strictly one after another in call order, so a read never sees half a
// change and two changes never overwrite each other.
//
// A slot that does not decode, two different records with one sequence, or a lone record past the
// first make every operation fail with FormatError "invalid_vault": the store is never repaired
// beyond copying a lone first record into its empty twin. Build exactly one journal per store.
// Pending operations keep the journal's state alive, so the object itself may go away first.
class RecordJournal : public KeldJournal
{
public:
    RecordJournal(SlotRead read, SlotWrite write);
    ~RecordJournal() override;
    RecordJournal(const RecordJournal &) = delete;
    RecordJournal &operator=(const RecordJournal &) = delete;

    QCoro::Task<std::optional<Json>> readEntry(QString key) override;
    // Raises KeldException "invalid_journal_key" for a key longer than journalKeyLimit
    // characters, before the store is touched.
    QCoro::Task<std::optional<Json>> updateEntry(QString key, JournalUpdate update) override;
    QCoro::Task<> writeEntry(QString key, Json entry) override;
    QCoro::Task<Json> entries(QString prefix) override;
    QCoro::Task<> completeSelection(QString selectionId, Json identity) override;
    // Also retires the removed bindings: their proofs and every slot naming them are dropped, and
    // they can never be stored again.
    QCoro::Task<> completeDeletion(QString accountId, QStringList removedBindings) override;
    bool durable() const override { return true; }

    struct Records;

protected:
    std::shared_ptr<Records> m_records;
};

// The durable journal that also keeps the device's credentials: the slots "active", "previous"
// and "candidate" name bindings, "proofs" hold each binding's credential (at most proofLimit over
// the vault's life), and "retired" lists the bindings a deletion removed. Owned by the app and
// lent to the client as its journal.
class RecordCredentialVault final : public RecordJournal
{
public:
    using RecordJournal::RecordJournal;

    // name: "active", "previous", "candidate" or "binding:<binding id>". None when the slot is
    // empty. A retired binding or a missing or malformed proof raises FormatError
    // "invalid_vault".
    QCoro::Task<std::optional<KeldCredential>> read(QString name);
    // Stores the credential and points the slot at it. KeldException "invalid_slot" for another
    // slot name, "retired_binding" or "credential_capacity" when it cannot be remembered.
    QCoro::Task<> write(QString slot, KeldCredential credential);
    // Makes the credential the active one (the binding it replaces becomes "previous") and
    // records the identity {"kind": "active", "binding_id", ["account_id"], ["selection_id"]}.
    // With a selection id, the journalled selection is completed in the same change, or
    // KeldException "selection_changed" is raised and nothing is stored.
    QCoro::Task<> activate(KeldCredential credential, std::optional<QString> accountId = {},
                           std::optional<QString> selectionId = {});
};

} // namespace keld_client
