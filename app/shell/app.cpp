#include "app/shell/app.h"

#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/controller.h"
#include "app/core/i18n.h"
#include "app/core/secure_credentials.h"
#include "app/core/origin.h"
#include "app/kit/images.h"
#include "app/kit/theme.h"
#include "app/duel/battle_screen.h"
#include "app/screens/controls.h"
#include "app/screens/deck.h"
#include "app/screens/help.h"
#include "app/screens/home.h"
#include "app/screens/story.h"
#include "app/social/ratings.h"
#include "app/shell/audio.h"
#include "app/shell/controls.h"
#include "app/shell/decoded_pictures.h"
#include "app/shell/licences.h"
#include "app/shell/links.h"
#include "app/shell/media_catalog.h"
#include "app/shell/routes.h"
#include "app/social/friend_screen.h"
#include "app/social/public_lobby_screen.h"
#include "platform/keychain_secure_store.h"
#include "platform/settings_preferences.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QLockFile>
#include <QLoggingCategory>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>
#include <future>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcStart, "vorn.start")

namespace app {

namespace {

QString queryValue(const QUrl &address, const QString &key)
{
    return QUrlQuery(address).queryItemValue(key, QUrl::FullyDecoded);
}

// The startup probe of the cold-start benchmark: with VORN_OSTLE_STARTUP_PROBE set, each phase
// of start-up is written to the error stream as "startup <phase> <ms since main>", and the
// value "quit" ends the program after the first frame of the home screen.
class StartupProbe final : public QObject
{
public:
    StartupProbe()
        : m_mode(qEnvironmentVariable("VORN_OSTLE_STARTUP_PROBE"))
    {
        m_clock.start();
    }
    bool on() const { return !m_mode.isEmpty(); }
    void mark(const char *phase) const
    {
        if (on()) {
            fprintf(stderr, "startup %s %.1f\n", phase, m_clock.nsecsElapsed() / 1e6);
            fflush(stderr);
        }
    }
    // Reports the first paint of window, then (in "quit" mode) ends the program.
    void watchFirstFrame(QWidget *window)
    {
        if (!on()) {
            return;
        }
        m_window = window;
        // The window itself may never paint: its pages cover it. The first paint of any widget
        // in it starts the first frame.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painted && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window) {
            m_painted = true;
            // The frame is on screen once the paint that started it has been flushed.
            QTimer::singleShot(0, this, [this] {
                qApp->removeEventFilter(this);
                mark("first-frame");
                if (m_mode == QLatin1String("quit")) {
                    QCoreApplication::quit();
                }
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_mode;
    QElapsedTimer m_clock;
    QWidget *m_window = nullptr;
    bool m_painted = false;
};

// Starts reading assetPaths on worker threads and has the picture cache take each of them from
// there when it first asks (waiting for the rest of its reading at most), so the first frame
// does not decode its pictures one after the other on the UI thread. They are read from the
// decoded copies kept in the user's cache folder, which the first start writes, so later starts
// do not decode them at all. Any other picture is read through those copies too: the picture
// cache drops what the screens in view no longer use, and a picture read again is then mapped
// from its copy instead of decoded anew.
void readAhead(const QStringList &assetPaths)
{
    static const shell::DecodedPictures decoded(
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
        + QStringLiteral("/pictures"));
    // Two threads: more would only contend with start-up's own work for the cores and memory.
    static QThreadPool readers;
    readers.setMaxThreadCount(2);
    auto pending = std::make_shared<QHash<QString, std::shared_future<QImage>>>();
    for (const QString &path : assetPaths) {
        const QString file = ui::images().resolve(path);
        if (file.isEmpty() || pending->contains(file))
            continue;
        auto promise = std::make_shared<std::promise<QImage>>();
        pending->insert(file, promise->get_future().share());
        readers.start([promise, file] { promise->set_value(decoded.read(file)); });
    }
    ui::images().setReader([pending](const QString &file) {
        if (const auto found = pending->find(file); found != pending->end()) {
            const std::shared_future<QImage> picture = *found;
            pending->erase(found);
            return picture.get();
        }
        return decoded.read(file);
    });
}

#ifdef Q_OS_UNIX
int terminationPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: the event loop reads the byte and quits.
    [[maybe_unused]] const auto written = ::write(terminationPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop like closing the window does, so the game is taken
// down in order and nothing it keeps is cut off halfway.
void quitOnTerminationSignals(QObject *owner)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, terminationPipe) != 0) {
        return;
    }
    auto *notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [notifier] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(terminationPipe[0], &byte, 1);
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
#else
void quitOnTerminationSignals(QObject *) {}
#endif

// The lock on the game's data, a file beside the preferences: it follows the configuration
// folder, so players with folders of their own each have theirs. The lock of a game that was
// killed is taken over (its process is gone).
std::unique_ptr<QLockFile> openDataLock()
{
    const QString folder =
        QFileInfo(platform::SettingsPreferences::defaultFilePath()).absolutePath();
    QDir().mkpath(folder);
    auto lock =
        std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral("vornostle.lock")));
    // Only a lock whose process has ended is stale, however old it is.
    lock->setStaleLockTime(0);
    return lock;
}

// True when this launch holds the lock (or there is no lock to hold: a folder that cannot be
// written fails start-up's own step, which shows the failure page).
bool takeDataLock(QLockFile &lock)
{
    if (lock.isLocked() || lock.tryLock(0)) {
        return true;
    }
    if (lock.error() != QLockFile::LockFailedError) {
        qCWarning(lcStart).noquote() << "data lock" << lock.fileName() << "cannot be made";
        return true;
    }
    return false;
}

// A test hook: VORN_OSTLE_HOLD_START=<ms> holds start-up back after the lock is taken and
// before the link channel listens, as a slow start on a loaded machine would.
void holdStartForTests()
{
    bool number = false;
    const int milliseconds = qEnvironmentVariableIntValue("VORN_OSTLE_HOLD_START", &number);
    if (number && milliseconds > 0) {
        QThread::msleep(std::min(milliseconds, 60000));
    }
}

} // namespace

std::unique_ptr<QWidget> storageFailurePage()
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("storage-failure"));
    page->setWindowTitle(QStringLiteral("Vorn Ostle"));
    page->setAutoFillBackground(true);
    QPalette colours = page->palette();
    colours.setColor(QPalette::Window, ui::palette::darkInk);
    colours.setColor(QPalette::WindowText, ui::palette::lightText);
    page->setPalette(colours);
    auto *layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(32, 32, 32, 32);
    auto *text = new QLabel(QString::fromUtf8(storageFailureText), page.get());
    text->setObjectName(QStringLiteral("storage-failure-text"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(ui::styleFont(ui::bodyStyle(18)));
    layout->addWidget(text);
    return page;
}

QRect firstWindowGeometry(const QRect &available)
{
    const QRect preferred(10, 10, 1280, 720);
    if (!available.isValid() || available.contains(preferred)) {
        return preferred;
    }
    const QSize size = preferred.size().boundedTo(available.size());
    const int x = std::clamp(preferred.x(), available.left(), available.right() - size.width() + 1);
    const int y =
        std::clamp(preferred.y(), available.top(), available.bottom() - size.height() + 1);
    return {QPoint(x, y), size};
}

void registerScreens()
{
    shell::registerScreen(QStringLiteral("home"), [](const shell::ScreenContext &context) {
        return new screens::HomeScreen(context.controller);
    });
    shell::registerScreen(QStringLiteral("help"), [](const shell::ScreenContext &context) {
        return new screens::HelpScreen(context.controller);
    });
    shell::registerScreen(QStringLiteral("decks"), [](const shell::ScreenContext &context) {
        return new screens::DeckScreen(context.controller);
    });
    shell::registerScreen(QStringLiteral("story"), [](const shell::ScreenContext &context) {
        return new screens::StoryScreen(context.controller);
    });
    shell::registerScreen(QStringLiteral("battle"), [](const shell::ScreenContext &context) {
        return new duel::BattleScreen(context.controller);
    });
    shell::registerScreen(QStringLiteral("controls"), [](const shell::ScreenContext &context) {
        return new screens::ControlsScreen(context.controller, context.controls);
    });
    shell::registerScreen(QStringLiteral("friend"), [](const shell::ScreenContext &context) {
        return new social_screens::FriendScreen(context.controller, context.ports);
    });
    shell::registerScreen(QStringLiteral("lobbies"), [](const shell::ScreenContext &context) {
        return new social::PublicLobbyScreen(context.controller);
    });
    shell::registerScreen(QStringLiteral("ratings"), [](const shell::ScreenContext &context) {
        return new social::RatingsScreen(context.controller);
    });
}

Started startApp(StartOptions options)
{
    // 1, 2. The toolkit runs and the link receiver is handed in; the screens take their places in
    // the root window's table; the licences are listed (their texts are read only when the
    // licence page asks).
    registerScreens();
    const QString assetRoot = options.assetRoot.isEmpty() ? assets::root() : options.assetRoot;
    licences::registerShipped(assetRoot);
    Started started;
    // 3. One guarded step: anything that fails here leaves the game without what it keeps on
    // the device.
    try {
        std::shared_ptr<platform::Preferences> preferences =
            options.openPreferences ? options.openPreferences()
                                    : std::make_shared<platform::SettingsPreferences>(
                                        platform::SettingsPreferences::defaultFilePath());
        media::loadCatalog(assetRoot);
        QString tag = queryValue(options.baseAddress, QStringLiteral("lang"));
        if (tag.isEmpty()) {
            tag = preferences->string(QStringLiteral("locale")).value_or(QString());
        }
        if (tag.isEmpty()) {
            tag = options.platformLocale ? options.platformLocale() : QLocale::system().bcp47Name();
        }
        const QString language = i18n::resolveLocale(tag);
        std::shared_ptr<platform::SecureStore> store =
            options.secureStore ? options.secureStore()
                                : std::make_shared<platform::KeychainSecureStore>();
        auto facade = api::VornApi::create(api::serviceOrigin(), api::transport::makeClient(),
                                           QStringLiteral("windows"),
                                           std::make_shared<api::SecureCredentials>(store));
        i18n::Strings strings = i18n::Strings::load(language, assetRoot);
        auto controller =
            GameController::create(facade, std::move(preferences), std::move(strings), assetRoot);
        controller->setInviteCode(presentation::inviteFromUri(options.baseAddress));
        if (options.links) {
            // A start link that cannot be read leaves the code of the base address.
            try {
                if (const auto link = options.links->initialLink()) {
                    controller->setInviteCode(presentation::inviteFromUri(QUrl(*link)));
                }
            } catch (const std::exception &error) {
                qCWarning(lcStart) << "start link:" << error.what();
            }
        }
        shell::RootOptions root = options.root;
        root.baseAddress = options.baseAddress;
        started.root = std::make_unique<shell::VornOstle>(controller, options.links, root);
    } catch (const std::exception &error) {
        // 4. The failure page, and nothing else.
        qCWarning(lcStart).noquote() << "start-up failed:" << error.what();
        started.root.reset();
        started.failurePage = storageFailurePage();
    }
    return started;
}

int main(int argc, char **argv)
{
    StartupProbe probe;
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("vornostle"));
    application.setApplicationDisplayName(QStringLiteral("Vorn Ostle"));
    application.setDesktopFileName(QStringLiteral("vornostle"));
    probe.mark("application");

    // One game per user: the game holds a lock on what it keeps on the device before it opens
    // any of it. A later launch hands its link to the game holding the lock and ends; it never
    // becomes a second game on the same data.
    const std::optional<QString> link = links::startLink(application.arguments());
    std::unique_ptr<QLockFile> dataLock = openDataLock();
    if (!takeDataLock(*dataLock)) {
        switch (links::forwardWhileHeld(link.value_or(QString()),
                                        [&dataLock] { return takeDataLock(*dataLock); })) {
        case links::HeldLaunch::Delivered:
            return 0;
        case links::HeldLaunch::NotDelivered:
            fprintf(stderr,
                    "Vorn Ostle is already running for this user (its data is locked in %s), "
                    "but it did not take the link: nothing was started.\n",
                    qPrintable(QDir::toNativeSeparators(dataLock->fileName())));
            return 1;
        case links::HeldLaunch::LockFreed:
            break;
        }
    }
    holdStartForTests();
    links::AppLinks appLinks(link);
    appLinks.listen();
    quitOnTerminationSignals(&application);
    probe.mark("links");
    // The game opens on the home screen in a window of at most 1280x720, inside the screen.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect windowGeometry =
        firstWindowGeometry(screen ? screen->availableGeometry() : QRect());
    readAhead(screens::homeScreenPictures(windowGeometry.width()));

    const QString assetRoot = assets::root();
    if (const QStringList missing = ui::loadFonts(assetRoot + QStringLiteral("/fonts"));
        !missing.isEmpty()) {
        qCWarning(lcStart) << "fonts not registered:" << missing;
    }
    ui::installGameTheme(application);
    probe.mark("theme");

    StartOptions options;
    options.assetRoot = assetRoot;
    options.links = &appLinks;
    // Music, cues and voiced lines; the keyboard and the pads.
    options.root.audio = audio::makeGameAudio;
    options.root.controls = shell::makeControls;
    Started started = startApp(std::move(options));
    probe.mark("root");
    QWidget *window = started.window();
    window->resize(windowGeometry.size());
    window->move(windowGeometry.topLeft());
    probe.watchFirstFrame(window);
    window->show();
    probe.mark("shown");

    const int status = application.exec();
    // Down in order while the event loop's objects still exist: the hubs, then the controller,
    // which closes the service facade.
    if (started.root) {
        started.root->dispose();
    }
    started.root.reset();
    started.failurePage.reset();
    return status;
}

} // namespace app
