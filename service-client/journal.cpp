/*
 * Applies the rules of resumable client state to one JSON object whose members are the entries.
 * The in-memory journal keeps such an object and passes entries in and out as copies made by
 * writing and parsing them again, while the two functions in journal_detail edit a whole map of
 * entries in place, so their caller decides whether that map is live or a copy. Completing a
 * selection works on a copy that replaces the map only on success; completing a deletion edits the
 * live map. A null entry counts as absent when it is read, updated or listed.
 */
#include "service-client/journal.h"

#include "service-client/errors.h"

namespace keld_client {

Json copyJson(const Json &value)
{
    // An entry may wrap a value that already nests 64 levels, the limit for outside text. Wrapped
    // once it is 65 deep, which the default limit would refuse and the stored limit of 128
    // accepts.
    return parseJson(compactJson(value), storedJsonDepthLimit);
}

QString accountKeyPrefix(const QString &accountId)
{
    // The closing colon keeps ids apart: the prefix for "a1" is "account:a1:", which does not
    // match "account:a12:action".
    return QStringLiteral("account:") + accountId + QLatin1Char(':');
}

namespace journal_detail {

Json entryCopy(const Json &entry)
{
    if (!entry.is_object())
        throw JsonTypeError(QStringLiteral("journal entry must be an object, not ")
                            + typeName(entry));
    return copyJson(entry);
}

void completeSelectionIn(Json &journal, const QString &selectionId, const Json &identity)
{
    const std::string id = toStd(selectionId);
    const auto selection = journal.find("selection");
    // A repeated call must succeed quietly. After "s1" has been completed the selection is gone
    // and the identity carries "s1", so a second call with "s1" returns here, while one with "s2"
    // goes on to fail below.
    if (selection == journal.end()) {
        const auto current = journal.find("identity");
        if (current != journal.end() && current->is_object()) {
            const auto completed = current->find("selection_id");
            if (completed != current->end() && completed->is_string() && *completed == id)
                return;
        }
    }
    if (selection == journal.end() || !selection->is_object()) {
        throw KeldException(QStringLiteral("selection_changed"));
    }
    const auto pending = selection->find("id");
    if (pending == selection->end() || !pending->is_string() || *pending != id)
        throw KeldException(QStringLiteral("selection_changed"));

    // The copy comes before any change, so an identity that is not an object throws while the
    // selection is still in place.
    Json completed = entryCopy(identity);
    completed["selection_id"] = id;
    journal["identity"] = std::move(completed);
    journal.erase("selection");
}

void forgetAccountIn(Json &journal, const QString &accountId, bool activeSlotLeft)
{
    const std::string prefix = toStd(accountKeyPrefix(accountId));
    for (auto it = journal.begin(); it != journal.end();) {
        // ordered_json keeps its members in a vector, so erasing invalidates the old iterator; the
        // loop goes on from the one erase returns, which already points at the following entry.
        if (it.key().starts_with(prefix))
            it = journal.erase(it);
        else
            ++it;
    }
    if (activeSlotLeft)
        return;

    const std::string deleted = toStd(accountId);
    const auto identity = journal.find("identity");
    if (identity != journal.end() && identity->is_object()) {
        const auto kind = identity->find("kind");
        const auto account = identity->find("account_id");
        const bool signedInElsewhere = kind != identity->end() && *kind == "active"
                                       && account != identity->end() && account->is_string()
                                       && *account != deleted;
        if (signedInElsewhere)
            return;
    }
    Json record = Json::object();
    record["kind"] = "deleted";
    record["account_id"] = deleted;
    journal["identity"] = std::move(record);
}

} // namespace journal_detail

QCoro::Task<std::optional<Json>> MemoryKeldJournal::readEntry(QString key)
{
    const auto found = m_entries.find(toStd(key));
    if (found == m_entries.end() || found->is_null())
        co_return std::nullopt;
    co_return copyJson(*found);
}

QCoro::Task<std::optional<Json>> MemoryKeldJournal::updateEntry(QString key, JournalUpdate update)
{
    const std::string name = toStd(key);
    std::optional<Json> current;
    if (const auto found = m_entries.find(name); found != m_entries.end() && !found->is_null())
        current = copyJson(*found);
    // The map is untouched until update has returned and its result has passed the object check,
    // so an exception from either leaves the old entry as it was.
    std::optional<Json> next = update(std::move(current));
    if (!next) {
        m_entries.erase(name);
        co_return std::nullopt;
    }
    Json stored = journal_detail::entryCopy(*next);
    m_entries[name] = stored;
    co_return stored;
}

QCoro::Task<> MemoryKeldJournal::writeEntry(QString key, Json entry)
{
    m_entries[toStd(key)] = journal_detail::entryCopy(entry);
    co_return;
}

QCoro::Task<Json> MemoryKeldJournal::entries(QString prefix)
{
    const std::string start = toStd(prefix);
    Json result = Json::object();
    for (const auto &[key, value] : m_entries.items()) {
        if (key.starts_with(start) && !value.is_null())
            result[key] = copyJson(value);
    }
    co_return result;
}

QCoro::Task<> MemoryKeldJournal::completeSelection(QString selectionId, Json identity)
{
    Json changed = m_entries;
    journal_detail::completeSelectionIn(changed, selectionId, identity);
    m_entries = std::move(changed);
    co_return;
}

QCoro::Task<> MemoryKeldJournal::completeDeletion(QString accountId, QStringList removedBindings)
{
    Q_UNUSED(removedBindings) // no credentials live here
    journal_detail::forgetAccountIn(m_entries, accountId, false);
    co_return;
}

} // namespace keld_client
