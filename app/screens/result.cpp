/*
 * Builds the page shown after a match and keeps it in step with the controller. resultFacts()
 * reduces the controller's snapshot, profile and campaign list to plain values.
 * ResultScreen::refresh() joins them with choices that depend on the width into a State, and
 * apply() pushes that State into the widgets when it differs from the last one. Rematch, next
 * chapter and replay pass through resultAction(), which runs the action or explains why it is
 * refused. ResultNarration, a widget without size in the column, plays the chapter's closing scene
 * once the match is saved.
 */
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

// Compared with the whole screen's width, not the column's: 949 still gets the narrow layout, 950
// the wide one.
constexpr qreal wideFrom = 950;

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

// Makes an empty label in the icon font; the glyph arrives later as ordinary text, which is how
// applyTexts() switches the saved icon. The label has no parent until a layout takes it.
QLabel *iconLabel(int size, const QColor &colour)
{
    auto *label = new QLabel;
    QFont font(ui::fonts::icons);
    font.setPixelSize(size);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    return label;
}

} // namespace

// Returns the text key of the first reason that blocks an action, or nothing when it may run. The
// order is the priority: a busy controller hides an unsaved result, which in turn hides a missing
// choice. For example busy=false, saved=false, hasError=true gives "save_failed", even if a choice
// is needed too.
std::optional<QString> resultRefusal(bool busy, bool saved, bool hasError, bool choiceNeeded)
{
    if (busy)
        return QStringLiteral("home_action_pending");
    // Without an error an unsaved result counts as still being saved, so the wording differs.
    if (!saved)
        return hasError ? QStringLiteral("save_failed") : QStringLiteral("saving");
    if (choiceNeeded)
        return QStringLiteral("result_choice_needed");
    return std::nullopt;
}

// Takes the width of the button row, as computed by rowWidth(), not that of the screen. Both
// limits are inclusive: 600 gives three columns, 599 and 290 give the halves, 289 stacks the
// buttons.
ActionRowShape actionRowShape(qreal width)
{
    if (width >= 600)
        return ActionRowShape::ThreeColumns;
    if (width >= 290)
        return ActionRowShape::FirstFullThenHalves;
    return ActionRowShape::Stacked;
}

// Collects what the page shows in one pass. It copes with a missing snapshot or missing fields: an
// absent snapshot becomes an empty object, and each field then falls back to an empty text, a zero
// or the default in ResultFacts.
ResultFacts resultFacts(const GameController &controller)
{
    ResultFacts facts;
    const Json state = controller.presentation().snapshot.value_or(Json::object());
    const Json result = fields::object(state, "result");
    // Any outcome other than "win" or "loss" leaves the default of ResultFacts in place.
    if (const QString outcome = fields::text(result, "outcome").value_or(QString());
        outcome == QLatin1String("win"))
        facts.outcome = Outcome::Win;
    else if (outcome == QLatin1String("loss"))
        facts.outcome = Outcome::Loss;
    // An empty reason is not copied, because applyTexts() builds a text key from this field.
    if (const QString reason = fields::text(result, "reason").value_or(QString());
        !reason.isEmpty())
        facts.reason = reason;
    facts.chapter = fields::wholeNumber(result, "chapter");
    // Only a JSON true counts as saved. A missing field or one of another type reads as not saved,
    // and get<bool>() is reached only for a boolean.
    const Json *saved = member(state, "saved");
    facts.saved = saved && saved->is_boolean() && saved->get<bool>();
    facts.bot = fields::text(state, "mode") == QLatin1String("bot");
    facts.matchId = fields::textOrNumber(state, "match_id").value_or(QString());
    facts.round = fields::wholeNumber(state, "round").value_or(0);
    // Fills one side's deck, champion and health through references. The deck is read first
    // because the champion may have to be found through it.
    const auto seat = [&controller, &state](const char *key, QString &character, int &health,
                                            QString &deck) {
        const Json side = fields::object(state, key);
        deck = fields::textOrNumber(side, "deck_id").value_or(QString());
        character = fields::textOrNumber(side, "character_id").value_or(QString());
        // A side that names no champion gets the one that belongs to its deck; if that lookup
        // fails too, the id stays empty.
        if (character.isEmpty())
            if (const std::optional<Json> entry = champion(controller, deck))
                character = fields::textOrNumber(*entry, "character_id").value_or(QString());
        health = fields::wholeNumber(side, "hp").value_or(0);
    };
    QString opponentDeck;
    seat("self", facts.selfCharacter, facts.selfHealth, facts.selfDeck);
    seat("opponent", facts.opponentCharacter, facts.opponentHealth, opponentDeck);
    const Json campaign = campaignList(controller);
    // The length of the list doubles as the number of the last chapter, both for the next chapter
    // button and for the ending.
    facts.campaignCount = int(campaign.size());
    if (facts.chapter) {
        // A chapter that the campaign list does not contain still counts as a story match, since
        // facts.chapter stays set, but it has no narration and no decision.
        if (const Json *entry = campaignEntry(campaign, *facts.chapter)) {
            facts.chapterMap = *entry;
            if (const Json *decision = member(*entry, "decision");
                decision && decision->is_object()) {
                facts.decision = *decision;
                // The choice comes from the profile, not from the snapshot of the match.
                facts.chosen = chosenOption(controller.profile(), *decision);
            }
        }
    }
    return facts;
}

// ---------------------------------------------------------------------------------------------
// ResultNarration

ResultNarration::ResultNarration(std::shared_ptr<GameController> controller, Json chapterMap,
                                 Outcome outcome, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_chapter(std::move(chapterMap))
    , m_outcome(outcome)
{
    setObjectName(QStringLiteral("result-narration"));
    // Takes no room in the column. The widget exists to own the pending timer and to be the
    // context from which the scenes are shown.
    setFixedSize(0, 0);
}

// Called on each refresh of the screen, so it has to be cheap and repeatable. It returns without
// effect until the match is saved, and again once this narrator has started or the controller
// already remembers the match as narrated.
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
    // m_shown covers this narrator only; the id kept by the controller also stops a new narrator,
    // on a rebuilt screen for example, from playing the same match again.
    if (game->lastStoryResult() == matchId)
        return;
    // Set before the timer fires, not in narrate(), because another refresh can call check() in
    // between and would queue a second narration.
    m_shown = true;
    const QPointer<ResultNarration> self = this;
    // Waits for the event loop because check() can run inside the screen's constructor or a
    // resize, where no dialog should open. With this object as the timer's context, deleting the
    // narrator also cancels the call.
    QTimer::singleShot(0, this, [self] {
        if (self)
            detached::start(self->narrate(), "result narration");
    });
}

// Plays the closing scene and, after a win in the last chapter, the ending. The narrator can be
// deleted while a scene is open, so whatever is needed after a co_await is held in locals, and the
// shared pointer keeps the controller alive across the waits.
QCoro::Task<> ResultNarration::narrate()
{
    const QPointer<ResultNarration> self = this;
    const auto game = m_controller.lock();
    if (!game)
        co_return;
    const Json state = game->presentation().snapshot.value_or(Json::object());
    // Copies, not references: the members go away with the widget while this coroutine is
    // suspended.
    const Json chapter = m_chapter;
    const Outcome outcome = m_outcome;
    // Recorded before the scene plays, so a game closed mid-scene does not narrate it again.
    game->setLastStoryResult(fields::textOrNumber(state, "match_id").value_or(QString()));
    // A draw takes the defeat scene, since only a win is told apart here.
    const QString scene = fields::textOrNumber(chapter, outcome == Outcome::Win ? "victory_scene_id"
                                                                                : "defeat_scene_id")
                              .value_or(QString());
    co_await showScene(self.data(), game, scene);
    // From here on self may be null, for instance when another match replaced the narrator during
    // the scene; the ending is then dropped.
    if (!self || game->disposed() || outcome != Outcome::Win)
        co_return;
    // Chapter numbers are compared with the length of the list: with 12 chapters a win in chapter
    // 12 goes on to the ending and one in chapter 11 does not. A chapter without a number never
    // matches.
    if (fields::wholeNumber(chapter, "chapter") == int(campaignList(*game).size()))
        co_await showEnding(self.data(), game);
}

// ---------------------------------------------------------------------------------------------
// ResultScreen's parts

// The headline, with the burst behind it on a victory.
class ResultHeadline final : public QWidget
{
public:
    explicit ResultHeadline(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("result-headline"));
        setMinimumHeight(96);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QString text() const { return m_text; }
    // Repaints only when something changed, so it can be called on each apply() at no cost.
    void setContent(const QString &text, bool burst)
    {
        if (text == m_text && burst == m_burst)
            return;
        m_text = text;
        m_burst = burst;
        // The text is painted, not held by a label, so assistive tools would find nothing without
        // this name.
        setAccessibleName(m_text);
        update();
    }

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
                // The burst is drawn three times as wide as it is high, centred and limited by
                // whichever dimension is scarcer. At 540 by 96 the side is min(540, 288) = 288,
                // which gives a picture of 288 by 96.
                const qreal side = qMin(width(), height() * 3);
                painter.drawPixmap(
                    QRectF(width() / 2.0 - side / 2, height() / 2.0 - side / 6, side, side / 3),
                    burst, burst.rect());
                // Back to full opacity, or the headline drawn next would be as faint as the burst.
                painter.setOpacity(1);
            }
        }
        painter.setFont(ui::styleFont(ui::displayStyle(64, 700)));
        painter.setPen(ui::palette::gold);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    bool m_burst = false;
};

// The panel of one seat ("you" or "opponent"): its label, a gold rule and its health, named for
// accessibility after the seat's champion.
class ResultSeat final : public QWidget
{
public:
    // The seat word goes into the object names only; the visible texts come later through
    // setContent().
    explicit ResultSeat(const QString &seat)
    {
        setObjectName(QStringLiteral("result-seat-") + seat);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 8, 12, 8);
        column->setSpacing(4);
        m_label = new ui::TextLabel(QString(), ui::displayStyle(22, 700));
        column->addWidget(m_label);
        auto *rule = new QWidget;
        rule->setFixedHeight(1);
        rule->setStyleSheet(QStringLiteral("background: %1;").arg(ui::palette::gold.name()));
        column->addWidget(rule);
        m_health = new ui::TextLabel(QString(), ui::bodyStyle(18, 600, 0, ui::palette::gold));
        m_health->setObjectName(QStringLiteral("result-health-") + seat);
        column->addWidget(m_health);
    }
    void setContent(const QString &label, const QString &health, const QString &champion)
    {
        m_label->setText(label);
        m_health->setText(health);
        // After the text, which names the label as well.
        if (m_health->accessibleName() != champion)
            m_health->setAccessibleName(champion);
    }

private:
    ui::TextLabel *m_label = nullptr;
    ui::TextLabel *m_health = nullptr;
};

namespace {

void setLabelText(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ResultScreen

ResultScreen::ResultScreen(std::shared_ptr<GameController> controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    // Builds the permanent widgets once, without their texts, and leaves filling them to the
    // refresh() at the end. The narrator, the nickname form and the decision panel are missing
    // here because they are created when a State first calls for them.
    setObjectName(QStringLiteral("result-screen"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("result-scroll"));
    // The content follows the width of the viewport, which together with the disabled horizontal
    // bar makes the column reflow instead of scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);

    // The figures are named after the champions shown at the time they are asked.
    const QPointer<ResultScreen> self = this;
    // Returns a function that looks the name up again each time it is asked, so it follows a
    // change of match or language. The guarded pointer makes it answer with an empty name once the
    // screen is gone.
    const auto nameOf = [self](bool opponent) -> ui::TextSource {
        return [self, opponent] {
            const auto game = self ? self->m_controller.lock() : nullptr;
            if (!game)
                return QString();
            const ResultFacts &facts = self->m_state.facts;
            return game->characterName(opponent ? facts.opponentCharacter : facts.selfCharacter);
        };
    };
    const auto figure = [&nameOf](bool opponent, qreal side, QWidget *parent) {
        auto *view = new ui::ChampionFigure(QString(), side, ui::ChampionPose::Normal,
                                            nameOf(opponent), parent);
        // Hidden at first; apply() shows the pair that belongs to the current layout.
        view->hide();
        return view;
    };

    // The logo and figures of the wide layout are children of the screen itself, beside the scroll
    // area, so they stay put while the column scrolls.
    m_wideLogo = new ui::GameLogo(180, this);
    m_wideLogo->move(24, 16);
    m_wideLogo->hide();
    m_selfFigure = figure(false, 400, this);
    m_opponentFigure = figure(true, 400, this);
    auto *effect = new QGraphicsOpacityEffect(m_opponentFigure);
    effect->setOpacity(0.86);
    // The figure takes ownership of the effect.
    m_opponentFigure->setGraphicsEffect(effect);

    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("result-column"));
    m_column->setAutoFillBackground(false);
    m_columnLayout = new QVBoxLayout(m_column);
    QVBoxLayout *column = m_columnLayout;
    column->setSpacing(12);

    m_narrowLogo = new ui::GameLogo(66);
    column->addWidget(m_narrowLogo, 0, Qt::AlignHCenter);
    m_headline = new ResultHeadline;
    column->addWidget(m_headline);

    // The narrow layout's figures stand on the box's bottom corners, each 0.63 of its width, so
    // they are taller than the box: they belong to the column (which does not clip them at the
    // box's top) and stay behind its other children. The box tells them where it is.
    m_figureBox = new QWidget;
    m_figureBox->setObjectName(QStringLiteral("result-figures"));
    m_figureBox->installEventFilter(this);
    column->addWidget(m_figureBox);
    m_selfBoxFigure = figure(false, 122, m_column);
    m_selfBoxFigure->setObjectName(QStringLiteral("result-box-figure-you"));
    m_opponentBoxFigure = figure(true, 122, m_column);
    m_opponentBoxFigure->setObjectName(QStringLiteral("result-box-figure-opponent"));

    auto *seats = new QHBoxLayout;
    seats->setSpacing(12);
    m_selfSeat = new ResultSeat(QStringLiteral("you"));
    m_opponentSeat = new ResultSeat(QStringLiteral("opponent"));
    seats->addWidget(new ui::Frame(m_selfSeat), 1);
    seats->addWidget(new ui::Frame(m_opponentSeat), 1);
    column->addLayout(seats);

    auto *reason = new ReasonPlate;
    auto *reasonLayout = new QVBoxLayout(reason);
    reasonLayout->setContentsMargins(16, 10, 16, 10);
    m_reason = new ui::TextLabel(QString(), ui::displayStyle(22, 600));
    m_reason->setObjectName(QStringLiteral("result-reason"));
    reasonLayout->addWidget(m_reason);
    column->addWidget(reason);

    buildActionRow(column);

    m_schools = new ui::Schools({}, {});
    column->addWidget(m_schools, 0, Qt::AlignHCenter);
    m_round = new ui::TextLabel(QString(), ui::bodyStyle(15));
    m_round->setObjectName(QStringLiteral("result-round"));
    column->addWidget(m_round);

    m_savedLine = new QWidget;
    m_savedLine->setObjectName(QStringLiteral("result-saved"));
    auto *savedRow = new QHBoxLayout(m_savedLine);
    savedRow->setContentsMargins(0, 0, 0, 0);
    savedRow->addStretch(1);
    m_savedIcon = iconLabel(20, ui::palette::gold);
    savedRow->addWidget(m_savedIcon);
    m_savedText = new QLabel;
    m_savedText->setObjectName(QStringLiteral("result-saved-text"));
    m_savedText->setFont(ui::styleFont(ui::bodyStyle(15, 600)));
    m_savedText->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(ui::palette::lightText.name()));
    savedRow->addWidget(m_savedText);
    savedRow->addStretch(1);
    column->addWidget(m_savedLine);

    // The nickname form and the decision come between this line and the story's steps when
    // they first show.
    buildStoryActions(column);
    // Takes up spare height, so the content stays at the top on a tall screen.
    column->addStretch(1);

    m_holder = new QWidget;
    auto *holderRow = new QHBoxLayout(m_holder);
    holderRow->setContentsMargins(16, 12, 16, 16);
    // With a factor of 100 against 1 on each side the column gets nearly all the width until it
    // reaches its maximum; the rest then goes to the two stretches in equal parts and centres it.
    holderRow->addStretch(1);
    holderRow->addWidget(m_column, 100);
    holderRow->addStretch(1);
    // setWidget() switches the holder's autoFillBackground on, so switching it off has to come
    // after this call.
    m_scroll->setWidget(m_holder);
    // The scroll area fills its widget's background; the ruins and the figures show through.
    m_holder->setAutoFillBackground(false);

    // The signal brings only later changes, so the first content needs the explicit refresh()
    // after it. The screen may not have its final size yet; resizeEvent() refreshes again and
    // corrects the layout.
    connect(controller.get(), &GameController::updated, this, &ResultScreen::refresh);
    refresh();
}

// Makes the three buttons of a match outside the campaign and an empty grid that holds their place
// in the column. The buttons enter the grid in applyActionRow(), on the first apply().
void ResultScreen::buildActionRow(QVBoxLayout *column)
{
    ui::ButtonOptions primary;
    primary.primary = true;
    primary.compact = true;
    primary.expand = true;
    ui::ButtonOptions secondary;
    secondary.compact = true;
    secondary.expand = true;
    // Rematch against the bot, else the public lobbies; decided at the press.
    m_first = new ui::OstleButton(
        QString(),
        [this] {
            const bool bot = m_state.facts.bot;
            // savedAction() returns a guarded function that is called on the spot, so the saved
            // flag it captures is the one at the press. The inner action holds the controller
            // weakly and does not use the screen.
            savedAction(bot ? QStringLiteral("replay") : QStringLiteral("public_lobby"),
                        [weak = m_controller, bot] {
                            const auto controller = weak.lock();
                            if (!controller)
                                return;
                            if (bot)
                                detached::start(controller->quickBot(), "rematch");
                            else
                                controller->go(QStringLiteral("lobbies"));
                        })();
        },
        primary);
    ui::ButtonOptions homeOptions = secondary;
    homeOptions.icon = QStringLiteral("home");
    // Home and decks call goTo() directly, so an unsaved result or a busy controller does not hold
    // the player on this page.
    m_home = new ui::OstleButton(
        QString(), [this] { goTo(QStringLiteral("home")); }, homeOptions);
    m_home->setObjectName(QStringLiteral("result-home"));
    m_decks = new ui::OstleButton(
        QString(), [this] { goTo(QStringLiteral("decks")); }, secondary);
    m_decks->setObjectName(QStringLiteral("result-decks"));
    m_actionRow = new QGridLayout;
    m_actionRow->setSpacing(10);
    column->addLayout(m_actionRow);
}

// Adds the buttons of a campaign match below each other. applyStoryActions() later inserts the
// decision panel above the first of them, so "read again" has to stay at the head of this group.
void ResultScreen::buildStoryActions(QVBoxLayout *column)
{
    ui::ButtonOptions secondary;
    secondary.compact = true;
    secondary.expand = true;
    m_readAgain = new ui::OstleButton(
        QString(), [this] { readAgain(); }, secondary);
    m_readAgain->setObjectName(QStringLiteral("result-read-again"));
    column->addWidget(m_readAgain);
    ui::ButtonOptions primary = secondary;
    primary.primary = true;
    m_nextChapter = new ui::OstleButton(
        QString(),
        [this] {
            const auto controller = m_controller.lock();
            if (!controller)
                return;
            // Whether a choice is still needed is read at the press.
            const Json decision = m_state.facts.decision.value_or(Json());
            // Without a decision the value is a null Json, which is not an object, so no choice is
            // asked for. The choice itself is looked up in the profile at this moment.
            const bool choiceNeeded =
                decision.is_object() && !chosenOption(controller->profile(), decision);
            // The saved flag is read from the controller here, while savedAction() takes it from
            // the last State.
            resultAction(
                QStringLiteral("next_chapter"), [this] { goTo(QStringLiteral("story")); },
                resultFacts(*controller).saved, choiceNeeded)();
        },
        primary);
    m_nextChapter->setObjectName(QStringLiteral("result-next-chapter"));
    column->addWidget(m_nextChapter);
    m_replay = new ui::OstleButton(
        QString(), [this] { savedAction(QStringLiteral("replay"), [this] { replayChapter(); })(); },
        secondary);
    m_replay->setObjectName(QStringLiteral("result-replay"));
    column->addWidget(m_replay);
    m_storyHome = new ui::OstleButton(
        QString(), [this] { goTo(QStringLiteral("home")); }, secondary);
    m_storyHome->setObjectName(QStringLiteral("result-home"));
    column->addWidget(m_storyHome);
}

// Once the controller is gone the key itself is returned, so callers get a text in either case.
QString ResultScreen::t(const QString &key, const i18n::Params &params) const
{
    const auto game = m_controller.lock();
    return game ? game->t(key, params) : key;
}

// Uses isHidden(), which tells whether the button itself was hidden, so the search also works
// before the screen is on display. Returns null when no button with the name is shown.
ui::OstleButton *ResultScreen::button(const QString &name) const
{
    // Two buttons lead home, one for each kind of match: the one shown answers.
    for (ui::OstleButton *found : m_column->findChildren<ui::OstleButton *>(name))
        if (!found->isHidden())
            return found;
    return nullptr;
}

// Null both before the form is first needed and while it is hidden with its typed text.
NicknamePanel *ResultScreen::nicknamePanel() const
{
    return m_nickname && !m_nickname->isHidden() ? m_nickname.data() : nullptr;
}

// Reads busy and the error at the moment of the call; the other two flags are handed in by the
// caller.
static std::optional<QString> resultRefusalFor(const GameController &game, bool saved,
                                               bool choiceNeeded)
{
    return resultRefusal(game.busy(), saved, game.error().has_value(), choiceNeeded);
}

// Wraps an action so that it runs only if nothing refuses it, and otherwise opens an explanation
// with the reason. saved and choiceNeeded are frozen when the function is made, whereas busy and
// the error are read when it runs. The buttons therefore build and call it in one go at the press;
// a stored one would keep judging by old flags.
std::function<void()> ResultScreen::resultAction(const QString &labelKey,
                                                 std::function<void()> action, bool saved,
                                                 bool choiceNeeded)
{
    // The returned function can outlive the screen, so it checks this pointer before it touches
    // anything.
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

// The shorter form for actions that need a saved result but no choice.
std::function<void()> ResultScreen::savedAction(QString labelKey, std::function<void()> action)
{
    return resultAction(labelKey, std::move(action), m_state.facts.saved, false);
}

void ResultScreen::goTo(const QString &screen)
{
    if (const auto game = m_controller.lock())
        game->go(screen);
}

// Needs a live controller, which refresh() checks before calling. It changes nothing, so its
// result can be compared with the current State.
ResultScreen::State ResultScreen::read() const
{
    const auto game = m_controller.lock();
    State state;
    state.facts = resultFacts(*game);
    const ResultFacts &facts = state.facts;
    // A snapshot that names no deck falls back to the deck the controller has selected.
    state.deck = facts.selfDeck.isEmpty() ? game->deckId() : facts.selfDeck;
    // The form is offered only after a saved win, to a player who is eligible and has no nickname
    // yet; it disappears by itself once one is set.
    state.nicknameShown = facts.saved && facts.outcome == Outcome::Win && game->nicknameEligible()
                          && !game->nickname();
    state.locale = game->strings().locale();
    // The layout choices are part of the State, so a resize that crosses a limit goes through the
    // same comparison as new data.
    state.wide = width() >= wideFrom;
    // Depends on wide, so it comes after it. A screen of 700 has a row of 668 and three columns,
    // while one of 1000 is wide, has its row capped at 540 and gets the first button in full with
    // two halves below.
    state.rowShape = actionRowShape(rowWidth(state.wide));
    return state;
}

// Runs on each update of the controller and each resize. Applying is skipped when nothing shown
// has changed; m_built forces the first pass, because the first State could equal a default one.
void ResultScreen::refresh()
{
    const auto game = m_controller.lock();
    if (!game)
        return;
    State state = read();
    if (!m_built || state != m_state) {
        // m_state is replaced before apply(), because the apply methods read the new values from
        // it; the old State is passed along just for comparison.
        const State previous = std::exchange(m_state, std::move(state));
        apply(previous);
    }
    // Asked even when the State is unchanged; check() decides for itself whether there is anything
    // to play.
    if (m_narration)
        m_narration->check();
}

// Brings the widgets from the previous State to m_state. Texts are set again on each call, which
// covers a change of language, while the button grid and the layout are touched only when their
// part of the State changed.
void ResultScreen::apply(const State &previous)
{
    const bool first = !m_built;
    m_built = true;
    applyMatch(previous);
    applyTexts();
    if (first || m_state.rowShape != previous.rowShape)
        applyActionRow();
    applyNickname();
    applyStoryActions();
    if (first || m_state.wide != previous.wide) {
        const bool wide = m_state.wide;
        m_wideLogo->setVisible(wide);
        m_selfFigure->setVisible(wide);
        m_opponentFigure->setVisible(wide);
        m_narrowLogo->setVisible(!wide);
        m_figureBox->setVisible(!wide);
        m_selfBoxFigure->setVisible(!wide);
        m_opponentBoxFigure->setVisible(!wide);
        m_holder->layout()->setContentsMargins(16, wide ? 40 : 12, 16, 16);
        // The same limits as in rowWidth(); if they drift apart, the row's shape is chosen for a
        // width the column does not have.
        m_column->setMaximumWidth(wide ? 540 : 760);
    }
    // Comes last because positions depend on which figures and margins were just put in force.
    placeFigures();
}

void ResultScreen::applyMatch(const State &previous)
{
    const auto game = m_controller.lock();
    const ResultFacts &facts = m_state.facts;
    const bool newMatch = facts.matchId != previous.facts.matchId;
    // The narration of a match plays at most once: the same match keeps its narrator.
    if (!facts.chapterMap) {
        delete m_narration;
    } else if (!m_narration || newMatch) {
        // Deleting the old narrator cancels its pending timer. A narration already under way finds
        // its pointer null and ends after the current scene.
        delete m_narration;
        m_narration = new ResultNarration(game, *facts.chapterMap, facts.outcome);
        // Going in at the front shifts the index of everything below, which is why the other
        // insertions look their place up with indexOf().
        m_columnLayout->insertWidget(0, m_narration);
    }
    const bool win = facts.outcome == Outcome::Win;
    const bool loss = facts.outcome == Outcome::Loss;
    // The losing side gets the defeated pose; after a draw both stand normally.
    const ui::ChampionPose selfPose = loss ? ui::ChampionPose::Defeated : ui::ChampionPose::Normal;
    const ui::ChampionPose opponentPose =
        win ? ui::ChampionPose::Defeated : ui::ChampionPose::Normal;
    // Both copies of a figure are updated although one layout is shown at a time, so switching the
    // layout needs no new data.
    for (ui::ChampionFigure *figure : {m_selfFigure, m_selfBoxFigure}) {
        figure->setCharacter(facts.selfCharacter, selfPose);
        figure->refresh();
    }
    for (ui::ChampionFigure *figure : {m_opponentFigure, m_opponentBoxFigure}) {
        figure->setCharacter(facts.opponentCharacter, opponentPose);
        figure->refresh();
    }
    // The deck id is a list joined by hyphens: "a-b-c" gives three schools. Empty parts are
    // skipped, so an empty id gives an empty list instead of one nameless school. A new locale
    // needs a new lookup even for the same deck.
    if (m_state.deck != previous.deck || m_state.locale != previous.locale)
        m_schools->setSchools(ui::lookupIn(game->strings()),
                              m_state.deck.split(QLatin1Char('-'), Qt::SkipEmptyParts));
    // Another match starts at the top of the page.
    if (newMatch)
        m_scroll->verticalScrollBar()->setValue(0);
}

void ResultScreen::applyTexts()
{
    const ResultFacts &facts = m_state.facts;
    const auto game = m_controller.lock();
    const bool win = facts.outcome == Outcome::Win;
    // Anything that is neither a win nor a loss reads as a draw, and the burst appears for a win
    // alone.
    m_headline->setContent(win                              ? t(QStringLiteral("victory"))
                           : facts.outcome == Outcome::Loss ? t(QStringLiteral("defeat"))
                                                            : t(QStringLiteral("draw")),
                           win);
    const auto health = [this](int hp) {
        return t(QStringLiteral("health_short"), {{QStringLiteral("n"), hp}});
    };
    m_selfSeat->setContent(t(QStringLiteral("you")), health(facts.selfHealth),
                           game->characterName(facts.selfCharacter));
    m_opponentSeat->setContent(t(QStringLiteral("opponent")), health(facts.opponentHealth),
                               game->characterName(facts.opponentCharacter));
    // The text key is the reason with a suffix, so a reason "timeout" looks up "timeout_end"; a
    // new reason needs a text under such a key.
    m_reason->setText(t(facts.reason + QStringLiteral("_end")));
    m_first->setLabel(t(facts.bot ? QStringLiteral("replay") : QStringLiteral("public_lobby")));
    // The name follows what the button currently does, so button() finds it under the name that
    // fits the kind of match.
    m_first->setObjectName(facts.bot ? QStringLiteral("result-rematch")
                                     : QStringLiteral("result-lobbies"));
    m_home->setLabel(t(QStringLiteral("home")));
    m_decks->setLabel(t(QStringLiteral("deck_title")));
    m_round->setText(t(QStringLiteral("round"), {{QStringLiteral("n"), facts.round}}));
    setLabelText(m_savedIcon,
                 QString(ui::iconCodepoint(facts.saved ? QStringLiteral("check_circle")
                                                       : QStringLiteral("hourglass_empty"))));
    setLabelText(m_savedText,
                 facts.saved ? t(QStringLiteral("saved")) : t(QStringLiteral("saving")));
    m_readAgain->setLabel(t(QStringLiteral("read_again")));
    m_nextChapter->setLabel(t(QStringLiteral("next_chapter")));
    m_replay->setLabel(t(QStringLiteral("replay")));
    m_storyHome->setLabel(t(QStringLiteral("home")));
}

void ResultScreen::applyActionRow()
{
    // A new grid for the new shape: the buttons stay where they are in the widget tree, so
    // focus stays on them.
    const int at = m_columnLayout->indexOf(m_actionRow);
    // Deleting a layout removes it from the column but leaves its widgets alive. The index has to
    // be read before, since afterwards the grid can no longer be found.
    delete m_actionRow;
    m_actionRow = new QGridLayout;
    m_actionRow->setSpacing(10);
    switch (m_state.rowShape) {
    case ActionRowShape::ThreeColumns:
        m_actionRow->addWidget(m_first, 0, 0);
        m_actionRow->addWidget(m_home, 0, 1);
        m_actionRow->addWidget(m_decks, 0, 2);
        break;
    case ActionRowShape::FirstFullThenHalves:
        // Spans both columns of the grid, above the two halves.
        m_actionRow->addWidget(m_first, 0, 0, 1, 2);
        m_actionRow->addWidget(m_home, 1, 0);
        m_actionRow->addWidget(m_decks, 1, 1);
        break;
    case ActionRowShape::Stacked:
        m_actionRow->addWidget(m_first, 0, 0);
        m_actionRow->addWidget(m_home, 1, 0);
        m_actionRow->addWidget(m_decks, 2, 0);
        break;
    }
    m_columnLayout->insertLayout(at, m_actionRow);
}

// Creates the form on the first State that calls for it, right below the saved line, and from then
// on only shows or hides it.
void ResultScreen::applyNickname()
{
    const auto game = m_controller.lock();
    if (m_state.nicknameShown && !m_nickname) {
        m_nickname = new NicknamePanel(game);
        m_columnLayout->insertWidget(m_columnLayout->indexOf(m_savedLine) + 1, m_nickname);
    }
    // The form keeps its typed text while it hides.
    if (m_nickname)
        m_nickname->setVisible(m_state.nicknameShown);
}

// Chooses between the two sets of buttons by whether the match has a chapter number, even if that
// chapter is not in the campaign list.
void ResultScreen::applyStoryActions()
{
    const ResultFacts &facts = m_state.facts;
    const bool story = facts.chapter.has_value();
    const bool win = facts.outcome == Outcome::Win;
    for (QWidget *button : {static_cast<QWidget *>(m_first), static_cast<QWidget *>(m_home),
                            static_cast<QWidget *>(m_decks)})
        button->setVisible(!story);
    for (QWidget *button : {m_readAgain, m_replay, m_storyHome})
        button->setVisible(story);
    // With 12 chapters a win in chapter 11 offers the next one and a win in chapter 12 does not.
    // The number is read only after story has proved that it is there.
    m_nextChapter->setVisible(story && win && *facts.chapter < facts.campaignCount);
    // The panel follows the controller itself; another decision gets a panel of its own.
    const bool decisionShown = story && win && facts.decision;
    // The next test relies on finding no panel after this delete, so a changed decision gets its
    // new panel in the same pass.
    if (!decisionShown || (m_decision && m_decision->decision() != *facts.decision))
        delete m_decision;
    if (decisionShown && !m_decision) {
        m_decision = new DecisionPanel(m_controller.lock(), *facts.decision);
        m_columnLayout->insertWidget(m_columnLayout->indexOf(m_readAgain), m_decision);
    }
}

// Computed from the screen's width instead of measured on the column, so read() can pick the row's
// shape before the layout has run. The 32 is the holder's left and right margin of 16 each.
qreal ResultScreen::rowWidth(bool wide) const
{
    // The column's width: the screen's less the holder's margins, at most the column's limit.
    return qMin<qreal>(width() - 32, wide ? 540 : 760);
}

// Gives the scroll area the full screen and then places the figures of the current layout; the
// narrow ones are handled through their box.
void ResultScreen::placeFigures()
{
    m_scroll->setGeometry(rect());
    if (!m_state.wide) {
        fitFigureBox();
        return;
    }
    // The side is 72 percent of the height, held between 350 and 600. At a height of 800 it is 576
    // with the top at 128; at 400 the computed 288 is raised to 350.
    const qreal side = qBound<qreal>(350, height() * 0.72, 600);
    const int top = int(height() * 0.16);
    // The figures stand at the edges, behind the column.
    for (ui::ChampionFigure *figure : {m_selfFigure, m_opponentFigure}) {
        figure->setSize(int(side));
        figure->lower();
    }
    m_selfFigure->move(0, top);
    m_opponentFigure->move(width() - int(side), top);
    // The order of these calls is the stacking: figures at the bottom, the scroll area with the
    // column over them, the logo on top.
    m_scroll->raise();
    m_wideLogo->raise();
}

void ResultScreen::fitFigureBox()
{
    // The box's height follows its width (the inside of the column); the figures, 0.63 of that
    // width each, stand on its bottom corners.
    const qreal boxWidth = m_figureBox->width();
    // Short screens get a flatter box. With a width of 400 it is 176 high on a screen of 800 and
    // 160 on one of 600; the figures are 252 in both cases and rise above its top.
    const int boxHeight = int(qBound<qreal>(122, boxWidth * (height() < 670 ? 0.4 : 0.44), 212));
    // Changing the height sends the box a resize event, which leads back here through
    // eventFilter(). The height does not depend on the box's own height, so the second pass finds
    // it right and the loop ends.
    if (m_figureBox->height() != boxHeight)
        m_figureBox->setFixedHeight(boxHeight);
    const qreal side = boxWidth * 0.63;
    m_selfBoxFigure->setSize(side);
    m_opponentBoxFigure->setSize(side);
    placeBoxFigures();
}

// Works in the column's coordinates, which the box and the figures share as its children. QRect's
// bottom() and right() name the last pixel inside, hence the + 1: a box at 100 with height 176
// ends at 276, and a figure of 252 starts at 24.
void ResultScreen::placeBoxFigures()
{
    const QRect box = m_figureBox->geometry();
    m_selfBoxFigure->move(box.left(), box.bottom() + 1 - m_selfBoxFigure->height());
    m_opponentBoxFigure->move(box.right() + 1 - m_opponentBoxFigure->width(),
                              box.bottom() + 1 - m_opponentBoxFigure->height());
    // Behind the column's texts and buttons; where the two meet, yours in front.
    m_selfBoxFigure->lower();
    // Lowered last, so it ends up beneath your figure as well.
    m_opponentBoxFigure->lower();
}

// A resize of the box changes the size of the figures and their place, a move only their place.
// The event is passed on in both cases, so the box still handles it itself.
bool ResultScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_figureBox && event->type() == QEvent::Resize)
        fitFigureBox();
    else if (watched == m_figureBox && event->type() == QEvent::Move)
        placeBoxFigures();
    return QWidget::eventFilter(watched, event);
}

// refresh() applies nothing when the resize crosses no limit, yet the figures depend on the exact
// size, so they are placed again here in any case.
void ResultScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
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
        // The larger factor makes the picture cover the screen without distortion, and the
        // overhang is cut off evenly. A picture of 1600 by 900 on a screen of 1000 by 800 is
        // scaled by 0.889 to about 1422 by 800 and starts about 211 to the left of the edge.
        const qreal scale = qMax(width() / source.width(), height() / source.height());
        const QSizeF drawn = source * scale;
        painter.drawPixmap(QRectF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2,
                                  drawn.width(), drawn.height()),
                           background, background.rect());
    } else {
        painter.fillRect(rect(), QColor(14, 15, 24));
    }
    // A dark veil over the picture or the plain fill, heavier in the wide layout.
    painter.fillRect(rect(), QColor(5, 7, 12, m_state.wide ? 190 : 150));
}

// Plays the chapter's closing scene again at the player's request, followed by the ending after a
// win in the last chapter. It leaves the controller's record of the last narrated match alone.
void ResultScreen::readAgain()
{
    const auto game = m_controller.lock();
    const ResultFacts &facts = m_state.facts;
    if (!game || !facts.chapterMap)
        return;
    const Json chapter = *facts.chapterMap;
    const bool win = facts.outcome == Outcome::Win;
    QString scene;
    if (const Json *refs = member(chapter, "scene_refs"))
        scene = fields::textOrNumber(*refs, win ? "victory" : "defeat").value_or(QString());
    // Without a reference in scene_refs the fields that narrate() uses are taken. As there, a draw
    // reads the defeat scene.
    if (scene.isEmpty())
        scene = fields::textOrNumber(chapter, win ? "victory_scene_id" : "defeat_scene_id")
                    .value_or(QString());
    const bool last = facts.chapter && *facts.chapter == facts.campaignCount;
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // its parameters into its own frame. Captures would live in the lambda object, which is gone
    // when readAgain() returns while the scene is still open.
    const auto read = [](QPointer<ResultScreen> self, std::shared_ptr<GameController> game,
                         QString scene, bool endingFollows) -> QCoro::Task<> {
        co_await showScene(self.data(), game, scene);
        if (self && !game->disposed() && endingFollows)
            co_await showEnding(self.data(), game);
    };
    detached::start(read(this, game, scene, win && last), "read again");
}

// Starts the same chapter again. Values are handed to the coroutine as parameters for the same
// reason as in readAgain().
void ResultScreen::replayChapter()
{
    const auto game = m_controller.lock();
    if (!game || !m_state.facts.chapter)
        return;
    const auto replay = [](QPointer<ResultScreen> self, std::shared_ptr<GameController> game,
                           int chapter) -> QCoro::Task<> {
        co_await showFirstStoryRules(self.data(), game);
        // The match starts only once showFirstStoryRules() has completed; if the screen has gone
        // or the controller was disposed in the meantime, nothing is started.
        if (self && !game->disposed())
            co_await game->start(chapter, false);
    };
    detached::start(replay(this, game, *m_state.facts.chapter), "replay chapter");
}

} // namespace screens
