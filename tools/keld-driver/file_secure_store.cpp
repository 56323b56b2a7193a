/*
 * Keeps each value in a file named after its key and turns failures into SecureStoreError. Keys
 * pass through pathOf() before any file is touched. A write goes through a temporary file, a
 * flush, a rename and a flush of the directory, in that order, and only then counts towards the
 * planned crash. The coroutines never suspend: they do blocking file calls and finish within the
 * call.
 */
#include "tools/keld-driver/file_secure_store.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keld_driver {

namespace {

// Adds the system's text for errno to the message. Being noreturn, it needs no return after it in
// the callers.
[[noreturn]] void fail(const QString &what)
{
    throw platform::SecureStoreError(what + QStringLiteral(": ")
                                     + QString::fromLocal8Bit(std::strerror(errno)));
}

// write() may take fewer bytes than asked: if 4 of 10 are taken, the next call starts at offset 4
// with 6 left. A call broken off by a signal is tried again.
void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(QStringLiteral("cannot write the store"));
        }
        done += written;
    }
}

void syncPath(const QByteArray &path, int flags)
{
    const int fd = ::open(path.constData(), flags);
    if (fd < 0) {
        fail(QStringLiteral("cannot open the store"));
    }
    const int result = ::fsync(fd);
    ::close(fd);
    if (result != 0) {
        fail(QStringLiteral("cannot flush the store"));
    }
}

} // namespace

FileSecureStore::FileSecureStore(QString directory, int crashAfterWrites)
    : m_directory(std::move(directory))
    , m_crashAfterWrites(crashAfterWrites)
{
    QDir().mkpath(m_directory);
}

QString FileSecureStore::pathOf(const QString &key) const
{
    static const QRegularExpression keyPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9._-]{1,64}")));
    // The pattern alone would admit "." and "..", hence the test for a leading dot.
    if (!keyPattern.match(key).hasMatch() || key.startsWith(QLatin1Char('.'))) {
        throw platform::SecureStoreError(QStringLiteral("invalid store key"));
    }
    return m_directory + QLatin1Char('/') + key;
}

QCoro::Task<std::optional<QString>> FileSecureStore::read(QString key)
{
    QFile file(pathOf(key));
    // A missing key gives nullopt, which callers can tell from a stored empty string.
    if (!file.exists()) {
        co_return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw platform::SecureStoreError(QStringLiteral("cannot read the store"));
    }
    co_return QString::fromUtf8(file.readAll());
}

QCoro::Task<> FileSecureStore::write(QString key, QString value)
{
    const QByteArray path = QFile::encodeName(pathOf(key));
    const QByteArray temporary = path + ".tmp";
    // O_TRUNC clears what an interrupted write may have left under this name.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail(QStringLiteral("cannot create a store file"));
    }
    try {
        writeAll(fd, value.toUtf8());
        if (::fsync(fd) != 0) {
            fail(QStringLiteral("cannot flush the store"));
        }
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.constData());
        throw;
    }
    ::close(fd);
    // Only after the flush above; otherwise a crash could leave the final name on incomplete data.
    if (::rename(temporary.constData(), path.constData()) != 0) {
        fail(QStringLiteral("cannot replace a store file"));
    }
    // The rename is a change to the directory, so it needs a flush of its own to last.
    syncPath(QFile::encodeName(m_directory), O_RDONLY | O_DIRECTORY);
    ++m_writes;
    // With 3 the process ends after the third completed write; 0 turns this off.
    if (m_crashAfterWrites > 0 && m_writes == m_crashAfterWrites) {
        ::_exit(crashExitCode);
    }
    co_return;
}

QCoro::Task<> FileSecureStore::remove(QString key)
{
    const QByteArray path = QFile::encodeName(pathOf(key));
    // Removing a key that is not there counts as success.
    if (::unlink(path.constData()) != 0 && errno != ENOENT) {
        fail(QStringLiteral("cannot remove a store file"));
    }
    co_return;
}

} // namespace keld_driver
