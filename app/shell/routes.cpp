/*
 * Turns a screen key into the widget that shows it. makeScreen() first folds the key onto a routed
 * one, then asks the factory registered for that key, and falls back to PlaceholderScreen when
 * there is none or it returns null. The factories sit in one process-wide table without a lock, so
 * registering and building belong on the same thread. The placeholder holds the controller weakly
 * and renews its texts on the controller's updated signal.
 */
#include "app/shell/routes.h"

#include "app/core/controller.h"
#include "app/kit/bindings.h"

#include <QGridLayout>
#include <QHash>
#include <QScrollArea>
#include <QVBoxLayout>

namespace shell {

namespace {

QHash<QString, ScreenFactory> &factories()
{
    // Built on the first call, so a registration made during static initialisation finds a
    // constructed table whatever the order of the source files.
    static QHash<QString, ScreenFactory> table;
    return table;
}

} // namespace

const QStringList &routedKeys()
{
    // The order matters: the placeholder's home version lays out its buttons in this sequence.
    static const QStringList keys{
        QStringLiteral("decks"),   QStringLiteral("story"),    QStringLiteral("help"),
        QStringLiteral("battle"),  QStringLiteral("friend"),   QStringLiteral("lobbies"),
        QStringLiteral("queue"),   QStringLiteral("ratings"),  QStringLiteral("settings"),
        QStringLiteral("account"), QStringLiteral("controls"), QStringLiteral("home"),
    };
    return keys;
}

QString routedKey(const QString &screenKey)
{
    // The match is exact and case-sensitive: "decks" stays "decks", while "Decks" or an empty key
    // becomes "home".
    return routedKeys().contains(screenKey) ? screenKey : QStringLiteral("home");
}

void registerScreen(const QString &routedKey, ScreenFactory factory)
{
    // The key is stored as given. One outside routedKeys() is never looked up, because
    // makeScreen() searches only for folded keys.
    if (factory) {
        factories().insert(routedKey, std::move(factory));
    } else {
        factories().remove(routedKey);
    }
}

QWidget *makeScreen(const QString &key, const ScreenContext &context)
{
    const QString routed = routedKey(key);
    if (const auto found = factories().constFind(routed); found != factories().constEnd()) {
        // The factory is called through an iterator into the table, so it must not register or
        // remove screens while it runs.
        if (QWidget *screen = (*found)(context)) {
            return screen;
        }
    }
    return new PlaceholderScreen(routed, context.controller);
}

PlaceholderScreen::PlaceholderScreen(QString key, std::shared_ptr<GameController> controller,
                                     QWidget *parent)
    : QWidget(parent)
    , m_key(std::move(key))
    , m_controller(controller)
{
    setObjectName(QStringLiteral("placeholder-") + m_key);
    const ui::TextLookup lookup = ui::lookupOf(controller);
    // Used only while the constructor runs, which needs a non-null controller; the handlers below
    // go through the weak pointer instead.
    const GameController *game = controller.get();
    const std::weak_ptr<GameController> weak = controller;
    // Makes a click handler for one target. It copies the key and locks the controller on each
    // click, so a button neither keeps the controller alive nor navigates after its disposal.
    const auto go = [weak](const QString &screen) {
        return [weak, screen] {
            if (const auto game = weak.lock(); game && !game->disposed()) {
                game->go(screen);
            }
        };
    };

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(16);
    m_status = new ui::TextLabel(QString(), ui::bodyStyle(18, 500), Qt::AlignCenter, column);
    m_status->setObjectName(QStringLiteral("placeholder-status"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (m_key == QLatin1String("home")) {
        layout->addWidget(new ui::GameLogo(120, column), 0, Qt::AlignHCenter);
        layout->addWidget(m_status);
        auto *grid = new QGridLayout;
        grid->setSpacing(12);
        // Counts placed buttons, not keys, so skipped keys leave no holes. The twelve keys give
        // ten buttons in five rows; the third, index 2, lands in row 1, column 0.
        int index = 0;
        for (const QString &target : routedKeys()) {
            if (target == QLatin1String("home") || target == QLatin1String("battle")) {
                continue;
            }
            ui::ButtonOptions options;
            options.compact = true;
            options.expand = true;
            auto *button = new ui::OstleButton(target, go(target), options, column);
            button->setObjectName(QStringLiteral("placeholder-go-") + target);
            grid->addWidget(button, index / 2, index % 2);
            ++index;
        }
        layout->addLayout(grid);
        layout->addStretch(1);
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("placeholder-scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setStyleSheet(QStringLiteral("background: transparent"));
        // The scroll area stretches its own widget to the viewport, so the limit sits on a column
        // inside a wrapper: at 1000 wide the wrapper fills the view and the column stays at 720.
        column->setMaximumWidth(720);
        auto *centre = new QWidget;
        auto *centring = new QHBoxLayout(centre);
        centring->setContentsMargins(0, 0, 0, 0);
        centring->addWidget(column);
        scroll->setWidget(centre);
        outer->addWidget(scroll);
    } else {
        // One part of the spare height goes above and two below: 300 spare pixels put 100 over the
        // status.
        layout->addStretch(1);
        layout->addWidget(m_status);
        ui::ButtonOptions options;
        options.icon = QStringLiteral("home");
        m_home = new ui::OstleButton(game->t(QStringLiteral("home")), go(QStringLiteral("home")),
                                     options, column);
        m_home->setObjectName(QStringLiteral("placeholder-home"));
        layout->addWidget(m_home, 0, Qt::AlignHCenter);
        layout->addStretch(2);
        auto *page = new ui::PageShell(lookup, go(QStringLiteral("home")), m_key, column, {}, this);
        outer->addWidget(page);
    }
    connect(controller.get(), &GameController::updated, this, &PlaceholderScreen::refresh);
    // Fills the status label, which starts empty, without waiting for the first signal.
    refresh();
}

void PlaceholderScreen::refresh()
{
    const auto game = m_controller.lock();
    if (!game) {
        return;
    }
    QString status;
    if (m_key == QLatin1String("home")) {
        // No words of its own: the home screen proper brings its texts.
        status = game->ready() ? QStringLiteral("\u25CF") : QStringLiteral("\u2026");
    } else {
        status = QStringLiteral("«%1»").arg(m_key);
        if (m_key == QLatin1String("friend") && game->inviteCode()) {
            status += QStringLiteral("\n") + *game->inviteCode();
        }
    }
    // The updated signal may come without a change to these texts, so the labels are written only
    // when they differ.
    if (m_status->text() != status) {
        m_status->setText(status);
    }
    // m_home is null on the home version. Elsewhere its label is looked up again so that it
    // follows a change of language.
    if (m_home && m_home->label() != game->t(QStringLiteral("home"))) {
        m_home->setLabel(game->t(QStringLiteral("home")));
    }
}

} // namespace shell
