#pragma once

#include "app/kit/widgets.h"
#include "app/screens/decision.h"
#include "app/screens/nickname.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class GameController;
class QGridLayout;
class QScrollArea;
class QVBoxLayout;

namespace ui {
class ChampionFigure;
}

namespace screens {

// The refusal of a gated result action (a reason's text key), none when it may run: busy first,
// then a result the service has not saved (failed when an error is set meanwhile), then a
// decision that must be chosen first.
std::optional<QString> resultRefusal(bool busy, bool saved, bool hasError, bool choiceNeeded);

// How the non-story action row lays out its three buttons at a width.
enum class ActionRowShape { ThreeColumns, FirstFullThenHalves, Stacked };
ActionRowShape actionRowShape(qreal width);

// What the result screen reads from the match state and the catalogue.
struct ResultFacts
{
    QString outcome = QStringLiteral("draw");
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
};
ResultFacts resultFacts(const GameController &controller);

// Plays a story result once: the chapter's victory scene (defeat scene for any other outcome)
// once the result is saved, and at most once per match id, also across runs
// ("last_story_result"); after the last chapter's victory the ending follows. Invisible.
class ResultNarration final : public QWidget
{
    Q_OBJECT

public:
    ResultNarration(std::shared_ptr<GameController> controller, Json chapterMap, QString outcome,
                    QWidget *parent = nullptr);
    // Checks whether to narrate now (on each build of the result screen).
    void check();
    bool shown() const { return m_shown; }

private:
    QCoro::Task<> narrate();

    std::weak_ptr<GameController> m_controller;
    Json m_chapter;
    QString m_outcome;
    bool m_shown = false;
};

// The end of a duel, shown in the duel screen's place: the outcome with both champions, their
// health, the reason, the round and whether the service saved it, then the next steps. Built
// anew for each match and refreshed on every controller notification.
class ResultScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit ResultScreen(std::shared_ptr<GameController> controller, QWidget *parent = nullptr);

    void refresh();
    bool wide() const { return m_wide; }
    ResultNarration *narration() const { return m_narration; }
    NicknamePanel *nicknamePanel() const { return m_nickname; }
    DecisionPanel *decisionPanel() const { return m_decision; }
    // The button with the object name, null when not shown.
    ui::OstleButton *button(const QString &name) const;

    // A panel of one seat: "you" or "opponent", a rule, and its health.
    QWidget *summarySeat(const QString &labelKey, const QString &characterId, int health);
    // The gate of an action: runs it or explains the refusal.
    std::function<void()> resultAction(const QString &labelKey, std::function<void()> action,
                                       bool saved, bool choiceNeeded);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString t(const QString &key, const i18n::Params &params = {}) const;
    void rebuild(const ResultFacts &facts);
    void placeFigures();
    // The width the action row gets.
    qreal rowWidth() const;
    void readAgain();
    void replayChapter();

    std::weak_ptr<GameController> m_controller;
    QString m_signature;
    bool m_wide = false;
    ResultFacts m_facts;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QWidget *m_logo = nullptr;
    ui::ChampionFigure *m_selfFigure = nullptr;
    ui::ChampionFigure *m_opponentFigure = nullptr;
    QPointer<ResultNarration> m_narration;
    QPointer<NicknamePanel> m_nickname;
    QPointer<DecisionPanel> m_decision;
    QWidget *m_savedLine = nullptr;
};

} // namespace screens
