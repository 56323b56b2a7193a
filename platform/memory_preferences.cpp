/*
 * Keeps preference texts in a hash, telling a missing key from an empty text and sorting keys
 * because hash order varies.
 */
#include "platform/memory_preferences.h"

namespace platform {

QStringList MemoryPreferences::keys() const
{
    QStringList result = m_values.keys();
    result.sort();
    return result;
}

std::optional<QString> MemoryPreferences::stored(const QString &key) const
{
    const auto found = m_values.constFind(key);
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace platform
