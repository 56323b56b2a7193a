#pragma once

#include "app/shell/link_forwarding.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace presentation {

// The invitation code a link carries: https on webHost with a path that begins with "/play", or
// the scheme "vornostle" with the host "join"; the code is the query member "invite",
// upper-cased, and must be six symbols of the invitation alphabet, the whole value. Any other
// link, a missing member or a code that does not match gives none.
std::optional<QString> inviteFromUri(const QUrl &uri, const QString &webHost);
// The same on the game's web host (api::webHost).
std::optional<QString> inviteFromUri(const QUrl &uri);

} // namespace presentation

namespace links {

// The link a launch was started with: the first argument after the program's name that reads
// as a "vornostle:" or https address. Options and anything else are not links.
std::optional<QString> startLink(const QStringList &arguments);

// Hands link (empty: none, only raise the window) to the game already running for this user.
// True when it took it: the launch then has nothing more to do. Waits at most
// link_forwarding::waitMilliseconds for the connection and answerMilliseconds for the answer;
// runs before the event loop.
bool forwardToRunning(const QString &link,
                      int answerMilliseconds = link_forwarding::waitMilliseconds);

// How long a launch that found the game's data held keeps trying to hand its link over while
// the game holding it is still starting (its channel not answering yet).
inline constexpr int forwardingMilliseconds = 20000;

enum class HeldLaunch {
    Delivered,    // the running game took the link: the launch ends with status 0
    LockFreed,    // the game holding the data ended meanwhile: the launch starts as the game
    NotDelivered, // nothing took the link in time: the launch ends with an error
};

// The launch of a game whose data another game holds: hands link to it, trying again every
// 100 ms while nothing answers on the channel, for at most milliseconds in all. Before each try
// takeLock is asked to take the data lock; when it can, the holder has ended. Once a connection
// is made the answer is awaited for the rest of the time, so one link is never sent twice.
HeldLaunch forwardWhileHeld(const QString &link, const std::function<bool()> &takeLock,
                            int milliseconds = forwardingMilliseconds);

// The app-link receiver: the link that started the program and the links that reach it while it
// runs, forwarded by later launches over the per-user channel. Links that arrive before anyone
// subscribed are kept in order and handed to the subscriber when it subscribes, so none is lost
// between start-up and the root window. Owned by the program's entry for its whole life.
class AppLinks final : public QObject
{
    Q_OBJECT

public:
    explicit AppLinks(std::optional<QString> initialLink = {}, QObject *parent = nullptr);
    ~AppLinks() override;

    // Listens on the per-user channel (or channelName when given, for tests). False when the
    // channel is held by another running game or cannot be made; the game then runs without
    // receiving links.
    bool listen(const QString &channelName = {});
    QString channelName() const;

    // The link that started the program.
    const std::optional<QString> &initialLink() const noexcept { return m_initialLink; }

    // One subscriber at a time, for as long as context lives: it gets the kept links at once,
    // then each link as it arrives.
    void subscribe(QObject *context, std::function<void(QString)> onLink);
    void unsubscribe();

    // A link that reached the program (the channel calls it; tests may too).
    void receive(const QString &link);

Q_SIGNALS:
    // A later launch asked for the window to come forward (with or without a link).
    void raiseRequested();

private:
    void accept();
    void read(QLocalSocket *socket);

    std::optional<QString> m_initialLink;
    QLocalServer *m_server = nullptr;
    QPointer<QObject> m_context;
    std::function<void(QString)> m_onLink;
    QStringList m_pending;
};

} // namespace links
