/*
 * Serves preferences from a hash filled once from an INI file, and mirrors each change to that
 * file through QSettings. Reads never touch the file. A change goes to the hash, then to
 * QSettings, then through writeThrough(), which reports a failed save.
 */
#include "platform/settings_preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace platform {

namespace {

QString statusText(QSettings::Status status)
{
    return status == QSettings::FormatError ? QStringLiteral("is not a settings file")
                                            : QStringLiteral("cannot be read or written");
}

} // namespace

SettingsPreferences::SettingsPreferences(const QString &filePath)
    : m_filePath(filePath)
    , m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
    const QFileInfo file(filePath);
    // A missing file passes and gives an empty store.
    if (file.exists() && !file.isReadable())
        throw PreferencesError(QStringLiteral("preferences file %1 cannot be read").arg(filePath));
    if (m_settings->status() != QSettings::NoError)
        throw PreferencesError(QStringLiteral("preferences file %1 %2")
                                   .arg(filePath, statusText(m_settings->status())));
    const QStringList keys = m_settings->allKeys();
    for (const QString &key : keys) {
        // QSettings splits at unquoted commas, so a hand-written "size=1, 2" comes back as a
        // QStringList.
        const QVariant value = m_settings->value(key);
        // Every value this store writes is text; a hand-edited list or other form is left out
        // and reads as none.
        if (value.typeId() == QMetaType::QString)
            m_values.insert(key, value.toString());
    }
}

// Defined here because the header only declares QSettings, and unique_ptr needs the full type to
// delete it.
SettingsPreferences::~SettingsPreferences() = default;

QString SettingsPreferences::defaultFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(folder).filePath(QStringLiteral("vornostle/preferences.ini"));
}

void SettingsPreferences::remove(const QString &key)
{
    // A key not held ends here, without a write that could throw.
    if (!m_values.remove(key))
        return;
    m_settings->remove(key);
    writeThrough();
}

std::optional<QString> SettingsPreferences::stored(const QString &key) const
{
    const auto found = m_values.constFind(key);
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

void SettingsPreferences::store(const QString &key, const QString &text)
{
    // Memory comes first, so the new value is still served when writeThrough() throws.
    m_values.insert(key, text);
    m_settings->setValue(key, text);
    writeThrough();
}

void SettingsPreferences::writeThrough()
{
    // Without this, QSettings would save later from the event loop, where a failure could not
    // reach the caller.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        throw PreferencesError(QStringLiteral("preferences file %1 %2")
                                   .arg(m_filePath, statusText(m_settings->status())));
}

} // namespace platform
