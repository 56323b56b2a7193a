/*
 * Shows the ratings boards: it fetches one board at a time and lists its players as rows of
 * position, nickname, record, portrait and value. A load takes a new generation number, awaits the
 * reply in fetchBoard(), checks it with boardRows(), and ends in finish() or fail(), which drop a
 * reply whose number is no longer current. The outcome goes into m_state, and apply() then brings
 * the widgets in line with m_state and the controller, so handlers change the state first and call
 * apply() after. The free functions turn JSON into display text without touching a widget, and
 * ScoreRow lays out and paints what they give it.
 */
#include "app/social/ratings.h"

#include "app/core/api.h"
#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/core/json_fields.h"
#include "app/kit/cards.h"
#include "app/kit/dialogs.h"
#include "app/kit/scroll_bar.h"
#include "app/kit/theme.h"
#include "app/kit/widgets.h"
#include "app/screens/nickname.h"
#include "app/social/social_text.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace social {

namespace {

using keld_client::toStd;

// The player's own row: a purple plate in a gold border.
const QColor ownPlate = QColor::fromRgba(0xC8431C66);
const QColor divider = ui::withAlpha(ui::palette::gold, 0.35);

// sizeHint() and minimumSizeHint() both give this height, and the row's vertical policy is fixed,
// so the layout keeps rows equally tall.
constexpr qreal rowHeight = 61;
constexpr qreal portraitSide = 45;
constexpr qreal positionWidth = 44;
constexpr qreal cellGap = 10;

ui::TextStyle nameStyle()
{
    return ui::bodyStyle(17, 700);
}

ui::TextStyle recordStyle()
{
    return ui::bodyStyle(13, 400, 0, ui::withAlpha(ui::palette::lightText, 0.78));
}

ui::TextStyle goldStyle(qreal size)
{
    return ui::supportType(size, ui::palette::gold);
}

// A small circular progress indicator: a gold arc turning while it is shown.
class Spinner final : public QWidget
{
public:
    explicit Spinner(qreal side, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_side(side)
    {
        setFixedSize(qCeil(side), qCeil(side));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_timer.setInterval(40);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // 12 degrees every 40 ms makes 30 steps to a full turn, which takes 1.2 seconds.
            m_angle = (m_angle + 12) % 360;
            QWidget::update();
        });
    }

protected:
    // The timer runs only while the widget is shown, so a spinner in a hidden panel causes no
    // repaints.
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is 2.5 wide and spreads 1.25 to each side of the line, so the inset of 2 keeps
        // the ring from being cut at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.setPen(QPen(ui::withAlpha(ui::palette::gold, 0.25), 2.5));
        painter.drawEllipse(box);
        painter.setPen(QPen(ui::palette::gold, 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counterclockwise. The negative start
        // makes the arc turn clockwise: at m_angle 90 it starts at -1440 and spans 1600, which is
        // 100 degrees.
        painter.drawArc(box, -m_angle * 16, 100 * 16);
    }

private:
    qreal m_side;
    int m_angle = 0;
    QTimer m_timer;
};

// A label that wraps, of the support pages' body text.
ui::TextLabel *bodyLabel(const ui::TextStyle &style, Qt::Alignment alignment = Qt::AlignCenter)
{
    return new ui::TextLabel(QString(), style, alignment);
}

// A column in a support panel.
QWidget *panel(QVBoxLayout *&column)
{
    // The caller fills the column it gets through the reference, and shows or hides the returned
    // outer panel as a whole.
    auto *inner = new QWidget;
    column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    return new ui::SupportPanel(inner, {18, 14, 18, 14});
}

} // namespace

// The name is used in several places that must agree: the board sent in the request, the reply's
// "board" field, the key of the value in an entry, the tab's object name and the tail of the
// "rank." text key. Battles leaves the switch and shares the final return.
QString boardName(RatingsBoard board)
{
    switch (board) {
    case RatingsBoard::Wins:
        return QStringLiteral("wins");
    case RatingsBoard::WinRatio:
        return QStringLiteral("win_ratio");
    case RatingsBoard::Battles:
        break;
    }
    return QStringLiteral("battles");
}

// Win ratio arrives as a fraction and is shown as a percentage with one decimal: 0.537 becomes
// "53.7%", and a missing or non-numeric value "0.0%". The other boards show the entry's field as
// it came, or "0" when there is none to show.
QString ratingValue(RatingsBoard board, const Json &entry)
{
    const std::string key = toStd(boardName(board));
    const Json *found = fields::member(entry, key);
    if (board == RatingsBoard::WinRatio) {
        const double ratio = found && found->is_number() ? found->get<double>() : 0.0;
        return QString::number(std::isfinite(ratio) ? ratio * 100 : 0.0, 'f', 1) + QLatin1Char('%');
    }
    const std::optional<QString> text = found ? fields::textOrNumber(*found) : std::nullopt;
    return text.value_or(QStringLiteral("0"));
}

// Throws INVALID_RESPONSE when the reply as a whole can't be used; fetchBoard() turns that into
// the page's error state. A single unusable entry doesn't fail the board.
std::vector<Json> boardRows(const Json &reply, RatingsBoard board)
{
    const Json *entries = fields::member(reply, "entries");
    if (!entries || !entries->is_array())
        throw api::ApiError(QStringLiteral("INVALID_RESPONSE"));
    // The reply may leave out "board", but if it names one it must be the board that was asked
    // for, or another board's entries would be shown under this tab.
    if (const Json *named = fields::member(reply, "board");
        named
        && !(named->is_string()
             && named->get_ref<const std::string &>() == toStd(boardName(board))))
        throw api::ApiError(QStringLiteral("INVALID_RESPONSE"));
    std::vector<Json> rows;
    rows.reserve(entries->size());
    // Entries without a nickname, or with a blank one, are left out. Positions are counted later
    // from the index in this list, so the rows after a dropped entry move up: A, blank, B gives
    // positions 1 and 2.
    for (const Json &entry : *entries) {
        const std::optional<QString> nickname = fields::text(entry, "nickname");
        if (nickname && !nickname->trimmed().isEmpty())
            rows.push_back(entry);
    }
    return rows;
}

RatingsSource facadeRatings(const std::shared_ptr<GameController> &controller)
{
    // The source holds the facade, so a load still running keeps it alive.
    std::shared_ptr<api::VornApi> facade = controller->apiPointer();
    // This lambda only passes on the facade's task and is no coroutine itself, so its capture
    // isn't read after it has returned.
    return [facade](QString board) -> QCoro::Task<Json> {
        Json query = Json::object();
        query["board"] = toStd(board);
        return facade->get(QStringLiteral("ratings"), std::move(query));
    };
}

// Index counts from zero and the shown position from one. The row is the player's own when the
// nicknames match exactly, case included; without an own nickname no row is marked.
ScoreRowContent
scoreRowContent(int index, const Json &entry, RatingsBoard board,
                const std::optional<QString> &ownNickname,
                const std::function<QString(const QString &, const i18n::Params &)> &t)
{
    const auto count = [&entry](const char *key) {
        return fields::textOrNumber(entry, key).value_or(QStringLiteral("0"));
    };
    ScoreRowContent content;
    content.position = index + 1;
    content.nickname = fields::text(entry, "nickname").value_or(QString());
    content.record = t(QStringLiteral("rank.record"), {{QStringLiteral("wins"), count("wins")},
                                                       {QStringLiteral("losses"), count("losses")},
                                                       {QStringLiteral("draws"), count("draws")}});
    // Without a champion id the row has no portrait, and ScoreRow::boxes() gives that space to the
    // name.
    content.championId = fields::text(entry, "champion_id");
    content.value = ratingValue(board, entry);
    // This is a minimum that keeps the value column aligned between rows; boxes() widens it for a
    // longer value.
    content.valueWidth = board == RatingsBoard::WinRatio ? 71 : 51;
    content.own = ownNickname && content.nickname == *ownNickname;
    if (content.own)
        content.ownLabel = t(QStringLiteral("rank.you"), {});
    return content;
}

// ---------------------------------------------------------------------------------------------
// ScoreRow

ScoreRow::ScoreRow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("rank-row"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    // The portrait is the row's only child widget; everything else is drawn in paintEvent(). It
    // stays hidden until setContent() brings a champion id.
    m_portrait = new ui::Portrait(QString(), portraitSide, {true}, this);
    m_portrait->hide();
}

QSize ScoreRow::sizeHint() const
{
    return {360, qCeil(rowHeight)};
}

QSize ScoreRow::minimumSizeHint() const
{
    return {220, qCeil(rowHeight)};
}

// Works inwards from both ends and leaves the name whatever remains. In a row 372 wide with a
// value width of 51, the position takes 6 to 50 and the value 315 to 366. A portrait takes 260 to
// 305, which leaves the name 60 to 250; without one the name reaches 305. Both place() and
// paintEvent() use these boxes, so the portrait and the painted cells stay in step.
ScoreRow::Boxes ScoreRow::boxes() const
{
    const QRectF box = QRectF(rect()).adjusted(6, 0, -6, 0);
    Boxes out;
    out.position = QRectF(box.left(), box.top(), positionWidth, box.height());
    const qreal valueWidth = std::max(m_content.valueWidth,
                                      ui::measureText(goldStyle(20), m_content.value).width() + 12);
    out.value = QRectF(box.right() - valueWidth, box.top(), valueWidth, box.height());
    qreal nameRight = out.value.left() - cellGap;
    if (m_content.championId) {
        out.portrait = QRectF(nameRight - portraitSide, box.center().y() - portraitSide / 2,
                              portraitSide, portraitSide);
        nameRight = out.portrait.left() - cellGap;
    }
    const qreal nameLeft = out.position.right() + cellGap;
    // In a very narrow row the right edge can fall left of the left one; the name then gets width
    // zero instead of a negative one.
    out.name = QRectF(nameLeft, box.top(), std::max<qreal>(0, nameRight - nameLeft), box.height());
    return out;
}

// Equal content returns at once. RatingsScreen::apply() passes content to the rows on each
// controller update, so this check is what saves needless repaints.
void ScoreRow::setContent(const ScoreRowContent &content)
{
    if (content == m_content)
        return;
    // This has to be compared before m_content is overwritten, or the portrait would never be seen
    // to change.
    const bool portraitChanged = content.championId != m_content.championId;
    m_content = content;
    if (portraitChanged) {
        m_portrait->setVisible(m_content.championId.has_value());
        if (m_content.championId)
            m_portrait->setCharacter(*m_content.championId, ui::ChampionPose::Normal);
    }
    // Only the accessible name replaces the own nickname with the "you" label; the painted row
    // shows the nickname and is marked by its plate.
    const QString name = m_content.own ? m_content.ownLabel : m_content.nickname;
    setAccessibleName(QStringLiteral("%1. %2").arg(m_content.position).arg(name));
    setAccessibleDescription(m_content.record + QStringLiteral(", ") + m_content.value);
    // A longer value pushes the portrait to the left even when the row keeps its size, so waiting
    // for a resize is not enough.
    place();
    QWidget::update();
}

void ScoreRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void ScoreRow::place()
{
    if (m_content.championId)
        m_portrait->setGeometry(boxes().portrait.toRect());
}

void ScoreRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const Boxes box = boxes();
    if (m_content.own) {
        const QRectF plate = QRectF(rect()).adjusted(1.5, 2.5, -1.5, -2.5);
        painter.setPen(QPen(ui::palette::gold, 1.5));
        painter.setBrush(ownPlate);
        painter.drawRoundedRect(plate, 6, 6);
    }
    // Thin gold dividers between the cells.
    painter.setPen(QPen(divider, 1));
    const qreal top = 12;
    const qreal bottom = height() - 12;
    // Both dividers stand in the middle of the 10 px gap between cells, 5 px from the cell they
    // border.
    painter.drawLine(QPointF(box.position.right() + cellGap / 2, top),
                     QPointF(box.position.right() + cellGap / 2, bottom));
    painter.drawLine(QPointF(box.value.left() - cellGap / 2, top),
                     QPointF(box.value.left() - cellGap / 2, bottom));

    ui::drawText(painter, box.position, goldStyle(22), QString::number(m_content.position),
                 Qt::AlignCenter, ui::TextFit::SingleLine);
    const ui::TextStyle name = nameStyle();
    const ui::TextStyle record = recordStyle();
    const qreal nameHeight = ui::lineHeightOf(name);
    const qreal recordHeight = ui::lineHeightOf(record);
    // Name and record are centred together as one block. With line heights of 20 and 16, the name
    // starts 18 above the middle and the record 2 below it.
    const qreal textTop = box.name.center().y() - (nameHeight + recordHeight) / 2;
    const QFontMetricsF metrics(ui::styleFont(name));
    ui::drawText(painter, QRectF(box.name.left(), textTop, box.name.width(), nameHeight), name,
                 metrics.elidedText(m_content.nickname, Qt::ElideRight, box.name.width()),
                 Qt::AlignLeft | Qt::AlignVCenter, ui::TextFit::SingleLine);
    ui::drawText(
        painter, QRectF(box.name.left(), textTop + nameHeight, box.name.width(), recordHeight),
        record, m_content.record, Qt::AlignLeft | Qt::AlignVCenter, ui::TextFit::SingleLine);
    ui::drawText(painter, box.value, goldStyle(20), m_content.value, Qt::AlignCenter,
                 ui::TextFit::SingleLine);
}

// ---------------------------------------------------------------------------------------------
// The loader

QCoro::Task<> fetchBoard(QPointer<RatingsScreen> page, RatingsSource source, quint64 generation,
                         RatingsBoard board)
{
    // The coroutine's parameters are taken by value, so its frame keeps the source alive across
    // the wait. The outcome is held in these two variables, so the page is touched in one place,
    // after the check that it still exists.
    std::vector<Json> rows;
    std::optional<QString> code;
    try {
        const Json reply = co_await source(boardName(board));
        rows = boardRows(reply, board);
    } catch (const api::ApiError &failure) {
        code = failure.code;
    } catch (...) {
        // Any other exception also becomes an error code. If it escaped, neither finish() nor
        // fail() would run and the page would stay in its loading state.
        code = QStringLiteral("SERVICE_UNAVAILABLE");
    }
    // The page may be gone, or a newer load may have started while this one waited.
    if (!page)
        co_return;
    if (code)
        page->fail(generation, *code);
    else
        page->finish(generation, std::move(rows));
}

// ---------------------------------------------------------------------------------------------
// RatingsScreen

RatingsScreen::RatingsScreen(std::shared_ptr<GameController> controller, RatingsSource source,
                             QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_source(source ? std::move(source) : facadeRatings(controller))
{
    setObjectName(QStringLiteral("ratings-screen"));
    // Used by load() when rows are already on screen: the loading panel appears only if the reload
    // takes longer than 400 ms.
    m_progressDelay.setSingleShot(true);
    m_progressDelay.setInterval(400);
    connect(&m_progressDelay, &QTimer::timeout, this, [this] {
        m_progressDue = true;
        apply();
    });
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("ratings-body"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(10, 4, 10, 24);
    column->setSpacing(12);

    // 1. The chosen nickname between two rules.
    m_nicknameLine = new QWidget;
    m_nicknameLine->setObjectName(QStringLiteral("rank-nickname"));
    {
        auto *line = new QHBoxLayout(m_nicknameLine);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        line->addWidget(new ui::SupportRule, 1, Qt::AlignVCenter);
        m_nicknameText = bodyLabel(ui::supportType(19, ui::palette::gold));
        line->addWidget(m_nicknameText, 0, Qt::AlignVCenter);
        line->addWidget(new ui::SupportRule, 1, Qt::AlignVCenter);
    }
    column->addWidget(m_nicknameLine);

    // 2. The board tabs.
    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(4);
    // tab() finds a button by the board's enum value, so ratingsBoards must list the boards in the
    // order of that enum.
    for (const RatingsBoard board : ratingsBoards) {
        ui::SupportButtonOptions options;
        options.fontSize = 18;
        auto *tab = new ui::SupportButton(
            QString(), [this, board] { load(board); }, options);
        tab->setObjectName(QStringLiteral("rank-") + boardName(board));
        // An ignored width hint with equal stretch makes the tabs equally wide, whatever the
        // length of their translated labels.
        tab->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        tabs->addWidget(tab, 1);
        m_tabs.append(tab);
    }
    column->addLayout(tabs);

    // 3. When the board was read, and refresh.
    auto *status = new QHBoxLayout;
    status->setSpacing(10);
    m_updated = bodyLabel(ui::bodyStyle(14, 400, 0, ui::withAlpha(ui::palette::lightText, 0.85)),
                          Qt::AlignLeft | Qt::AlignVCenter);
    {
        ui::TextStyle italic = m_updated->style();
        italic.italic = true;
        m_updated->setStyle(italic);
    }
    m_updated->setObjectName(QStringLiteral("rank-updated"));
    status->addWidget(m_updated, 0, Qt::AlignVCenter);
    status->addStretch(1);
    ui::SupportButtonOptions refreshOptions;
    refreshOptions.icon = QStringLiteral("refresh");
    refreshOptions.fontSize = 17;
    refreshOptions.height = 40;
    m_refresh = new ui::SupportButton(
        QString(), [this] { refresh(); }, refreshOptions);
    m_refresh->setObjectName(QStringLiteral("rank-refresh"));
    status->addWidget(m_refresh, 0, Qt::AlignVCenter);
    column->addLayout(status);

    // 4. The window the board counts.
    m_period = bodyLabel(ui::bodyStyle(14, 400, 1.3, ui::withAlpha(ui::palette::lightText, 0.85)),
                         Qt::AlignLeft);
    m_period->setObjectName(QStringLiteral("rank-period"));
    column->addWidget(m_period);

    // 5. The nickname form.
    m_nickname = new screens::NicknamePanel(controller);
    column->addWidget(m_nickname);

    // 6. Loading.
    {
        QVBoxLayout *inner = nullptr;
        m_loadingPanel = panel(inner);
        m_loadingPanel->setObjectName(QStringLiteral("rank-loading"));
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addStretch(1);
        row->addWidget(new Spinner(22), 0, Qt::AlignVCenter);
        m_loadingText = bodyLabel(ui::bodyStyle(15), Qt::AlignLeft | Qt::AlignVCenter);
        row->addWidget(m_loadingText, 0, Qt::AlignVCenter);
        row->addStretch(1);
        inner->addLayout(row);
        column->addWidget(m_loadingPanel);
    }

    // 7. The error, with retry.
    {
        QVBoxLayout *inner = nullptr;
        m_errorPanel = panel(inner);
        m_errorPanel->setObjectName(QStringLiteral("rank-error"));
        m_errorTitle = bodyLabel(ui::supportType(19));
        inner->addWidget(m_errorTitle);
        m_errorText = bodyLabel(ui::bodyStyle(15, 400, 1.35, ui::palette::error));
        inner->addWidget(m_errorText);
        ui::SupportButtonOptions retry;
        retry.accent = true;
        retry.fontSize = 18;
        // load() without a board repeats the request for the board already selected; passing that
        // board would return without doing anything.
        m_retry = new ui::SupportButton(
            QString(), [this] { load(); }, retry);
        m_retry->setObjectName(QStringLiteral("rank-retry"));
        inner->addWidget(m_retry, 0, Qt::AlignHCenter);
        column->addWidget(m_errorPanel);
    }

    // 8. An empty board.
    {
        QVBoxLayout *inner = nullptr;
        m_emptyPanel = panel(inner);
        m_emptyPanel->setObjectName(QStringLiteral("rank-empty"));
        inner->addWidget(
            new ui::GameGlyph(QStringLiteral("emoji_events"), 40, nullptr, ui::palette::gold), 0,
            Qt::AlignHCenter);
        m_emptyText = bodyLabel(ui::bodyStyle(16, 400, 1.35));
        inner->addWidget(m_emptyText);
        column->addWidget(m_emptyPanel);
    }

    // 9. The scoreboard.
    {
        auto *board = new QWidget;
        auto *inner = new QVBoxLayout(board);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(0);
        auto *header = new QHBoxLayout;
        header->setContentsMargins(12, 0, 12, 6);
        m_playerHeader =
            bodyLabel(ui::supportType(17, ui::palette::gold), Qt::AlignLeft | Qt::AlignVCenter);
        m_valueHeader =
            bodyLabel(ui::supportType(17, ui::palette::gold), Qt::AlignRight | Qt::AlignVCenter);
        header->addWidget(m_playerHeader, 1);
        header->addWidget(m_valueHeader, 1);
        inner->addLayout(header);
        // Rows go into a layout of their own, so that rows added later still stand above the
        // closing rule that follows it.
        m_rowColumn = new QVBoxLayout;
        m_rowColumn->setContentsMargins(0, 0, 0, 0);
        m_rowColumn->setSpacing(0);
        inner->addLayout(m_rowColumn);
        inner->addWidget(new ui::SupportRule);
        m_scoreboard = new ui::SupportPanel(board, {12, 14, 12, 14});
        m_scoreboard->setObjectName(QStringLiteral("rank-board"));
        column->addWidget(m_scoreboard);
    }
    column->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("ratings-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The body takes the width of the viewport, which is why the horizontal scroll bar can be off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBar(new ui::ScrollBar);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(body);
    // The scroll area fills its widget's background when it takes it; the page's slate shows
    // through instead.
    body->setAutoFillBackground(false);

    ui::SupportScreenOptions options;
    options.maxWidth = 710;
    options.caveArt = false;
    options.stackedHeader = false;
    options.logoHeight = 64;
    options.titleSize = 29;
    options.titleMaxWidth = 330;
    options.backHeight = 44;
    m_page = new ui::SupportScreen(controller, controller->t(QStringLiteral("ratings")), m_scroll,
                                   options);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_page);

    // This comes after the widgets are built because apply() uses them without null checks. The
    // connection ends by itself when the page is deleted.
    connect(controller.get(), &GameController::updated, this, &RatingsScreen::apply);
    apply();
    load();
}

RatingsScreen::~RatingsScreen()
{
    // A reply still on its way finds the page gone; the count moves on all the same.
    ++m_state.requestGeneration;
}

// Gives null for a board that has no tab.
ui::SupportButton *RatingsScreen::tab(RatingsBoard board) const
{
    return m_tabs.value(int(board));
}

// Once the controller is gone, the key itself is returned.
QString RatingsScreen::text(const QString &key, const i18n::Params &params) const
{
    const auto game = m_controller.lock();
    return game ? account_panel::socialText(*game, key, params) : key;
}

QString RatingsScreen::value(const Json &entry) const
{
    return ratingValue(m_state.board, entry);
}

// With a board it switches to it, or does nothing if that board is already selected; without one
// it reloads the current board. It may be called while another load runs, and the newer load wins.
void RatingsScreen::load(std::optional<RatingsBoard> board)
{
    if (board && *board == m_state.board)
        return;
    // Raising the number makes the running load outdated. If Wins was load 1 and a press on
    // Battles starts load 2, a late reply to load 1 no longer matches and is dropped.
    const quint64 generation = ++m_state.requestGeneration;
    if (board) {
        m_state.board = *board;
        // The old rows hold another board's ranking and the time belongs to them, so both go at
        // once rather than when the reply arrives.
        m_state.entries.clear();
        m_state.updatedAt.reset();
    }
    m_state.loading = true;
    m_state.error.reset();
    // With no rows to look at, progress shows at once. On a reload the old rows stay, and progress
    // waits for the delay.
    m_progressDue = m_state.entries.empty();
    if (!m_progressDue)
        m_progressDelay.start();
    // The loading state is applied before the fetch starts: a source that answers at once could
    // finish the load during the next call, and its result must be the last state applied.
    apply();
    detached::start(fetchBoard(this, m_source, generation, m_state.board), "ratings load");
}

// A press during a load explains that an action is pending instead of starting a second request.
void RatingsScreen::refresh()
{
    if (m_state.loading) {
        const auto game = m_controller.lock();
        if (!game)
            return;
        ui::showActionExplanation(this, game->t(QStringLiteral("back")),
                                  game->t(QStringLiteral("close")),
                                  game->t(QStringLiteral("home_action_pending")),
                                  game->t(QStringLiteral("social.refresh")));
        return;
    }
    load();
}

void RatingsScreen::finish(quint64 generation, std::vector<Json> entries)
{
    if (generation != m_state.requestGeneration)
        return;
    m_state.entries = std::move(entries);
    m_state.loading = false;
    // Stopped so that the delay can't run out after the load has ended and cause a needless
    // apply().
    m_progressDelay.stop();
    // This is the local time at which the reply was taken in, not a time from the reply.
    m_state.updatedAt = QDateTime::currentDateTime();
    apply();
}

void RatingsScreen::fail(quint64 generation, QString code)
{
    if (generation != m_state.requestGeneration)
        return;
    // Entries and their time are left alone, so after a failed reload the error stands above the
    // rows from the last good load.
    m_state.error = std::move(code);
    m_state.loading = false;
    m_progressDelay.stop();
    apply();
}

// Safe to repeat at any time, since it derives the widgets' state afresh on each call. Once the
// controller is gone or disposed it leaves the page as it stands.
void RatingsScreen::apply()
{
    const auto game = m_controller.lock();
    if (!game || game->disposed())
        return;
    m_page->setTitle(game->t(QStringLiteral("ratings")));

    const std::optional<QString> nickname = game->nickname();
    const bool eligible = game->nicknameEligible();
    // The nickname line and the nickname form further down exclude each other: an eligible player
    // sees the line with a nickname and the form without one, and any other player sees neither.
    m_nicknameLine->setVisible(eligible && nickname.has_value());
    if (nickname)
        m_nicknameText->setText(game->t(QStringLiteral("nickname_label")) + QStringLiteral(": ")
                                + *nickname);
    for (const RatingsBoard board : ratingsBoards) {
        ui::SupportButton *button = tab(board);
        button->setLabel(game->t(QStringLiteral("rank.") + boardName(board)));
        button->setSelected(board == m_state.board);
        button->setAccent(board == m_state.board);
    }
    m_updated->setVisible(m_state.updatedAt.has_value());
    if (m_state.updatedAt)
        m_updated->setText(
            text(QStringLiteral("social.last_updated"),
                 {{QStringLiteral("time"), m_state.updatedAt->toString(QStringLiteral("HH:mm"))}}));
    m_refresh->setLabel(text(QStringLiteral("social.refresh")));
    m_period->setText(game->t(QStringLiteral("rank.period")));
    m_nickname->setVisible(eligible && !nickname);

    m_loadingPanel->setVisible(m_state.loading && m_progressDue);
    m_loadingText->setText(text(QStringLiteral("social.refreshing")));
    m_errorPanel->setVisible(m_state.error.has_value());
    if (m_state.error) {
        m_errorTitle->setText(text(QStringLiteral("social.rank_error")));
        m_errorText->setText(account_panel::socialError(*game, *m_state.error));
    }
    m_retry->setLabel(game->t(QStringLiteral("retry")));
    // Empty is claimed only after a load that succeeded with no rows; while loading or after an
    // error, missing rows prove nothing. The scoreboard depends on the entries alone, so it can
    // stand beside the loading or the error panel.
    m_emptyPanel->setVisible(!m_state.loading && !m_state.error && m_state.entries.empty());
    m_emptyText->setText(game->t(QStringLiteral("rank.empty")));
    m_scoreboard->setVisible(!m_state.entries.empty());
    m_playerHeader->setText(game->t(QStringLiteral("rank.player")));
    m_valueHeader->setText(game->t(QStringLiteral("rank.value")));
    updateRows();
}

// Matches the row widgets to m_state.entries and refills them. Own rows are found by the nickname
// in the profile.
void RatingsScreen::updateRows()
{
    const auto game = m_controller.lock();
    if (!game)
        return;
    const std::optional<QString> own = fields::text(game->profile(), "nickname");
    const auto t = [&game](const QString &key, const i18n::Params &params) {
        return game->t(key, params);
    };
    const int count = int(m_state.entries.size());
    // Rows are kept by position: only the rows a board adds or drops are made or removed.
    while (m_rows.size() > count) {
        // Rows and rules are added and removed in pairs, so the two lists keep the same length.
        // Deleting a widget also takes it out of its layout.
        delete m_rows.takeLast();
        delete m_rules.takeLast();
    }
    while (m_rows.size() < count) {
        auto *rule = new ui::SupportRule;
        auto *row = new ScoreRow;
        // Each rule goes in before its row and so stands above it; the line below the last row is
        // the scoreboard's fixed closing rule.
        m_rowColumn->addWidget(rule);
        m_rowColumn->addWidget(row);
        m_rules.append(rule);
        m_rows.append(row);
    }
    // Each row gets content here, kept ones too, because a position may now hold another player or
    // another board's value. Rows whose content is equal ignore the call.
    for (int i = 0; i < count; ++i)
        m_rows[i]->setContent(
            scoreRowContent(i, m_state.entries[std::size_t(i)], m_state.board, own, t));
}

} // namespace social
