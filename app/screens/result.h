#pragma once

#include "app/kit/widgets.h"
#include "app/screens/decision.h"
#include "app/screens/nickname.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class GameController;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace ui {
class ChampionFigure;
class GameLogo;
class Schools;
} // namespace ui

namespace screens {

class ResultHeadline;
class ResultSeat;

// The refusal of a gated result action (a reason's text key), none when it may run: busy first,
// then a result the service has not saved (failed when an error is set meanwhile), then a
// decision that must be chosen first.
std::optional<QString> resultRefusal(bool busy, bool saved, bool hasError, bool choiceNeeded);

// How the non-story action row lays out its three buttons at a width.
enum class ActionRowShape { ThreeColumns, FirstFullThenHalves, Stacked };
ActionRowShape actionRowShape(qreal width);

// How a match ended for this player.
enum class Outcome { Win, Loss, Draw };

// What the result screen reads from the match state and the catalogue.
struct ResultFacts
{
    Outcome outcome = Outcome::Draw;
    QString reason = QStringLiteral("death");
    std::optional<int> chapter;
    bool saved = false;
    bool bot = false;
    QString matchId;
    int round = 0;
    QString selfCharacter;
    QString opponentCharacter;
    int selfHealth = 0;
    int opponentHealth = 0;
    QString selfDeck;
    std::optional<Json> chapterMap;
    std::optional<Json> decision;
    std::optional<QString> chosen;
    int campaignCount = 0;
    bool operator==(const ResultFacts &) const = default;
};
ResultFacts resultFacts(const GameController &controller);

// Plays a story result once: the chapter's victory scene (defeat scene for any other outcome)
// once the result is saved, and at most once per match id, also across runs
// ("last_story_result"); after the last chapter's victory the ending follows. Invisible.
class ResultNarration final : public QWidget
{
    Q_OBJECT

public:
    ResultNarration(std::shared_ptr<GameController> controller, Json chapterMap, Outcome outcome,
                    QWidget *parent = nullptr);
    // Checks whether to narrate now (on each refresh of the result screen).
    void check();
    bool shown() const { return m_shown; }

private:
    QCoro::Task<> narrate();

    std::weak_ptr<GameController> m_controller;
    Json m_chapter;
    Outcome m_outcome;
    bool m_shown = false;
};

// The end of a duel, shown in the duel screen's place: the outcome with both champions, their
// health, the reason, the round and whether the service saved it, then the next steps. Its
// children are built once; each controller notification, resize or language change sets only
// what differs, so focus, typed text and the scroll position stay. Kept for the next match.
class ResultScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit ResultScreen(std::shared_ptr<GameController> controller, QWidget *parent = nullptr);

    void refresh();
    bool wide() const { return m_state.wide; }
    ResultNarration *narration() const { return m_narration; }
    // The nickname form, null while not shown.
    NicknamePanel *nicknamePanel() const;
    DecisionPanel *decisionPanel() const { return m_decision; }
    QScrollArea *scroll() const { return m_scroll; }
    // The shown button with the object name, null when none is shown.
    ui::OstleButton *button(const QString &name) const;

    // The gate of an action: runs it or explains the refusal.
    std::function<void()> resultAction(const QString &labelKey, std::function<void()> action,
                                       bool saved, bool choiceNeeded);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the screen shows, read from the controller and the screen's width.
    struct State
    {
        ResultFacts facts;
        // The schools of the player's deck, as its id.
        QString deck;
        bool nicknameShown = false;
        QString locale;
        bool wide = false;
        ActionRowShape rowShape = ActionRowShape::Stacked;
        bool operator==(const State &) const = default;
    };
    State read() const;
    void apply(const State &previous);
    // apply's steps, each setting what one area of the page shows.
    void applyMatch(const State &previous);
    void applyTexts();
    void applyActionRow();
    void applyStoryActions();
    void applyNickname();

    void buildActionRow(QVBoxLayout *column);
    void buildStoryActions(QVBoxLayout *column);
    QString t(const QString &key, const i18n::Params &params = {}) const;
    // Places the figures for the screen's size: at the edges behind the column when wide, in
    // the column's box otherwise.
    void placeFigures();
    // Sizes the narrow layout's box and figures from the box's width, and stands the figures on
    // the box's bottom corners.
    void fitFigureBox();
    void placeBoxFigures();
    // The width the action row gets.
    qreal rowWidth(bool wide) const;
    // The action of a button that runs once the result is saved (read at the press).
    std::function<void()> savedAction(QString labelKey, std::function<void()> action);
    void readAgain();
    void replayChapter();
    void goTo(const QString &screen);

    std::weak_ptr<GameController> m_controller;
    State m_state;
    bool m_built = false;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_holder = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    ui::GameLogo *m_wideLogo = nullptr;
    ui::GameLogo *m_narrowLogo = nullptr;
    // The wide layout's figures stand behind the column; the narrow one's stand on the bottom
    // corners of a box in it, 0.63 of its width each, reaching up behind the texts above it.
    ui::ChampionFigure *m_selfFigure = nullptr;
    ui::ChampionFigure *m_opponentFigure = nullptr;
    QWidget *m_figureBox = nullptr;
    ui::ChampionFigure *m_selfBoxFigure = nullptr;
    ui::ChampionFigure *m_opponentBoxFigure = nullptr;
    ResultHeadline *m_headline = nullptr;
    ResultSeat *m_selfSeat = nullptr;
    ResultSeat *m_opponentSeat = nullptr;
    ui::TextLabel *m_reason = nullptr;
    // The row after a duel outside the story: rematch or lobbies, home and decks.
    QGridLayout *m_actionRow = nullptr;
    ui::OstleButton *m_first = nullptr;
    ui::OstleButton *m_home = nullptr;
    ui::OstleButton *m_decks = nullptr;
    ui::Schools *m_schools = nullptr;
    ui::TextLabel *m_round = nullptr;
    QWidget *m_savedLine = nullptr;
    QLabel *m_savedIcon = nullptr;
    QLabel *m_savedText = nullptr;
    QPointer<ResultNarration> m_narration;
    QPointer<NicknamePanel> m_nickname;
    QPointer<DecisionPanel> m_decision;
    // The steps after a story chapter.
    ui::OstleButton *m_readAgain = nullptr;
    ui::OstleButton *m_nextChapter = nullptr;
    ui::OstleButton *m_replay = nullptr;
    ui::OstleButton *m_storyHome = nullptr;
};

} // namespace screens
