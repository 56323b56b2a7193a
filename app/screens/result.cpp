#include "app/screens/result.h"

#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/core/json_fields.h"
#include "app/kit/cards.h"
#include "app/kit/dialogs.h"
#include "app/kit/images.h"
#include "app/kit/theme.h"
#include "app/screens/champion.h"
#include "app/screens/home.h"
#include "app/screens/lessons.h"
#include "app/screens/nickname.h"
#include "app/screens/reader.h"
#include "app/screens/story.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace screens {

namespace {

using fields::member;

constexpr qreal wideFrom = 950;

// The headline, with the burst behind it on a victory.
class Headline final : public QWidget
{
public:
    Headline(QString text, bool burst, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_burst(burst)
    {
        setObjectName(QStringLiteral("result-headline"));
        setAccessibleName(m_text);
        setMinimumHeight(96);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_burst) {
            const QPixmap burst =
                ui::images().pixmap(ui::pictures::inAssets(ui::pictures::revealImpact));
            if (!burst.isNull()) {
                painter.setOpacity(0.46);
                const qreal side = qMin(width(), height() * 3);
                painter.drawPixmap(
                    QRectF(width() / 2.0 - side / 2, height() / 2.0 - side / 6, side, side / 3),
                    burst, burst.rect());
                painter.setOpacity(1);
            }
        }
        painter.setFont(ui::styleFont(ui::displayStyle(64, 700)));
        painter.setPen(ui::palette::gold);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    bool m_burst;
};

// The reason's plate: the secondary button art behind the text.
class ReasonPlate final : public QWidget
{
public:
    ReasonPlate() { setMinimumHeight(58); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        HomePlate::paint(painter, rect(), ui::images().pixmap(ui::chrome::buttonSecondary));
    }
};

QLabel *iconLabel(QChar icon, int size, const QColor &colour)
{
    auto *label = new QLabel(QString(icon));
    QFont font(ui::fonts::icons);
    font.setPixelSize(size);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    return label;
}

} // namespace

std::optional<QString> resultRefusal(bool busy, bool saved, bool hasError, bool choiceNeeded)
{
    if (busy)
        return QStringLiteral("home_action_pending");
    if (!saved)
        return hasError ? QStringLiteral("save_failed") : QStringLiteral("saving");
    if (choiceNeeded)
        return QStringLiteral("result_choice_needed");
    return std::nullopt;
}

ActionRowShape actionRowShape(qreal width)
{
    if (width >= 600)
        return ActionRowShape::ThreeColumns;
    if (width >= 290)
        return ActionRowShape::FirstFullThenHalves;
    return ActionRowShape::Stacked;
}

ResultFacts resultFacts(const GameController &controller)
{
    ResultFacts facts;
    const Json state = controller.presentation().snapshot.value_or(Json::object());
    const Json result = fields::object(state, "result");
    if (const QString outcome = fields::text(result, "outcome").value_or(QString());
        !outcome.isEmpty())
        facts.outcome = outcome;
    if (const QString reason = fields::text(result, "reason").value_or(QString());
        !reason.isEmpty())
        facts.reason = reason;
    facts.chapter = fields::wholeNumber(result, "chapter");
    const Json *saved = member(state, "saved");
    facts.saved = saved && saved->is_boolean() && saved->get<bool>();
    facts.bot = fields::text(state, "mode") == QLatin1String("bot");
    facts.matchId = fields::textOrNumber(state, "match_id").value_or(QString());
    facts.round = fields::wholeNumber(state, "round").value_or(0);
    const auto seat = [&controller, &state](const char *key, QString &character, int &health,
                                            QString &deck) {
        const Json side = fields::object(state, key);
        deck = fields::textOrNumber(side, "deck_id").value_or(QString());
        character = fields::textOrNumber(side, "character_id").value_or(QString());
        if (character.isEmpty())
            if (const std::optional<Json> entry = champion(controller, deck))
                character = fields::textOrNumber(*entry, "character_id").value_or(QString());
        health = fields::wholeNumber(side, "hp").value_or(0);
    };
    QString opponentDeck;
    seat("self", facts.selfCharacter, facts.selfHealth, facts.selfDeck);
    seat("opponent", facts.opponentCharacter, facts.opponentHealth, opponentDeck);
    const Json campaign = campaignList(controller);
    facts.campaignCount = int(campaign.size());
    if (facts.chapter) {
        if (const Json *entry = campaignEntry(campaign, *facts.chapter)) {
            facts.chapterMap = *entry;
            if (const Json *decision = member(*entry, "decision");
                decision && decision->is_object()) {
                facts.decision = *decision;
                facts.chosen = chosenOption(controller.profile(), *decision);
            }
        }
    }
    return facts;
}

// ---------------------------------------------------------------------------------------------
// ResultNarration

ResultNarration::ResultNarration(std::shared_ptr<GameController> controller, Json chapterMap,
                                 QString outcome, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_chapter(std::move(chapterMap))
    , m_outcome(std::move(outcome))
{
    setObjectName(QStringLiteral("result-narration"));
    setFixedSize(0, 0);
}

void ResultNarration::check()
{
    const auto game = m_controller.lock();
    if (!game || m_shown)
        return;
    const Json state = game->presentation().snapshot.value_or(Json::object());
    const Json *saved = member(state, "saved");
    if (!saved || !saved->is_boolean() || !saved->get<bool>())
        return;
    const QString matchId = fields::textOrNumber(state, "match_id").value_or(QString());
    if (game->lastStoryResult() == matchId)
        return;
    m_shown = true;
    const QPointer<ResultNarration> self = this;
    QTimer::singleShot(0, this, [self] {
        if (self)
            detached::start(self->narrate(), "result narration");
    });
}

QCoro::Task<> ResultNarration::narrate()
{
    const QPointer<ResultNarration> self = this;
    const auto game = m_controller.lock();
    if (!game)
        co_return;
    const Json state = game->presentation().snapshot.value_or(Json::object());
    const Json chapter = m_chapter;
    const QString outcome = m_outcome;
    // Recorded before the scene plays, so a game closed mid-scene does not narrate it again.
    game->setLastStoryResult(fields::textOrNumber(state, "match_id").value_or(QString()));
    const QString scene =
        fields::textOrNumber(chapter, outcome == QLatin1String("win") ? "victory_scene_id"
                                                                      : "defeat_scene_id")
            .value_or(QString());
    co_await showScene(self.data(), game, scene);
    if (!self || game->disposed() || outcome != QLatin1String("win"))
        co_return;
    if (fields::wholeNumber(chapter, "chapter") == int(campaignList(*game).size()))
        co_await showEnding(self.data(), game);
}

// ---------------------------------------------------------------------------------------------
// ResultScreen

ResultScreen::ResultScreen(std::shared_ptr<GameController> controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("result-screen"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("result-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    connect(controller.get(), &GameController::updated, this, &ResultScreen::refresh);
    m_wide = width() >= wideFrom;
    refresh();
}

QString ResultScreen::t(const QString &key, const i18n::Params &params) const
{
    const auto game = m_controller.lock();
    return game ? game->t(key, params) : key;
}

ui::OstleButton *ResultScreen::button(const QString &name) const
{
    if (!m_column)
        return nullptr;
    return m_column->findChild<ui::OstleButton *>(name);
}

static std::optional<QString> resultRefusalFor(const GameController &game, bool saved,
                                               bool choiceNeeded)
{
    return resultRefusal(game.busy(), saved, game.error().has_value(), choiceNeeded);
}

std::function<void()> ResultScreen::resultAction(const QString &labelKey,
                                                 std::function<void()> action, bool saved,
                                                 bool choiceNeeded)
{
    const QPointer<ResultScreen> self = this;
    return [self, labelKey, action = std::move(action), saved, choiceNeeded] {
        if (!self)
            return;
        const auto game = self->m_controller.lock();
        if (!game)
            return;
        if (const std::optional<QString> reason = resultRefusalFor(*game, saved, choiceNeeded)) {
            ui::showActionExplanation(self, game->t(QStringLiteral("back")),
                                      game->t(QStringLiteral("close")), game->t(*reason),
                                      game->t(labelKey));
            return;
        }
        action();
    };
}

QWidget *ResultScreen::summarySeat(const QString &labelKey, const QString &characterId, int health)
{
    const auto game = m_controller.lock();
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("result-seat-") + labelKey);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(4);
    column->addWidget(new ui::TextLabel(t(labelKey), ui::displayStyle(22, 700)));
    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(ui::palette::gold.name()));
    column->addWidget(rule);
    auto *healthText =
        new ui::TextLabel(t(QStringLiteral("health_short"), {{QStringLiteral("n"), health}}),
                          ui::bodyStyle(18, 600, 0, ui::palette::gold));
    healthText->setObjectName(QStringLiteral("result-health-") + labelKey);
    healthText->setAccessibleName(game ? game->characterName(characterId) : QString());
    column->addWidget(healthText);
    return new ui::Frame(panel);
}

void ResultScreen::refresh()
{
    const auto game = m_controller.lock();
    if (!game)
        return;
    const ResultFacts facts = resultFacts(*game);
    const bool nicknameShown = facts.saved && facts.outcome == QLatin1String("win")
                               && game->nicknameEligible() && !game->nickname();
    const QString signature = QStringList{facts.matchId,
                                          facts.outcome,
                                          QString::number(facts.saved),
                                          QString::number(facts.chapter.value_or(-1)),
                                          game->strings().locale(),
                                          QString::number(m_wide),
                                          QString::number(int(actionRowShape(rowWidth()))),
                                          QString::number(nicknameShown),
                                          QString::number(facts.chapterMap.has_value())}
                                  .join(QLatin1Char('|'));
    if (signature != m_signature) {
        m_signature = signature;
        rebuild(facts);
    }
    m_facts = facts;
    if (m_narration)
        m_narration->check();
}

void ResultScreen::rebuild(const ResultFacts &facts)
{
    const auto game = m_controller.lock();
    if (!game)
        return;
    // The narration of the same match survives the rebuild; a new match gets a new one.
    ResultNarration *narration = nullptr;
    if (m_narration && m_narration->property("matchId").toString() == facts.matchId
        && facts.chapterMap) {
        narration = m_narration;
        narration->setParent(nullptr);
    }
    QWidget *nicknameKept = nullptr;
    if (m_nickname) {
        nicknameKept = m_nickname;
        nicknameKept->setParent(nullptr);
    }
    delete m_selfFigure;
    delete m_opponentFigure;
    delete m_logo;
    m_selfFigure = nullptr;
    m_opponentFigure = nullptr;
    m_logo = nullptr;

    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("result-column"));
    m_column->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(m_column);
    column->setSpacing(12);
    const bool win = facts.outcome == QLatin1String("win");
    const bool loss = facts.outcome == QLatin1String("loss");
    const bool story = facts.chapter.has_value();
    const qreal columnWidth = m_wide ? 540 : 760;

    const std::weak_ptr<GameController> weak = game;
    const auto nameOf = [weak](QString id) -> ui::TextSource {
        return [weak, id] {
            const auto controller = weak.lock();
            return controller ? controller->characterName(id) : QString();
        };
    };
    const auto figure = [&](const QString &character, bool defeated, qreal side, QWidget *parent) {
        auto *view = new ui::ChampionFigure(
            character, side, defeated ? ui::ChampionPose::Defeated : ui::ChampionPose::Normal,
            nameOf(character), parent);
        return view;
    };

    if (facts.chapterMap) {
        if (!narration) {
            narration = new ResultNarration(game, *facts.chapterMap, facts.outcome);
            narration->setProperty("matchId", facts.matchId);
        }
        column->addWidget(narration);
    } else {
        delete narration;
        narration = nullptr;
    }
    m_narration = narration;

    if (m_wide) {
        auto *logo = new ui::GameLogo(180, this);
        logo->move(24, 16);
        logo->show();
        m_logo = logo;
        m_selfFigure = figure(facts.selfCharacter, loss, 400, this);
        m_opponentFigure = figure(facts.opponentCharacter, win, 400, this);
        auto *effect = new QGraphicsOpacityEffect(m_opponentFigure);
        effect->setOpacity(0.86);
        m_opponentFigure->setGraphicsEffect(effect);
        m_selfFigure->show();
        m_opponentFigure->show();
    } else {
        column->addWidget(new ui::GameLogo(66), 0, Qt::AlignHCenter);
    }

    column->addWidget(new Headline(win    ? t(QStringLiteral("victory"))
                                   : loss ? t(QStringLiteral("defeat"))
                                          : t(QStringLiteral("draw")),
                                   win));

    if (!m_wide) {
        const qreal widthNow = qMin<qreal>(qMax(width() - 32, 200), columnWidth);
        const qreal boxHeight = qBound<qreal>(122, widthNow * (height() < 670 ? 0.4 : 0.44), 212);
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("result-figures"));
        box->setFixedHeight(int(boxHeight));
        const qreal side = qMin(widthNow * 0.63, boxHeight);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(figure(facts.selfCharacter, loss, side, box), 0,
                       Qt::AlignLeft | Qt::AlignBottom);
        row->addStretch(1);
        row->addWidget(figure(facts.opponentCharacter, win, side, box), 0,
                       Qt::AlignRight | Qt::AlignBottom);
        column->addWidget(box);
    }

    auto *seats = new QHBoxLayout;
    seats->setSpacing(12);
    seats->addWidget(summarySeat(QStringLiteral("you"), facts.selfCharacter, facts.selfHealth), 1);
    seats->addWidget(
        summarySeat(QStringLiteral("opponent"), facts.opponentCharacter, facts.opponentHealth), 1);
    column->addLayout(seats);

    auto *reason = new ReasonPlate;
    auto *reasonLayout = new QVBoxLayout(reason);
    reasonLayout->setContentsMargins(16, 10, 16, 10);
    auto *reasonText =
        new ui::TextLabel(t(facts.reason + QStringLiteral("_end")), ui::displayStyle(22, 600));
    reasonText->setObjectName(QStringLiteral("result-reason"));
    reasonLayout->addWidget(reasonText);
    column->addWidget(reason);

    if (!story) {
        auto *row = new QGridLayout;
        row->setSpacing(10);
        const bool bot = facts.bot;
        ui::ButtonOptions primary;
        primary.primary = true;
        primary.compact = true;
        primary.expand = true;
        ui::ButtonOptions secondary;
        secondary.compact = true;
        secondary.expand = true;
        const QString firstKey = bot ? QStringLiteral("replay") : QStringLiteral("public_lobby");
        auto *first =
            new ui::OstleButton(t(firstKey),
                                resultAction(
                                    firstKey,
                                    [weak, bot] {
                                        const auto controller = weak.lock();
                                        if (!controller)
                                            return;
                                        if (bot)
                                            detached::start(controller->quickBot(), "rematch");
                                        else
                                            controller->go(QStringLiteral("lobbies"));
                                    },
                                    facts.saved, false),
                                primary);
        first->setObjectName(bot ? QStringLiteral("result-rematch")
                                 : QStringLiteral("result-lobbies"));
        ui::ButtonOptions homeOptions = secondary;
        homeOptions.icon = QStringLiteral("home");
        auto *home = new ui::OstleButton(
            t(QStringLiteral("home")),
            [weak] {
                if (const auto controller = weak.lock())
                    controller->go(QStringLiteral("home"));
            },
            homeOptions);
        home->setObjectName(QStringLiteral("result-home"));
        auto *decks = new ui::OstleButton(
            t(QStringLiteral("deck_title")),
            [weak] {
                if (const auto controller = weak.lock())
                    controller->go(QStringLiteral("decks"));
            },
            secondary);
        decks->setObjectName(QStringLiteral("result-decks"));
        switch (actionRowShape(rowWidth())) {
        case ActionRowShape::ThreeColumns:
            row->addWidget(first, 0, 0);
            row->addWidget(home, 0, 1);
            row->addWidget(decks, 0, 2);
            break;
        case ActionRowShape::FirstFullThenHalves:
            row->addWidget(first, 0, 0, 1, 2);
            row->addWidget(home, 1, 0);
            row->addWidget(decks, 1, 1);
            break;
        case ActionRowShape::Stacked:
            row->addWidget(first, 0, 0);
            row->addWidget(home, 1, 0);
            row->addWidget(decks, 2, 0);
            break;
        }
        column->addLayout(row);
    }

    column->addWidget(new ui::Schools(ui::lookupIn(game->strings()),
                                      (facts.selfDeck.isEmpty() ? game->deckId() : facts.selfDeck)
                                          .split(QLatin1Char('-'), Qt::SkipEmptyParts)),
                      0, Qt::AlignHCenter);
    auto *round = new ui::TextLabel(
        t(QStringLiteral("round"), {{QStringLiteral("n"), facts.round}}), ui::bodyStyle(15));
    round->setObjectName(QStringLiteral("result-round"));
    column->addWidget(round);

    m_savedLine = new QWidget;
    m_savedLine->setObjectName(QStringLiteral("result-saved"));
    auto *savedRow = new QHBoxLayout(m_savedLine);
    savedRow->setContentsMargins(0, 0, 0, 0);
    savedRow->addStretch(1);
    savedRow->addWidget(
        iconLabel(facts.saved ? QChar(0xe86c) : QChar(0xe88b), 20, ui::palette::gold));
    auto *savedText =
        new QLabel(facts.saved ? t(QStringLiteral("saved")) : t(QStringLiteral("saving")));
    savedText->setObjectName(QStringLiteral("result-saved-text"));
    savedText->setFont(ui::styleFont(ui::bodyStyle(15, 600)));
    savedText->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(ui::palette::lightText.name()));
    savedRow->addWidget(savedText);
    savedRow->addStretch(1);
    column->addWidget(m_savedLine);

    if (facts.saved && win && game->nicknameEligible() && !game->nickname()) {
        auto *panel =
            nicknameKept ? static_cast<NicknamePanel *>(nicknameKept) : new NicknamePanel(game);
        nicknameKept = nullptr;
        column->addWidget(panel);
        m_nickname = panel;
    }
    delete nicknameKept;

    if (story) {
        const int chapter = *facts.chapter;
        ui::ButtonOptions secondary;
        secondary.compact = true;
        secondary.expand = true;
        if (win && facts.decision) {
            m_decision = new DecisionPanel(game, *facts.decision);
            column->addWidget(m_decision);
        }
        auto *again = new ui::OstleButton(
            t(QStringLiteral("read_again")), [this] { readAgain(); }, secondary);
        again->setObjectName(QStringLiteral("result-read-again"));
        column->addWidget(again);
        if (win && chapter < facts.campaignCount) {
            ui::ButtonOptions primary = secondary;
            primary.primary = true;
            const Json decision = facts.decision.value_or(Json());
            auto *next = new ui::OstleButton(
                t(QStringLiteral("next_chapter")),
                [this, weak, decision] {
                    const auto controller = weak.lock();
                    if (!controller)
                        return;
                    // Whether a choice is still needed is read at the press.
                    const bool choiceNeeded =
                        decision.is_object() && !chosenOption(controller->profile(), decision);
                    resultAction(
                        QStringLiteral("next_chapter"),
                        [weak] {
                            if (const auto game = weak.lock())
                                game->go(QStringLiteral("story"));
                        },
                        resultFacts(*controller).saved, choiceNeeded)();
                },
                primary);
            next->setObjectName(QStringLiteral("result-next-chapter"));
            column->addWidget(next);
        }
        auto *replay = new ui::OstleButton(
            t(QStringLiteral("replay")),
            resultAction(
                QStringLiteral("replay"), [this] { replayChapter(); }, facts.saved, false),
            secondary);
        replay->setObjectName(QStringLiteral("result-replay"));
        column->addWidget(replay);
        auto *home = new ui::OstleButton(
            t(QStringLiteral("home")),
            [weak] {
                if (const auto controller = weak.lock())
                    controller->go(QStringLiteral("home"));
            },
            secondary);
        home->setObjectName(QStringLiteral("result-home"));
        column->addWidget(home);
    }
    column->addStretch(1);

    auto *holder = new QWidget;
    auto *holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(16, m_wide ? 40 : 12, 16, 16);
    holderRow->addStretch(1);
    m_column->setMaximumWidth(int(columnWidth));
    holderRow->addWidget(m_column, 100);
    holderRow->addStretch(1);
    m_scroll->setWidget(holder);
    // The scroll area fills its widget's background; the ruins and the figures show through.
    holder->setAutoFillBackground(false);
    placeFigures();
}

qreal ResultScreen::rowWidth() const
{
    // The column's width: the screen's less the holder's margins, at most the column's limit.
    return qMin<qreal>(width() - 32, m_wide ? 540 : 760);
}

void ResultScreen::placeFigures()
{
    m_scroll->setGeometry(rect());
    if (!m_wide || !m_selfFigure || !m_opponentFigure)
        return;
    const qreal side = qBound<qreal>(350, height() * 0.72, 600);
    const int top = int(height() * 0.16);
    // The figures stand at the edges, behind the column.
    for (ui::ChampionFigure *figure : {m_selfFigure, m_opponentFigure}) {
        figure->setFixedSize(int(side), int(side));
        figure->lower();
    }
    m_selfFigure->move(0, top);
    m_opponentFigure->move(width() - int(side), top);
    m_scroll->raise();
    if (m_logo)
        m_logo->raise();
}

void ResultScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() >= wideFrom;
    if (wide != m_wide)
        m_wide = wide;
    refresh();
    placeFigures();
}

void ResultScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap background =
        ui::images().pixmap(ui::pictures::inAssets(ui::pictures::resultRuins));
    if (!background.isNull()) {
        const QSizeF source = background.size();
        const qreal scale = qMax(width() / source.width(), height() / source.height());
        const QSizeF drawn = source * scale;
        painter.drawPixmap(QRectF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2,
                                  drawn.width(), drawn.height()),
                           background, background.rect());
    } else {
        painter.fillRect(rect(), QColor(14, 15, 24));
    }
    painter.fillRect(rect(), QColor(5, 7, 12, m_wide ? 190 : 150));
}

void ResultScreen::readAgain()
{
    const auto game = m_controller.lock();
    if (!game || !m_facts.chapterMap)
        return;
    const Json chapter = *m_facts.chapterMap;
    const bool win = m_facts.outcome == QLatin1String("win");
    QString scene;
    if (const Json *refs = member(chapter, "scene_refs"))
        scene = fields::textOrNumber(*refs, win ? "victory" : "defeat").value_or(QString());
    if (scene.isEmpty())
        scene = fields::textOrNumber(chapter, win ? "victory_scene_id" : "defeat_scene_id")
                    .value_or(QString());
    const bool last = m_facts.chapter && *m_facts.chapter == m_facts.campaignCount;
    const auto read = [](QPointer<ResultScreen> self, std::shared_ptr<GameController> game,
                         QString scene, bool endingFollows) -> QCoro::Task<> {
        co_await showScene(self.data(), game, scene);
        if (self && !game->disposed() && endingFollows)
            co_await showEnding(self.data(), game);
    };
    detached::start(read(this, game, scene, win && last), "read again");
}

void ResultScreen::replayChapter()
{
    const auto game = m_controller.lock();
    if (!game || !m_facts.chapter)
        return;
    const auto replay = [](QPointer<ResultScreen> self, std::shared_ptr<GameController> game,
                           int chapter) -> QCoro::Task<> {
        co_await showFirstStoryRules(self.data(), game);
        if (self && !game->disposed())
            co_await game->start(chapter, false);
    };
    detached::start(replay(this, game, *m_facts.chapter), "replay chapter");
}

} // namespace screens
