#pragma once

#include "platform/preferences.h"

#include <QHash>

// Preferences whose file can turn read-only: once readOnly is set, every write keeps the value
// in memory and then fails, as the settings file store does when it cannot write its file.
class ReadOnlyPreferences final : public platform::Preferences
{
public:
    bool readOnly = false;
    // The writes that failed.
    int refused = 0;

    void remove(const QString &key) override
    {
        m_values.remove(key);
        refuse();
    }

protected:
    std::optional<QString> stored(const QString &key) const override
    {
        const auto found = m_values.constFind(key);
        return found == m_values.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
    void store(const QString &key, const QString &text) override
    {
        m_values.insert(key, text);
        refuse();
    }

private:
    void refuse()
    {
        if (readOnly) {
            ++refused;
            throw platform::PreferencesError(QStringLiteral("preferences file is read-only"));
        }
    }

    QHash<QString, QString> m_values;
};
