#include "app/shell/link_forwarding.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#ifdef Q_OS_UNIX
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

QString channelName()
{
#ifdef Q_OS_WIN
    return basePrefix() + windowsUserPart();
#else
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return QDir(runtime).filePath(QStringLiteral("vornostle-links"));
    }
    return basePrefix() + QString::number(::getuid());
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
