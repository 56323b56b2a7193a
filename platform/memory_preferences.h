#pragma once

#include "platform/preferences.h"

#include <QHash>
#include <QStringList>

namespace platform {

// An in-memory Preferences for logic tests: the same text forms and typed reads as the real
// store, nothing on disk. Owned by the test.
class MemoryPreferences final : public Preferences
{
public:
    MemoryPreferences() = default;
    MemoryPreferences(const MemoryPreferences &) = delete;
    MemoryPreferences &operator=(const MemoryPreferences &) = delete;

    void remove(const QString &key) override { m_values.remove(key); }

    // Every stored key, sorted.
    QStringList keys() const;

protected:
    std::optional<QString> stored(const QString &key) const override;
    void store(const QString &key, const QString &text) override { m_values.insert(key, text); }

private:
    QHash<QString, QString> m_values;
};

} // namespace platform
