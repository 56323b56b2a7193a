#pragma once

#include "app/core/i18n.h"
#include "app/kit/support_chrome.h"

#include "service-client/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class GameController;
class QScrollArea;
class QVBoxLayout;

namespace ui {
class GameGlyph;
class Portrait;
class TextLabel;
} // namespace ui
namespace screens {
class NicknamePanel;
}

namespace social {

using Json = keld_client::Json;

// The three boards, in the order of their tabs.
enum class RatingsBoard { Wins, WinRatio, Battles };
inline constexpr RatingsBoard ratingsBoards[] = {RatingsBoard::Wins, RatingsBoard::WinRatio,
                                                 RatingsBoard::Battles};
// The board's name on the wire and in its keys ("wins", "win_ratio", "battles").
QString boardName(RatingsBoard board);

// A row's board value: the ratio times 100 with one decimal and "%" (0.4567 gives "45.7%"), the
// other boards' count as plain text; a missing or non-numeric value is 0.
QString ratingValue(RatingsBoard board, const Json &entry);

// The rows of a reply to get "ratings" for board: its "entries" must be a list and a "board" it
// names must be board (else ApiError "INVALID_RESPONSE"); kept, in order and unchanged, are the
// entries that are objects with a text "nickname" that is not blank.
std::vector<Json> boardRows(const Json &reply, RatingsBoard board);

// Where the page gets a board from: the facade's get "ratings" with {"board": name}. Tests and
// the gallery give replies of their own.
using RatingsSource = std::function<QCoro::Task<Json>(QString board)>;
RatingsSource facadeRatings(const std::shared_ptr<GameController> &controller);

// The page's own state, as the page last drew it.
struct RatingsState
{
    RatingsBoard board = RatingsBoard::Wins;
    std::optional<QString> error;
    bool loading = true;
    std::vector<Json> entries;
    std::optional<QDateTime> updatedAt;
    quint64 requestGeneration = 0;
};

// One row of the scoreboard as drawn.
struct ScoreRowContent
{
    int position = 0;
    QString nickname;
    QString record;
    std::optional<QString> championId;
    QString value;
    qreal valueWidth = 51;
    bool own = false;
    QString ownLabel;
    bool operator==(const ScoreRowContent &) const = default;
};
ScoreRowContent
scoreRowContent(int index, const Json &entry, RatingsBoard board,
                const std::optional<QString> &ownNickname,
                const std::function<QString(const QString &, const i18n::Params &)> &t);

// A scoreboard row: the position in gold, the nickname over the record, the champion's framed
// portrait when the entry names one, and the value; the player's own row on a purple plate in a
// gold border. Its look changes in place.
class ScoreRow final : public QWidget
{
    Q_OBJECT

public:
    explicit ScoreRow(QWidget *parent = nullptr);
    void setContent(const ScoreRowContent &content);
    const ScoreRowContent &content() const { return m_content; }
    ui::Portrait *portrait() const { return m_portrait; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Boxes
    {
        QRectF position;
        QRectF name;
        QRectF portrait;
        QRectF value;
    };
    Boxes boxes() const;
    void place();

    ScoreRowContent m_content;
    ui::Portrait *m_portrait = nullptr;
};

// The ratings page (screen key "ratings"): the board of the last 24 hours in three tabs, the
// player's own row marked, refresh and retry, and the nickname form for an eligible player
// without one. Loads go through source; only the newest request changes the page, and a reply
// that comes after the page is gone is dropped. The page is made once per visit and updates in
// place: rows are reused by position.
class RatingsScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit RatingsScreen(std::shared_ptr<GameController> controller, RatingsSource source = {},
                           QWidget *parent = nullptr);
    ~RatingsScreen() override;

    // Loads board (tapping the current tab does nothing), or the current board again.
    void load(std::optional<RatingsBoard> board = std::nullopt);
    // Loads the current board again; while a load runs it explains why not.
    void refresh();
    // Reads the controller and the state into the widgets, in place.
    void apply();
    QString value(const Json &entry) const;
    const RatingsState &state() const { return m_state; }

    ui::SupportScreen *page() const { return m_page; }
    ui::SupportButton *tab(RatingsBoard board) const;
    ui::SupportButton *refreshButton() const { return m_refresh; }
    QWidget *loadingPanel() const { return m_loadingPanel; }
    QWidget *errorPanel() const { return m_errorPanel; }
    QWidget *emptyPanel() const { return m_emptyPanel; }
    QWidget *scoreboard() const { return m_scoreboard; }
    QWidget *nicknameLine() const { return m_nicknameLine; }
    screens::NicknamePanel *nicknamePanel() const { return m_nickname; }
    const QList<ScoreRow *> &rows() const { return m_rows; }
    ui::TextLabel *updatedLabel() const { return m_updated; }
    ui::TextLabel *errorText() const { return m_errorText; }

private:
    friend QCoro::Task<> fetchBoard(QPointer<RatingsScreen> page, RatingsSource source,
                                    quint64 generation, RatingsBoard board);
    void finish(quint64 generation, std::vector<Json> entries);
    void fail(quint64 generation, QString code);
    void updateRows();
    QString text(const QString &key, const i18n::Params &params = {}) const;

    std::weak_ptr<GameController> m_controller;
    RatingsSource m_source;
    RatingsState m_state;
    // A load over rows already shown shows its progress only once it has taken a while, so a quick
    // refresh that changes nothing moves and repaints nothing.
    QTimer m_progressDelay;
    bool m_progressDue = false;

    ui::SupportScreen *m_page = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_nicknameLine = nullptr;
    ui::TextLabel *m_nicknameText = nullptr;
    QList<ui::SupportButton *> m_tabs;
    ui::TextLabel *m_updated = nullptr;
    ui::SupportButton *m_refresh = nullptr;
    ui::TextLabel *m_period = nullptr;
    screens::NicknamePanel *m_nickname = nullptr;
    QWidget *m_loadingPanel = nullptr;
    ui::TextLabel *m_loadingText = nullptr;
    QWidget *m_errorPanel = nullptr;
    ui::TextLabel *m_errorTitle = nullptr;
    ui::TextLabel *m_errorText = nullptr;
    ui::SupportButton *m_retry = nullptr;
    QWidget *m_emptyPanel = nullptr;
    ui::TextLabel *m_emptyText = nullptr;
    QWidget *m_scoreboard = nullptr;
    ui::TextLabel *m_playerHeader = nullptr;
    ui::TextLabel *m_valueHeader = nullptr;
    QVBoxLayout *m_rowColumn = nullptr;
    QList<ScoreRow *> m_rows;
    QList<QWidget *> m_rules;
};

} // namespace social
