#pragma once

#include "platform/preferences.h"

#include <QHash>

#include <memory>

class QSettings;

namespace platform {

// Preferences kept in an INI file through QSettings. The INI format is used on every platform
// (never the Windows registry, whose keys ignore case), so keys keep their case and every value is
// stored as the text the base class defines. The whole file is read once when the store is opened.
// Owned by the app's start-up code for the life of the program.
class SettingsPreferences final : public Preferences
{
public:
    // Opens the file at filePath, creating it on the first write. Throws PreferencesError when the
    // file exists but cannot be read or is not a settings file.
    explicit SettingsPreferences(const QString &filePath);
    ~SettingsPreferences() override;
    SettingsPreferences(const SettingsPreferences &) = delete;
    SettingsPreferences &operator=(const SettingsPreferences &) = delete;

    // The per-user file of the desktop program: "vornostle/preferences.ini" in the user's
    // configuration folder.
    static QString defaultFilePath();

    void remove(const QString &key) override;

protected:
    std::optional<QString> stored(const QString &key) const override;
    void store(const QString &key, const QString &text) override;

private:
    void writeThrough();

    QString m_filePath;
    std::unique_ptr<QSettings> m_settings;
    QHash<QString, QString> m_values;
};

} // namespace platform
