// The vault and journal records: the texts of the two stored slots, read by the credential vault
// and its journal, then one change written back. A fuzzer cannot forge the record's SHA-256
// checksum, so the first byte chooses how each slot is filled: the input text as it is (the
// record format itself), or the input as the payload of a well-formed record with a correct
// checksum (what is inside: slots, proofs, journal entries, retired bindings).
//   input: [mode] text ( \0 second text )

#include "fuzz/client_support.h"

#include "service-client/client.h"
#include "service-client/vault.h"

#include <QCryptographicHash>
#include <QHash>

using namespace keld_client;

namespace {

// A record as the vault writes it: version 2, the sequence, the payload text and the checksum
// over the compact text of [2, sequence, payload].
QString wrap(const QByteArray &payload, const char *sequence)
{
    const std::string payloadText = payload.toStdString();
    Json covered = Json::array();
    covered.push_back(2);
    covered.push_back(sequence);
    covered.push_back(payloadText);
    std::string coveredText;
    try {
        coveredText = compactJson(covered);
    } catch (...) {
        return QString::fromUtf8(payload); // ill-formed UTF-8: the text itself then
    }
    Json record = Json::object();
    record["version"] = 2;
    record["sequence"] = sequence;
    record["payload"] = payloadText;
    record["checksum"] =
        QCryptographicHash::hash(QByteArray::fromStdString(coveredText), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    return compactJsonText(record);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    vorn_fuzz::initClient();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vorn_fuzz::Input input{data, size};
    const std::uint8_t mode = input.takeByte();
    const QList<QByteArray> parts = input.restBytes().split('\0');
    const QByteArray first = parts.value(0);
    const QByteArray second = parts.size() > 1 ? parts.value(1) : first;

    auto slots = std::make_shared<QHash<QString, QString>>();
    switch (mode % 4) {
    case 0: // raw text in slot "a" only
        slots->insert(QStringLiteral("a"), QString::fromUtf8(first));
        break;
    case 1: // raw texts in both slots
        slots->insert(QStringLiteral("a"), QString::fromUtf8(first));
        slots->insert(QStringLiteral("b"), QString::fromUtf8(second));
        break;
    case 2: // one well-formed record around the payload
        slots->insert(QStringLiteral("a"), wrap(first, "1"));
        slots->insert(QStringLiteral("b"), wrap(first, "1"));
        break;
    default: // two well-formed records, the later one around the second payload
        slots->insert(QStringLiteral("a"), wrap(first, "1"));
        slots->insert(QStringLiteral("b"), wrap(second, "2"));
        break;
    }

    SlotRead read = [slots](QString slot) -> QCoro::Task<std::optional<QString>> {
        const auto found = slots->constFind(slot);
        co_return found == slots->cend() ? std::nullopt : std::optional<QString>(*found);
    };
    SlotWrite write = [slots](QString slot, QString text) -> QCoro::Task<> {
        slots->insert(slot, text);
        co_return;
    };
    auto vault = std::make_shared<RecordCredentialVault>(read, write);

    const auto attempt = [](QCoro::Task<> task) { vorn_fuzz::drive(std::move(task)); };
    attempt([](std::shared_ptr<RecordCredentialVault> vault) -> QCoro::Task<> {
        for (const char *slot : {"active", "previous", "candidate"})
            (void)co_await vault->read(QString::fromLatin1(slot));
    }(vault));
    attempt([](std::shared_ptr<RecordCredentialVault> vault) -> QCoro::Task<> {
        const Json all = co_await vault->entries(QString());
        for (const auto &[key, entry] : all.items())
            (void)co_await vault->readEntry(QString::fromStdString(key));
        (void)co_await vault->readEntry(QStringLiteral("identity"));
    }(vault));
    attempt([](std::shared_ptr<RecordCredentialVault> vault) -> QCoro::Task<> {
        (void)co_await vault->updateEntry(
            QStringLiteral("selection"), [](std::optional<Json> entry) -> std::optional<Json> {
                Json next = entry && entry->is_object() ? *entry : Json::object();
                next["touched"] = true;
                return next;
            });
        // What was written reads back.
        const std::optional<Json> back = co_await vault->readEntry(QStringLiteral("selection"));
        if (!back || !back->contains("touched"))
            std::abort();
    }(vault));
    attempt([](std::shared_ptr<RecordCredentialVault> vault) -> QCoro::Task<> {
        co_await vault->completeDeletion(QStringLiteral("0123456789abcdef0123456789abcdef"),
                                         {QStringLiteral("binding-1")});
    }(vault));
    return 0;
}
