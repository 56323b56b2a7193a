#include "app/shell/links.h"

#include "app/core/origin.h"
#include "app/shell/link_forwarding.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLoggingCategory>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

namespace presentation {

std::optional<QString> inviteFromUri(const QUrl &uri, const QString &webHost)
{
    const QString scheme = uri.scheme();
    const bool web = scheme == QLatin1String("https") && !webHost.isEmpty()
                     && uri.host().compare(webHost, Qt::CaseInsensitive) == 0
                     && uri.path().startsWith(QLatin1String("/play"));
    const bool app = scheme == QLatin1String("vornostle") && uri.host() == QLatin1String("join");
    if (!web && !app) {
        return std::nullopt;
    }
    const QUrlQuery query(uri);
    if (!query.hasQueryItem(QStringLiteral("invite"))) {
        return std::nullopt;
    }
    const QString code =
        query.queryItemValue(QStringLiteral("invite"), QUrl::FullyDecoded).toUpper();
    // Whole-value match: a bare "$" would also take a code followed by a newline.
    static const QRegularExpression alphabet(
        QRegularExpression::anchoredPattern(QStringLiteral("[ACDEFHJKMNPRTUVWXY34679]{6}")));
    if (!alphabet.match(code).hasMatch()) {
        return std::nullopt;
    }
    return code;
}

std::optional<QString> inviteFromUri(const QUrl &uri)
{
    return inviteFromUri(uri, api::webHost());
}

} // namespace presentation

namespace links {

namespace {

Q_LOGGING_CATEGORY(lcLinks, "vorn.links")

} // namespace

std::optional<QString> startLink(const QStringList &arguments)
{
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString &argument = arguments[index];
        if (argument.startsWith(QLatin1String("vornostle:"), Qt::CaseInsensitive)
            || argument.startsWith(QLatin1String("https:"), Qt::CaseInsensitive)) {
            return argument;
        }
    }
    return std::nullopt;
}

namespace {

// NoChannel: nobody listens (yet); Refused: the other end is another user's.
enum class Forwarded { NoChannel, Refused, NoAnswer, Taken };

Forwarded forward(const QString &channel, const QString &link, int connectMilliseconds,
                  int answerMilliseconds)
{
    if (channel.isEmpty()) {
        return Forwarded::NoChannel;
    }
    QLocalSocket socket;
    socket.connectToServer(channel);
    if (!socket.waitForConnected(connectMilliseconds)) {
        return Forwarded::NoChannel;
    }
    if (!link_forwarding::peerIsThisUser(socket.socketDescriptor())) {
        qCWarning(lcLinks) << "the link channel is served by another user: nothing sent";
        return Forwarded::Refused;
    }
    socket.write(link_forwarding::encodeRequest(link));
    if (!socket.waitForBytesWritten(link_forwarding::waitMilliseconds)) {
        return Forwarded::NoAnswer;
    }
    QElapsedTimer clock;
    clock.start();
    QByteArray answer;
    while (answer.isEmpty()) {
        const qint64 left = answerMilliseconds - clock.elapsed();
        if (left <= 0 || !socket.waitForReadyRead(int(left))) {
            break;
        }
        answer += socket.readAll();
    }
    answer += socket.readAll();
    return answer.startsWith(link_forwarding::accepted) ? Forwarded::Taken : Forwarded::NoAnswer;
}

} // namespace

bool forwardToRunning(const QString &link, int answerMilliseconds)
{
    return forward(link_forwarding::channelName(), link, link_forwarding::waitMilliseconds,
                   answerMilliseconds)
           == Forwarded::Taken;
}

HeldLaunch forwardWhileHeld(const QString &link, const std::function<bool()> &takeLock,
                            int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    const QString channel = link_forwarding::channelName();
    while (true) {
        if (takeLock()) {
            return HeldLaunch::LockFreed;
        }
        const qint64 left = milliseconds - clock.elapsed();
        if (left <= 0) {
            return HeldLaunch::NotDelivered;
        }
        // Once connected, the request is in the game's hands: its answer may wait until its
        // event loop runs, so the rest of the time goes to the answer and nothing is sent twice.
        switch (forward(channel, link,
                        int(std::min<qint64>(left, link_forwarding::waitMilliseconds)),
                        int(std::max<qint64>(left, link_forwarding::waitMilliseconds)))) {
        case Forwarded::Taken:
            return HeldLaunch::Delivered;
        case Forwarded::Refused:
        case Forwarded::NoAnswer:
            return HeldLaunch::NotDelivered;
        case Forwarded::NoChannel:
            break;
        }
        QThread::msleep(100);
    }
}

AppLinks::AppLinks(std::optional<QString> initialLink, QObject *parent)
    : QObject(parent)
    , m_initialLink(std::move(initialLink))
{}

AppLinks::~AppLinks() = default;

bool AppLinks::listen(const QString &channelName)
{
    const QString name = channelName.isEmpty() ? link_forwarding::channelName() : channelName;
    if (name.isEmpty()) {
        return false;
    }
    // Listening replaces a socket file of the same name (Qt moves its private socket into
    // place), so a game that answers on the channel is asked first; a file nobody answers on
    // was left by a game that ended without closing it.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(200)) {
        qCWarning(lcLinks) << "another running game holds the link channel";
        return false;
    }
    QLocalServer::removeServer(name);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        qCWarning(lcLinks).noquote() << "link channel:" << server->errorString();
        delete server;
        return false;
    }
    m_server = server;
    connect(server, &QLocalServer::newConnection, this, &AppLinks::accept);
    return true;
}

QString AppLinks::channelName() const
{
    return m_server ? m_server->serverName() : QString();
}

void AppLinks::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!link_forwarding::peerIsThisUser(socket->socketDescriptor())) {
            qCWarning(lcLinks) << "refused a connection from another user on the link channel";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // A caller that connects and never completes its request is dropped.
        QTimer::singleShot(link_forwarding::waitMilliseconds * 2, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
    }
}

void AppLinks::read(QLocalSocket *socket)
{
    QByteArray received = socket->property("received").toByteArray() + socket->readAll();
    const link_forwarding::Decoded decoded = link_forwarding::decodeRequest(received);
    switch (decoded.status) {
    case link_forwarding::DecodeStatus::NeedMore:
        socket->setProperty("received", received);
        return;
    case link_forwarding::DecodeStatus::Invalid:
        qCWarning(lcLinks) << "refused a malformed request on the link channel";
        socket->abort();
        socket->deleteLater();
        return;
    case link_forwarding::DecodeStatus::Complete:
        break;
    }
    socket->setProperty("received", QByteArray());
    socket->write(QByteArray(1, link_forwarding::accepted));
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT raiseRequested();
    if (!decoded.link.isEmpty()) {
        receive(decoded.link);
    }
}

void AppLinks::subscribe(QObject *context, std::function<void(QString)> onLink)
{
    m_context = context;
    m_onLink = std::move(onLink);
    const QStringList pending = std::exchange(m_pending, {});
    for (const QString &link : pending) {
        receive(link);
    }
}

void AppLinks::unsubscribe()
{
    m_context.clear();
    m_onLink = nullptr;
}

void AppLinks::receive(const QString &link)
{
    if (!m_context || !m_onLink) {
        m_pending.append(link);
        return;
    }
    // The subscriber may navigate and delete screens: deliver between events. The call belongs
    // to this receiver (it runs only while the receiver lives); a subscriber that went away or
    // unsubscribed meanwhile leaves the link kept for the next one.
    QTimer::singleShot(0, this, [this, link] {
        if (m_context && m_onLink) {
            m_onLink(link);
        } else {
            m_pending.append(link);
        }
    });
}

} // namespace links
