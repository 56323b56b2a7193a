#include "app/shell/link_forwarding.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <QDebug>
#include <QFile>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace link_forwarding {

namespace {

QString basePrefix()
{
    return QStringLiteral("vornostle-links-");
}

#ifdef Q_OS_WIN
QString windowsUserPart()
{
    const QString name = qEnvironmentVariable("USERNAME");
    if (name.isEmpty()) {
        return QStringLiteral("user");
    }
    QString part;
    part.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
                          || u == '.' || u == '_' || u == '-';
        part += kept ? c : QChar(u'_');
    }
    return part;
}
#endif

} // namespace

#ifdef Q_OS_UNIX
namespace {

// True when folder is a folder (not a link to one) that only this user can open.
bool privateFolder(const QByteArray &folder)
{
    struct stat status = {};
    return ::lstat(folder.constData(), &status) == 0 && S_ISDIR(status.st_mode)
           && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

} // namespace
#endif

QString channelName()
{
#ifdef Q_OS_WIN
    return basePrefix() + windowsUserPart();
#else
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QDir(QDir::tempPath()).filePath(basePrefix() + QString::number(::geteuid()));
        // Made private; a folder of that name made by someone else, or opened to others, fails
        // the check below and is never used.
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
    }
    if (!privateFolder(QFile::encodeName(folder))) {
        qWarning().noquote() << "link channel: the folder" << folder
                             << "is not the user's own private folder; links are not forwarded";
        return {};
    }
    return QDir(folder).filePath(QStringLiteral("vornostle-links"));
#endif
}

bool peerIsThisUser([[maybe_unused]] qintptr descriptor)
{
#ifdef Q_OS_LINUX
    struct ucred peer = {};
    socklen_t size = sizeof peer;
    return descriptor >= 0
           && ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
           && size == sizeof peer && peer.uid == ::geteuid();
#else
    // The channel's folder (Unix) or the pipe's access list (Windows) admits this user only.
    return true;
#endif
}

QByteArray encodeRequest(const QString &link)
{
    QByteArray bytes = link.toUtf8();
    if (quint64(bytes.size()) > maxLinkBytes) {
        bytes.clear();
    }
    QByteArray request(magic, sizeof magic);
    char length[4];
    qToLittleEndian<quint32>(quint32(bytes.size()), length);
    request.append(length, sizeof length);
    request.append(bytes);
    return request;
}

Decoded decodeRequest(const QByteArray &received)
{
    const qsizetype checked = std::min<qsizetype>(received.size(), qsizetype(sizeof magic));
    if (QByteArrayView(received.constData(), checked) != QByteArrayView(magic, checked)) {
        return {DecodeStatus::Invalid, {}};
    }
    if (received.size() < headerBytes) {
        return {DecodeStatus::NeedMore, {}};
    }
    const quint32 length = qFromLittleEndian<quint32>(received.constData() + sizeof magic);
    if (length > maxLinkBytes) {
        return {DecodeStatus::Invalid, {}};
    }
    if (received.size() < headerBytes + qsizetype(length)) {
        return {DecodeStatus::NeedMore, {}};
    }
    if (received.size() > headerBytes + qsizetype(length)) {
        // One request per connection: anything after it is not this protocol.
        return {DecodeStatus::Invalid, {}};
    }
    return {DecodeStatus::Complete, QString::fromUtf8(received.constData() + headerBytes, length)};
}

} // namespace link_forwarding
