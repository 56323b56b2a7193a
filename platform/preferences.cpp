/*
 * Converts booleans and doubles to and from the text that a concrete store keeps, reaching it
 * through stored() and store() alone.
 */
#include "platform/preferences.h"

#include <QLocale>

namespace platform {

PreferencesError::PreferencesError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

std::optional<bool> Preferences::boolean(const QString &key) const
{
    const std::optional<QString> text = stored(key);
    // The match is exact and a missing key equals neither word, so "True" or "1" reads as none.
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<double> Preferences::number(const QString &key) const
{
    const std::optional<QString> text = stored(key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

void Preferences::setBoolean(const QString &key, bool value)
{
    store(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void Preferences::setNumber(const QString &key, double value)
{
    // Shortest digits that parse back to the same double: 0.1 is kept as "0.1".
    store(key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

} // namespace platform
