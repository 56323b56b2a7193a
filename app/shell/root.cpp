#include "app/shell/root.h"

#include "app/core/api.h"
#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/core/json_fields.h"
#include "app/core/lifecycle.h"
#include "app/kit/dialogs.h"
#include "app/kit/display.h"
#include "app/kit/widgets.h"
#include "app/shell/banner.h"
#include "app/shell/controls.h"
#include "app/shell/focus.h"
#include "app/shell/links.h"
#include "app/shell/routes.h"
#include "app/shell/stand_ins.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#ifdef __GLIBC__
#include <malloc.h>
#endif

Q_LOGGING_CATEGORY(lcShell, "vorn.shell")

namespace shell {

namespace {

QCoro::Task<> initializeThenRoute(QPointer<VornOstle> root,
                                  std::shared_ptr<GameController> controller, QUrl baseAddress)
{
    co_await controller->initialize();
    if (!root || root->disposed() || controller->disposed()) {
        co_return;
    }
    if (QUrlQuery(baseAddress).queryItemValue(QStringLiteral("screen"))
        == QLatin1String("settings")) {
        controller->go(QStringLiteral("settings"));
    }
}

} // namespace

// The one application-wide filter of key and pointer input: only it sees every key (Tab and the
// arrows are used up by widgets before their own key handlers run).
class VornOstle::KeyFilter final : public QObject
{
public:
    explicit KeyFilter(VornOstle *root)
        : m_root(root)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
            if (ours(watched)) {
                m_root->pointerPressed();
            }
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // Keys are left to an open popup (a combo box's list, a menu).
            if (QApplication::activePopupWidget() || !ours(watched)) {
                break;
            }
            // A key travels from the focused widget up to its parents; take it once, where it
            // starts.
            QWidget *focused = QApplication::focusWidget();
            auto *receiver = static_cast<QWidget *>(watched);
            if (focused ? receiver != focused : receiver != m_root) {
                break;
            }
            return m_root->keyEvent(receiver, static_cast<QKeyEvent *>(event));
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool ours(QObject *watched) const
    {
        return watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == m_root;
    }

    VornOstle *m_root;
};

VornOstle::VornOstle(std::shared_ptr<GameController> controller, links::AppLinks *links,
                     RootOptions options, QWidget *parent)
    : QWidget(parent)
    , m_controller(std::move(controller))
    , m_links(links)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("vorn-ostle"));
    setWindowTitle(QStringLiteral("Vorn Ostle"));
    setMinimumSize(320, 400);

    m_background = new ui::GameBackground(ui::backgroundFor(m_controller->screen()), nullptr, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_background);
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("screen-column"));
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_banner = new Banner(m_controller, m_column);
    column->addWidget(m_banner);
    m_background->setContent(m_column);
    m_snackBar = new SnackBar(this, m_options.timing.snackBar);
    m_ports = ui::Ports::system();
    if (m_options.clipboard)
        m_ports.clipboard = m_options.clipboard;
    if (m_options.urlLauncher)
        m_ports.urlLauncher = m_options.urlLauncher;
    m_ports.snackBar = [root = QPointer<VornOstle>(this)](const QString &text) {
        if (root && !root->disposed())
            root->showSnackBar(text);
    };
    m_focusRing = new FocusRing(this);
    // 2, 3. The hubs, before the first screen: every screen is built with the input hub.
    m_controls = m_options.controls ? m_options.controls(m_controller)
                                    : std::make_unique<ControlsHub>(m_controller, nullptr);
    m_controls->setOnAction([this](const QString &name) { action(name); });
    m_controls->setOnNotice([this](const QString &key) {
        if (!m_disposed) {
            showSnackBar(m_controller->t(key));
        }
    });
    m_audio = m_options.audio ? m_options.audio(m_controller) : std::make_unique<SilentAudio>();
    route();

    // 1. The lifecycle: the game starts in the foreground, so the window's first activation is
    // not a resume (it would take the busy flag from start-up's connect).
    m_lifecycle = std::make_unique<lifecycle::DesktopLifecycle>([this] { resumed(); },
                                                                [this] { backgrounded(); });
    m_lifecycle->watch(this);
    // 4. Voiced lines go to the audio hub.
    GameAudio *audio = m_audio.get();
    m_controller->onLine = [audio](QString lineId) {
        detached::start(audio->line(std::move(lineId)), "voiced line");
    };
    m_controller->onStopLine = [audio] { audio->stopLine(); };
    // 5. The listener.
    m_listener = connect(m_controller.get(), &GameController::updated, this, &VornOstle::observe);
    m_keyFilter = std::make_unique<KeyFilter>(this);
    qApp->installEventFilter(m_keyFilter.get());
    // 6. The input hub starts.
    detached::start(m_controls->start(), "controls start");
    // 7. The game initialises and connects.
    detached::start(
        initializeThenRoute(QPointer<VornOstle>(this), m_controller, m_options.baseAddress),
        "initialize");
    // 8. Links that reach the running program, the ones that came before this window included.
    if (m_links) {
        m_links->subscribe(this, [this](const QString &link) { takeLink(link); });
        connect(m_links, &links::AppLinks::raiseRequested, this, [this] {
            if (isMinimized()) {
                showNormal();
            }
            raise();
            activateWindow();
        });
    }
}

VornOstle::~VornOstle()
{
    dispose();
}

void VornOstle::dispose()
{
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    m_lifecycle.reset();
    if (m_links) {
        m_links->unsubscribe();
        disconnect(m_links, nullptr, this, nullptr);
    }
    disconnect(m_listener);
    if (m_keyFilter) {
        qApp->removeEventFilter(m_keyFilter.get());
        m_keyFilter.reset();
    }
    m_controls->dispose();
    m_audio->dispose();
    m_controller->onLine = nullptr;
    m_controller->onStopLine = nullptr;
    m_controller->dispose();
}

bool VornOstle::dialogOnTop() const
{
    return ui::DialogHost::of(const_cast<VornOstle *>(this)).depth() > 0;
}

bool VornOstle::unfinishedOnScreen() const
{
    return m_controller->presentation().snapshot && !m_controller->finished();
}

bool VornOstle::inDuel() const
{
    return m_controller->screen() == QLatin1String("battle") && !dialogOnTop()
           && !m_controller->finished() && !m_controller->duelNeedsRetry();
}

void VornOstle::action(const QString &name)
{
    if (m_disposed) {
        return;
    }
    detached::start(m_audio->unlock(), "audio unlock");
    // The keys of a capture only bind.
    if (m_controls->capturing()) {
        return;
    }
    // The keyboard's keys never reach the hub from a text field (keyEvent keeps them there), so
    // an action while one has the focus comes from a pad: back and the directions leave the
    // field, so a player with only a pad is never held in it; confirm would type into it.
    if (name == QLatin1String("confirm") && insideTextField(QApplication::focusWidget())) {
        return;
    }
    if (inDuel()) {
        if (name == QLatin1String("left")) {
            m_controller->select(0);
            return;
        }
        if (name == QLatin1String("right")) {
            m_controller->select(1);
            return;
        }
        if (name == QLatin1String("confirm")) {
            detached::start(m_controller->choose(), "choose");
            return;
        }
    }
    if (name == QLatin1String("back")) {
        if (dialogOnTop()) {
            ui::DialogHost::of(this).back();
        } else if (m_controller->screen() != QLatin1String("home")) {
            m_controls->cancelCapture();
            m_controller->go(QStringLiteral("home"));
        }
        return;
    }
    QWidget *focused = QApplication::focusWidget();
    if (name == QLatin1String("confirm")) {
        if (focused && focused != this && isAncestorOf(focused)) {
            activate(focused);
        }
        return;
    }
    if (const auto direction = directionOf(name)) {
        ui::DialogHost &host = ui::DialogHost::of(this);
        QWidget *scope = host.top() ? static_cast<QWidget *>(host.top()) : this;
        m_focusRing->setKeyboardMode(true);
        moveFocus(scope, *direction);
        const auto duration = ui::displaySettings().reducedMotion() ? std::chrono::milliseconds(0)
                                                                    : m_options.timing.scroll;
        // After the next frame, once the focus move has been laid out.
        QTimer::singleShot(0, this, [this, duration] {
            QWidget *now = QApplication::focusWidget();
            if (!m_disposed && now && isAncestorOf(now)) {
                scrollIntoView(now, duration);
            }
        });
    }
}

bool VornOstle::keyEvent(QWidget *, QKeyEvent *event)
{
    if (m_disposed) {
        return false;
    }
    m_controls->observeKeyboard(event);
    if (event->type() == QEvent::KeyPress
        && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        m_focusRing->setKeyboardMode(true);
    }
    if (!m_controls->capturing() && insideTextField(QApplication::focusWidget())) {
        return false;
    }
    return m_controls->key(event);
}

void VornOstle::pointerPressed()
{
    if (m_disposed) {
        return;
    }
    m_focusRing->setKeyboardMode(false);
    detached::start(m_audio->unlock(), "audio unlock");
}

void VornOstle::observe()
{
    if (m_disposed) {
        return;
    }
    GameController &game = *m_controller;
    // 1. Duel cues.
    m_audio->observe();
    // 2. A new screen: feedback of the old one stops, the page is replaced, and the focus returns
    // to the window once the new page is laid out.
    const QString screen = game.screen();
    if (m_seenScreen != screen) {
        m_seenScreen = screen;
        // A key capture belongs to the controls page; leaving it by any path ends the capture,
        // or every later key and pad action would be ignored and bound unseen.
        if (screen != QLatin1String("controls")) {
            m_controls->cancelCapture();
        }
        detached::start(m_controls->stop(), "controls stop");
        m_audio->stopLine();
        route();
        focusRootLater();
        // Once the old page is deleted, the memory it and the pictures only it used held goes
        // back to the system: the allocator would otherwise keep the freed pixel buffers
        // resident, and each screen change would leave the game larger.
        QTimer::singleShot(1000, this, [] {
#ifdef __GLIBC__
            malloc_trim(0);
#endif
        });
    }
    m_banner->refresh();
    if (game.ready() != m_loggedReady) {
        m_loggedReady = game.ready();
        // The account id is no secret (an opponent's seat shows it); it tells runs apart in logs.
        qCInfo(lcShell).noquote()
            << (m_loggedReady ? QStringLiteral("ready, account ")
                                    + fields::text(game.profile(), "account_id").value_or("none")
                              : QStringLiteral("not ready"));
    }
    // 3. Feedback switched off stops at once.
    if (m_seenHaptics != game.haptics()) {
        m_seenHaptics = game.haptics();
        if (!game.haptics()) {
            detached::start(m_controls->stop(), "controls stop");
        }
    }
    if (m_seenRumble != game.rumble()) {
        m_seenRumble = game.rumble();
        if (!game.rumble()) {
            detached::start(m_controls->stop(), "controls stop");
        }
    }
    const Presentation &presentation = game.presentation();
    const keld_client::Json snapshot =
        presentation.snapshot ? *presentation.snapshot : keld_client::Json::object();
    const std::optional<QString> matchId = fields::textOrNumber(snapshot, "match_id");
    // 4. The highlighted card moved in a duel.
    const int index = game.selectedIndex();
    if (m_seenIndex != index) {
        if (m_seenIndex && screen == QLatin1String("battle") && !presentation.lastRound) {
            detached::start(m_audio->cue(QStringLiteral("choose")), "choose cue");
            detached::start(m_controls->vibration(false), "vibration");
        }
        m_seenIndex = index;
    }
    // 5. A round waits to be revealed.
    if (presentation.lastRound) {
        const auto round = fields::textOrNumber(*presentation.lastRound, "round");
        const QString key =
            matchId.value_or(QString()) + QLatin1Char(':') + round.value_or(QString());
        if (m_seenReveal != key) {
            m_seenReveal = key;
            detached::start(m_controls->vibration(true), "vibration");
        }
    }
    // 6. A finished match was saved.
    if (game.finished() && fields::isTrue(snapshot, "saved") && !presentation.lastRound) {
        const QString id = matchId.value_or(QString());
        if (m_seenResult != id) {
            m_seenResult = id;
            detached::start(m_controls->vibration(true), "vibration");
        }
    }
    // 7. Music and sounds follow the settings.
    detached::start(m_audio->sync(), "audio sync");
}

void VornOstle::route()
{
    const QString screen = m_controller->screen();
    m_background->setOptions(ui::backgroundFor(screen));
    const QString routed = routedKey(screen);
    if (routed == m_routed && m_screen) {
        return;
    }
    m_routed = routed;
    auto *column = static_cast<QVBoxLayout *>(m_column->layout());
    if (m_screen) {
        // The old page may be running the handler that changed the screen: it goes between
        // events.
        column->removeWidget(m_screen);
        m_screen->hide();
        m_screen->deleteLater();
    }
    m_screen = makeScreen(routed, ScreenContext{m_controller, m_controls.get(), m_ports});
    m_screen->setParent(m_column);
    column->addWidget(m_screen, 1);
    m_screen->show();
    qCInfo(lcShell).noquote() << "screen" << routed;
}

void VornOstle::focusRootLater()
{
    QTimer::singleShot(0, this, [this] {
        if (!m_disposed && !dialogOnTop()) {
            setFocus(Qt::OtherFocusReason);
        }
    });
}

void VornOstle::takeLink(const QString &link)
{
    if (m_disposed) {
        return;
    }
    const auto code = presentation::inviteFromUri(QUrl(link));
    if (!code) {
        return;
    }
    m_controller->setInviteCode(code);
    qCInfo(lcShell).noquote() << "invitation" << *code;
    if (unfinishedOnScreen()) {
        showSnackBar(m_controller->t(QStringLiteral("error.ALREADY_ACTIVE")));
        m_controller->changed();
    } else {
        m_controller->go(QStringLiteral("friend"));
    }
}

void VornOstle::showSnackBar(const QString &text)
{
    m_snackBar->show(text);
}

void VornOstle::resumed()
{
    if (m_disposed) {
        return;
    }
    detached::start(m_controls->refreshConnections(), "controls refresh");
    lifecycle::resumeGame(m_controller);
    detached::start(m_audio->sync(), "audio sync");
}

void VornOstle::backgrounded()
{
    if (m_disposed) {
        return;
    }
    m_controls->clearKeyboardEvidence();
    lifecycle::backgroundGame(m_controller);
    detached::start(m_audio->pause(), "audio pause");
    detached::start(m_controls->stop(), "controls stop");
}

} // namespace shell
