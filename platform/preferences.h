#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace platform {

// The preferences file could not be read, parsed or written. The message names the file and the
// failure, never a stored value.
class PreferencesError : public std::runtime_error
{
public:
    explicit PreferencesError(const QString &message);
};

// The per-device key-value settings: texts, booleans and doubles under text keys, loaded once when
// the store is opened and kept in memory; every change is written through at once. Values are kept
// in one text form whatever their type ("true"/"false", the shortest decimal of a double), so a
// value reads back the same after a restart. A typed read of a value that does not parse as that
// type reads as none, as does a missing key, so callers fall back to their defaults.
// Everything runs on the UI thread; the store must outlive its callers.
class Preferences
{
public:
    virtual ~Preferences() = default;

    std::optional<QString> string(const QString &key) const { return stored(key); }
    std::optional<bool> boolean(const QString &key) const;
    // NaN and infinities read back as themselves; callers decide whether they accept them.
    std::optional<double> number(const QString &key) const;
    bool contains(const QString &key) const { return stored(key).has_value(); }

    // Writes throw PreferencesError when the value could not be written through; the value is
    // then kept in memory for this run.
    void setString(const QString &key, const QString &value) { store(key, value); }
    void setBoolean(const QString &key, bool value);
    void setNumber(const QString &key, double value);
    // Removing a key that holds nothing is not a failure.
    virtual void remove(const QString &key) = 0;

protected:
    virtual std::optional<QString> stored(const QString &key) const = 0;
    virtual void store(const QString &key, const QString &text) = 0;
};

} // namespace platform
