#pragma once

#include "platform/secure_store.h"

#include <QString>

namespace keld_driver {

// A SecureStore kept in one directory, one file per key (mode 0600), for the test driver only.
// A write goes to a temporary file that is flushed to disk and renamed over the old one, then the
// directory is flushed, so a value is either wholly old or wholly new after a crash. Keys admit
// only [a-z0-9._-], so a key can never name a path outside the directory.
//
// crashAfterWrites > 0 ends the process (exit code crashExitCode, no clean-up) right after that
// many completed writes: with an odd count it stops a vault save between its two slot writes.
class FileSecureStore final : public platform::SecureStore
{
public:
    static constexpr int crashExitCode = 75;

    explicit FileSecureStore(QString directory, int crashAfterWrites = 0);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString pathOf(const QString &key) const;

    QString m_directory;
    int m_crashAfterWrites = 0;
    int m_writes = 0;
};

} // namespace keld_driver
