/*
 * Shows the campaign: chapter tiles, a panel on the selected chapter, and buttons that begin a
 * duel or read the prologue. The controller's updated signal calls refresh, which works out the
 * completed chapters and the next one, and from them the tile states, the button label and the
 * panel's content. Nothing is filled in until the first resize has chosen a layout and run
 * arrange, which moves the same lasting widgets between three arrangements. Beginning a chapter
 * runs a coroutine through rules, prologue and intro to the match, checking between waits that the
 * screen and controller are still usable.
 */
#include "app/screens/story.h"

#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/core/json_fields.h"
#include "app/kit/accessible.h"
#include "app/kit/bindings.h"
#include "app/kit/dialogs.h"
#include "app/kit/display.h"
#include "app/kit/images.h"
#include "app/kit/theme.h"
#include "app/screens/champion.h"
#include "app/screens/home.h"
#include "app/screens/lessons.h"
#include "app/screens/reader.h"
#include "app/screens/story_art.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace screens {

namespace {

using fields::member;

// The plain icon of a chapter state, drawn from the icon font.
QString stateIcon(ChapterState state)
{
    // Locked leaves the switch for the return below, which also covers a value outside the enum.
    // stateBadgeKey is built the same way, so a new state needs a case in both.
    switch (state) {
    case ChapterState::Completed:
        return QString(ui::iconCodepoint(QStringLiteral("check_circle")));
    case ChapterState::Available:
        return QString(ui::iconCodepoint(QStringLiteral("play_circle")));
    case ChapterState::Locked:
        break;
    }
    return QString(ui::iconCodepoint(QStringLiteral("lock")));
}

QString stateBadgeKey(ChapterState state)
{
    switch (state) {
    case ChapterState::Completed:
        return QStringLiteral("completed");
    case ChapterState::Available:
        return QStringLiteral("campaign_available");
    case ChapterState::Locked:
        break;
    }
    return QStringLiteral("campaign_locked_badge");
}

// A small gold icon of a chapter state.
class StateIcon final : public QWidget
{
public:
    StateIcon(ChapterState state, int size, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_state(state)
    {
        setFixedSize(size, size);
    }
    // Repaints only on a real change, since the panel passes the state again with each new
    // content.
    void setState(ChapterState state)
    {
        if (state == m_state)
            return;
        m_state = state;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QFont font(ui::fonts::icons);
        // The icon is a glyph, so its size is a font size: the pixel size follows the widget's
        // fixed height.
        font.setPixelSize(height());
        painter.setFont(font);
        painter.setPen(ui::palette::gold);
        painter.drawText(rect(), Qt::AlignCenter, stateIcon(m_state));
    }

private:
    ChapterState m_state;
};

// The dark gradient under the heading, painted above the picture.
class HeadingShade final : public QWidget
{
public:
    explicit HeadingShade(QWidget *parent)
        : QWidget(parent)
    {
        // The shade lies over the artwork, so it lets mouse events through to what is below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setHeading(const QString &heading)
    {
        m_heading = heading;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(5, 7, 12, 220));
        painter.fillRect(rect(), shade);
        painter.setFont(ui::styleFont(ui::displayStyle(30, 700)));
        painter.setPen(ui::palette::lightText);
        painter.drawText(rect().adjusted(16, 0, -16, -8), Qt::AlignLeft | Qt::AlignBottom,
                         m_heading);
    }

private:
    QString m_heading;
};

// The chapter picture with its heading over the lower edge on a dark gradient.
class ChapterPicture final : public QWidget
{
public:
    explicit ChapterPicture(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        m_artwork = new StoryArtwork(std::nullopt, m_aspect, this);
        m_artwork->setObjectName(QStringLiteral("chapter-artwork"));
        setObjectName(QStringLiteral("chapter-picture"));
        // The shade stays hidden until setLook says that the heading goes over the picture.
        m_shade = new HeadingShade(this);
        m_shade->hide();
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The chapter's picture, the shape it is cropped to, and its heading over the picture's
    // lower edge or in a band below it.
    void setLook(const std::optional<QString> &asset, qreal aspect, const QString &heading,
                 bool headingOver)
    {
        if (asset != m_asset) {
            m_asset = asset;
            m_artwork->setAsset(asset);
        }
        if (aspect == m_aspect && heading == m_heading && headingOver == m_headingOver)
            return;
        m_aspect = aspect;
        m_heading = heading;
        m_headingOver = headingOver;
        m_shade->setHeading(heading);
        m_shade->setVisible(headingOver);
        updateGeometry();
        fit();
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    // A heading below the picture adds a band of 48; one over the picture adds nothing.
    int heightForWidth(int width) const override
    {
        return pictureHeight(width) + (m_headingOver ? 0 : 48);
    }
    QSize sizeHint() const override { return {600, heightForWidth(600)}; }
    // The picture's height at a width: its aspect, but at most 42% of the window's height, so
    // the chapter's text and decision stay in view in a short window (the picture is cropped).
    int pictureHeight(int width) const
    {
        const QWidget *top = window();
        // A widget without a parent is its own window. Its own height must not limit the picture
        // then, so the limit is dropped.
        const int limit = top && top != this ? int(top->height() * 0.42) : QWIDGETSIZE_MAX;
        return qMax(120, qMin(qRound(width / m_aspect), limit));
    }

    // The height follows the width and the window (the scrolling column would give it another).
    void fit()
    {
        // setFixedHeight resizes the widget, and resizeEvent calls fit again. That ends at the
        // second pass because the wanted height depends on the width and the window, not on this
        // widget's own height.
        if (const int wanted = heightForWidth(width()); height() != wanted)
            setFixedHeight(wanted);
        // Inside its own initialiser the local name already hides the method, so the call needs
        // this->. The minimum keeps the artwork inside the widget when the actual height is less
        // than the wanted one.
        const int pictureHeight =
            qMin(this->pictureHeight(width()), m_headingOver ? height() : height() - 48);
        m_artwork->setGeometry(0, 0, width(), pictureHeight);
        if (m_headingOver) {
            // The shade covers the lowest 72 pixels of the picture, or the whole picture if that
            // is lower, and is raised so that it paints above the artwork.
            m_shade->setGeometry(0, qMax(0, pictureHeight - 72), width(), qMin(72, pictureHeight));
            m_shade->raise();
        }
    }

protected:
    void resizeEvent(QResizeEvent *) override { fit(); }
    void paintEvent(QPaintEvent *) override
    {
        // With the heading over the picture, HeadingShade paints it; here it is painted in the
        // band below the artwork.
        if (m_headingOver)
            return;
        QPainter painter(this);
        const int pictureHeight = this->pictureHeight(width());
        const QRectF band(0, pictureHeight, width(), height() - pictureHeight);
        painter.setFont(ui::styleFont(ui::displayStyle(30, 700)));
        painter.setPen(ui::palette::lightText);
        painter.drawText(band.adjusted(16, 0, -16, -8), Qt::AlignLeft | Qt::AlignBottom, m_heading);
    }

private:
    std::optional<QString> m_asset;
    QString m_heading;
    bool m_headingOver = true;
    qreal m_aspect = 1.52;
    StoryArtwork *m_artwork;
    HeadingShade *m_shade = nullptr;
};

// Wraps content in a scroll area without a frame or horizontal bar, its width following the
// viewport. The area owns the content and deletes it with itself, which is why arrange takes the
// lasting pieces out before it drops an old arrangement.
QScrollArea *scrolling(QWidget *content)
{
    auto *area = new QScrollArea;
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    area->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns the content's background filling on, so it has to be turned off
    // after that call for the page behind to show.
    content->setAutoFillBackground(false);
    return area;
}

} // namespace

// Gives 0 for an entry whose number is missing or is not a number. A fractional value is cut, not
// rounded: 2.0 and 2.9 both give 2.
int chapterNumber(const Json &entry)
{
    const Json *chapter = member(entry, "chapter");
    if (!chapter)
        return 0;
    if (chapter->is_number_integer())
        return int(chapter->get<std::int64_t>());
    if (chapter->is_number_float())
        return int(chapter->get<double>());
    return 0;
}

// The first chapter, in list order, that still needs something: not completed, or completed with a
// decision for which the profile holds no choice. With chapters 1 and 2 completed and the decision
// of 2 open, the result is 2, not 3, which keeps 3 locked. An empty or unusable campaign gives 1.
int nextChapterIn(const Json &campaign, const QSet<int> &completed, const Json &profile)
{
    if (!campaign.is_array() || campaign.empty())
        return 1;
    for (const Json &entry : campaign) {
        const int n = chapterNumber(entry);
        if (!completed.contains(n))
            return n;
        const Json *decision = member(entry, "decision");
        if (decision && decision->is_object() && !chosenOption(profile, *decision))
            return n;
    }
    // With nothing left to do, the campaign starts over at its first entry.
    return chapterNumber(campaign.front());
}

int nextChapter(const GameController &controller)
{
    return nextChapterIn(campaignList(controller), story_art::completedChapters(controller),
                         controller.profile());
}

// Completion is tested first, so a completed chapter that is also the next one, because its
// decision is open, stays Completed. The one chapter that can be Available is next; the other
// uncompleted ones are Locked.
ChapterState chapterState(int chapter, const QSet<int> &completed, int next)
{
    if (completed.contains(chapter))
        return ChapterState::Completed;
    return chapter == next ? ChapterState::Available : ChapterState::Locked;
}

// Returns a copy, and an empty array if the catalogue has no campaign list, so callers can loop
// over it without a check.
Json campaignList(const GameController &controller)
{
    const Json *campaign = member(controller.catalog(), "campaign");
    return campaign && campaign->is_array() ? *campaign : Json::array();
}

// The pointer leads into the campaign passed in. Callers must keep that value in a variable of
// their own for as long as they use the entry, and not pass a temporary.
const Json *campaignEntry(const Json &campaign, int chapter)
{
    if (!campaign.is_array())
        return nullptr;
    for (const Json &entry : campaign)
        if (chapterNumber(entry) == chapter)
            return &entry;
    return nullptr;
}

// The preview is the first line of the chapter's intro scene, empty when the scene has no lines.
QString stagePreview(const GameController &controller, const Json &chapter)
{
    const QStringList lines = story_art::sceneLines(
        controller, fields::textOrNumber(chapter, "intro_scene_id").value_or(QString()));
    return lines.isEmpty() ? QString() : controller.lineText(lines.first());
}

// In Russian the title comes from the separate narrative, looked up by stage id. An entry without
// a stage id, or with a null one, uses its number instead: chapter 3 becomes witness-3. If that
// lookup finds no string, the catalogue's own title is used as for other languages.
QString chapterTitle(const GameController &controller, const Json &chapter)
{
    if (controller.strings().locale() == QLatin1String("ru")) {
        QString key = fields::textOrNumber(chapter, "stage_id").value_or(QString());
        if (!member(chapter, "stage_id") || member(chapter, "stage_id")->is_null())
            key = QStringLiteral("witness-%1").arg(chapterNumber(chapter));
        if (const Json *chapters = member(controller.narrativeRu(), "chapters"))
            if (const Json *title = member(*chapters, key.toStdString().c_str());
                title && title->is_string())
                return fields::text(*title).value_or(QString());
    }
    return fields::text(chapter, "title").value_or(QString());
}

// The title size follows the window, the other two values the body. A body of 968 x 580 at text
// scale 1 gets two columns; at scale 1.2 the same body counts as cramped and gets one column, as
// cramped rules out two.
StoryLayout storyLayout(qreal bodyWidth, qreal bodyHeight, qreal textScale, qreal screenWidth,
                        qreal screenHeight)
{
    StoryLayout layout;
    layout.titleSize = screenWidth >= 950 && screenHeight >= 520 ? 60 : 35;
    layout.cramped = bodyHeight < 360 || 20 * textScale > 20;
    layout.twoColumns = bodyWidth >= 950 && !layout.cramped;
    return layout;
}

// ---------------------------------------------------------------------------------------------
// ChapterTile

ChapterTile::ChapterTile(int chapter, QWidget *parent)
    : QAbstractButton(parent)
    , m_chapter(chapter)
{
    // Assistive tools ask for the selection through this callback when they need it, so the answer
    // follows m_selected and no copy has to be kept up to date.
    ui::registerAccessible<ChapterTile>([](QObject *object) -> QAccessibleInterface * {
        auto *tile = static_cast<ChapterTile *>(object);
        return new ui::SelectableButtonAccessible(
            tile, [tile] { return tile->isSelected(); }, true);
    });
    setObjectName(QStringLiteral("chapter-picker-%1").arg(chapter));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Qt's checked state is not used. A click leaves the look alone; the screen decides the
    // selection and hands it back through setLook.
    setCheckable(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// refresh calls this for every tile on each controller update, so an unchanged look returns before
// it repaints or tells assistive tools anything.
void ChapterTile::setLook(const QString &title, const QString &badge, ChapterState state,
                          bool selected, const QString &selectedText)
{
    if (title == m_title && badge == m_badge && state == m_state && selected == m_selected
        && selectedText == m_selectedText)
        return;
    const bool selectionChanged = selected != m_selected;
    m_title = title;
    m_badge = badge;
    m_state = state;
    m_selected = selected;
    m_selectedText = selectedText;
    setAccessibleName(title + QStringLiteral(", ") + badge);
    setAccessibleDescription(selected ? selectedText : QString());
    // Sent after m_selected is set, so that a tool which asks back on this event already gets the
    // new state.
    if (selectionChanged) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

QSize ChapterTile::sizeHint() const
{
    return {300, 62};
}

void ChapterTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QString plate = m_selected ? ui::chrome::buttonPrimary : ui::chrome::buttonSecondary;
    HomePlate::paint(painter, rect(), ui::images().pixmap(plate),
                     m_state == ChapterState::Locked ? 0.68 : 1.0);
    const QColor ink = ui::palette::lightText;
    // Clear of the plate's end ornaments, which grow with the plate's width (their inner edges
    // lie 11% of the width in from each end).
    const qreal ornament = qMax<qreal>(40, width() * 0.11 + 10);
    const QRectF inner = QRectF(rect()).adjusted(ornament, 0, -ornament, 0);
    painter.setFont(ui::styleFont(ui::displayStyle(22, 700)));
    painter.setPen(ink);
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, m_title);
    // The state icon and badge at the right.
    QFont badgeFont = ui::styleFont(ui::bodyStyle(13, 600));
    painter.setFont(badgeFont);
    const qreal badgeWidth = QFontMetricsF(badgeFont).horizontalAdvance(m_badge);
    // Laid out from the right: the badge takes its text's width, and the icon's box of 22 starts
    // 26 to its left, leaving a gap of 4.
    const QRectF badgeBox(inner.right() - badgeWidth, inner.top(), badgeWidth, inner.height());
    painter.setPen(ui::palette::gold);
    painter.drawText(badgeBox, Qt::AlignRight | Qt::AlignVCenter, m_badge);
    QFont iconFont(ui::fonts::icons);
    iconFont.setPixelSize(20);
    painter.setFont(iconFont);
    painter.setPen(ui::palette::gold);
    painter.drawText(QRectF(badgeBox.left() - 26, inner.top(), 22, inner.height()), Qt::AlignCenter,
                     stateIcon(m_state));
    if (hasFocus()) {
        painter.setPen(QPen(ui::palette::gold, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
    }
}

// ---------------------------------------------------------------------------------------------
// ChapterDetail

// The selected chapter's panel: the picture with its heading, the title, the champion and the
// state's icon, the stage preview (not for a locked chapter), the decision of a completed chapter
// and the lock note. Built once; another chapter, state or language is set in place.
class ChapterDetail final : public QObject
{
public:
    // All that the panel shows, gathered by StoryScreen::showDetail. The comparison lets
    // setContent skip an unchanged panel, so a newly shown value belongs in here or its changes
    // will go unnoticed.
    struct Content
    {
        int chapter = 0;
        ChapterState state = ChapterState::Locked;
        bool next = false;
        std::optional<QString> art;
        qreal aspect = 1.52;
        bool headingOver = true;
        QString heading;
        QString title;
        QString champion;
        QString preview;
        QString lock;
        // The decision shown for a completed chapter.
        std::optional<Json> decision;
        bool operator==(const Content &) const = default;
    };

    // The panel goes into holder, whose widget owns it and this.
    ChapterDetail(std::weak_ptr<GameController> controller, QLayout *holder)
        : QObject(holder->parentWidget())
        , m_controller(std::move(controller))
    {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        m_picture = new ChapterPicture;
        column->addWidget(m_picture);

        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(12);
        auto *titles = new QVBoxLayout;
        titles->setSpacing(2);
        m_title = new ui::TextLabel(QString(), ui::displayStyle(30, 700), Qt::AlignLeft);
        m_title->setObjectName(QStringLiteral("chapter-title"));
        m_title->setHeading(true);
        titles->addWidget(m_title);
        m_champion = new ui::TextLabel(QString(), ui::bodyStyle(16, 600, 0, ui::palette::gold),
                                       Qt::AlignLeft);
        m_champion->setObjectName(QStringLiteral("chapter-champion"));
        titles->addWidget(m_champion);
        titleRow->addLayout(titles, 1);
        m_icon = new StateIcon(ChapterState::Locked, 30);
        titleRow->addWidget(m_icon, 0, Qt::AlignTop);
        column->addLayout(titleRow);

        m_preview = new ui::TextLabel(QString(), ui::bodyStyle(16, 400, 1.4), Qt::AlignLeft);
        m_preview->setObjectName(QStringLiteral("chapter-preview"));
        column->addWidget(m_preview);
        m_column = column;
        m_lock = new ui::TextLabel(QString(), ui::bodyStyle(14), Qt::AlignLeft);
        column->addWidget(m_lock);

        // The frame takes the content, and the holder's widget takes the frame. The glow is set
        // later, once it is known whether the chapter is the next one.
        m_frame = new ui::Frame(content, frameOptions(false));
        holder->addWidget(m_frame);
    }

    // Sets the texts and states in the widgets already there. The preview and the lock note
    // exclude each other: a locked chapter shows the note, any other the preview.
    void setContent(const Content &content)
    {
        // m_shown is needed because the first content could equal the default one and would then
        // be skipped.
        if (m_shown && content == m_content)
            return;
        m_shown = true;
        m_content = content;
        const bool locked = content.state == ChapterState::Locked;
        m_picture->setLook(content.art, content.aspect, content.heading, content.headingOver);
        m_title->setText(content.title);
        m_champion->setText(content.champion);
        m_icon->setState(content.state);
        m_preview->setText(content.preview);
        m_preview->setVisible(!locked);
        m_lock->setText(content.lock);
        m_lock->setObjectName(QStringLiteral("chapter-lock-%1").arg(content.chapter));
        m_lock->setVisible(locked);
        // The panel follows the controller itself; another decision gets a panel of its own.
        if (m_decision && m_decision->decision() != content.decision)
            delete m_decision;
        if (content.decision && !m_decision) {
            m_decision = new DecisionPanel(m_controller.lock(), *content.decision);
            // Between the preview and the lock note.
            m_column->insertWidget(m_column->indexOf(m_lock), m_decision);
        }
        m_frame->setObjectName(QStringLiteral("chapter-%1").arg(content.chapter));
        m_frame->setOptions(frameOptions(content.next));
    }

private:
    static ui::FrameOptions frameOptions(bool glow)
    {
        ui::FrameOptions options;
        options.padding = QMargins(14, 14, 14, 16);
        options.glow = glow;
        return options;
    }

    std::weak_ptr<GameController> m_controller;
    Content m_content;
    bool m_shown = false;
    ChapterPicture *m_picture = nullptr;
    ui::TextLabel *m_title = nullptr;
    ui::TextLabel *m_champion = nullptr;
    StateIcon *m_icon = nullptr;
    ui::TextLabel *m_preview = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPointer<DecisionPanel> m_decision;
    ui::TextLabel *m_lock = nullptr;
    ui::Frame *m_frame = nullptr;
};

// ---------------------------------------------------------------------------------------------
// StoryScreen

StoryScreen::StoryScreen(std::shared_ptr<GameController> controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    // The lasting pieces are made once here, while their places are left to arrange, which runs at
    // the first resize.
    setObjectName(QStringLiteral("story-screen"));
    m_body = new QWidget;
    m_bodyColumn = new QVBoxLayout(m_body);
    // The buttons keep clear of the window's bottom edge.
    m_bodyColumn->setContentsMargins(0, 0, 0, 14);
    m_bodyColumn->setSpacing(10);
    auto *rule = new QWidget(m_body);
    rule->setFixedSize(120, 2);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(ui::palette::gold.name()));
    m_bodyColumn->addWidget(rule, 0, Qt::AlignHCenter);

    m_detail = new QWidget;
    auto *detailColumn = new QVBoxLayout(m_detail);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    m_tiles = new QWidget;
    auto *tileColumn = new QVBoxLayout(m_tiles);
    tileColumn->setContentsMargins(0, 0, 0, 0);
    tileColumn->setSpacing(8);

    ui::ButtonOptions primaryOptions;
    primaryOptions.primary = true;
    primaryOptions.expand = true;
    m_primary = new ui::OstleButton(
        t(QStringLiteral("begin_duel")), [this] { beginChapter(); }, primaryOptions);
    m_primary->setObjectName(QStringLiteral("campaign-primary"));
    ui::ButtonOptions prologueOptions;
    prologueOptions.compact = true;
    prologueOptions.expand = true;
    m_prologue = new ui::OstleButton(
        t(QStringLiteral("read_prologue")),
        [this] {
            // The controller is held weakly and locked at the press, so the button does nothing
            // once the controller is gone.
            const auto game = m_controller.lock();
            if (!game)
                return;
            const QString prologue =
                fields::textOrNumber(game->narrative(), "prologue_scene_id").value_or(QString());
            detached::start(showScene(this, game, prologue, true), "prologue");
        },
        prologueOptions);
    m_prologue->setObjectName(QStringLiteral("campaign-prologue"));
    m_note = new ui::TextLabel(t(QStringLiteral("story_note")), ui::bodyStyle(14, 400, 1.35));
    m_note->setObjectName(QStringLiteral("story-note"));

    ui::PageShellOptions options;
    options.maxWidth = 1520;
    // The weak pointer keeps the page's back action from holding the controller alive.
    const std::weak_ptr<GameController> weak = controller;
    m_shell = new ui::PageShell(
        ui::lookupOf(controller),
        [weak] {
            if (const auto game = weak.lock())
                game->go(QStringLiteral("home"));
        },
        t(QStringLiteral("home_campaign")), m_body, options, this);
    connect(controller.get(), &GameController::updated, this, &StoryScreen::refresh);
    // Returns at once while the page is not arranged; the first resize fills it.
    refresh();
}

QString StoryScreen::t(const QString &key, const i18n::Params &params) const
{
    const auto game = m_controller.lock();
    return game ? game->t(key, params) : key;
}

// Until the player selects a chapter, the selection moves along with the next chapter. It is held
// to the number of chapters and at least 1, so an empty campaign gives 1. Without a controller the
// answer is the stored selection, or 1.
int StoryScreen::selectedChapter() const
{
    const auto game = m_controller.lock();
    if (m_selected || !game)
        return m_selected.value_or(1);
    const int count = int(campaignList(*game).size());
    return qMin(nextChapter(*game), qMax(count, 1));
}

ChapterTile *StoryScreen::tile(int chapter) const
{
    for (ChapterTile *tile : m_tileList)
        if (tile->chapter() == chapter)
            return tile;
    return nullptr;
}

void StoryScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const StoryLayout layout = m_layout;
    // The title follows the window, as the other pages' titles do; the columns follow the body.
    const QSize screen = window() ? window()->size() : size();
    // The 1520 is the shell's maximum width: a wider window does not make the body wider.
    const StoryLayout fresh =
        storyLayout(qMin<qreal>(width() - 32, 1520), height() - 120,
                    ui::displaySettings().textScale(), screen.width(), screen.height());
    m_shell->setTitleSize(fresh.titleSize);
    m_layout.titleSize = fresh.titleSize;
    m_shell->setGeometry(rect());
    // The chapter's picture is sized by the window's height too.
    for (QWidget *picture : findChildren<QWidget *>(QStringLiteral("chapter-picture")))
        static_cast<ChapterPicture *>(picture)->fit();
    // Only a change of arrangement, or the first resize, moves the pieces. refresh comes after
    // arrange because it sets the visibility that arrange leaves open and reads the new m_layout
    // for the picture's aspect.
    if (!m_arranged || fresh.twoColumns != layout.twoColumns || fresh.cramped != layout.cramped) {
        m_layout = fresh;
        arrange();
        refresh();
    }
}

// Builds a new arrangement widget and moves the lasting pieces into it, so the tiles, the buttons
// and the chapter panel survive a switch. Two columns put the panel and note left, tiles and
// buttons right. One column stacks them and keeps the primary button below the scrolled part,
// unless the page is cramped.
void StoryScreen::arrange()
{
    m_arranged = true;
    // Take the persistent pieces out of the old arrangement before it goes.
    for (QWidget *piece : {m_detail, m_tiles, static_cast<QWidget *>(m_primary),
                           static_cast<QWidget *>(m_prologue), static_cast<QWidget *>(m_note)}) {
        // The pieces are children of the old arrangement's widgets. Left there, they would be
        // deleted with it, so they move to m_body first.
        piece->hide();
        piece->setParent(m_body);
    }
    delete m_arrangement;
    m_arrangement = new QWidget(m_body);
    m_bodyColumn->addWidget(m_arrangement, 1);

    const auto column = [](QList<QWidget *> pieces) {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 8, 0);
        layout->setSpacing(12);
        for (QWidget *piece : pieces)
            layout->addWidget(piece);
        // The stretch takes the spare height, so short content stays at the top.
        layout->addStretch(1);
        return content;
    };
    if (m_layout.twoColumns) {
        auto *row = new QHBoxLayout(m_arrangement);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(24);
        // The columns share the width 60 to 40.
        row->addWidget(scrolling(column({m_detail, m_note})), 60);
        auto *right = new QWidget;
        auto *rightColumn = new QVBoxLayout(right);
        rightColumn->setContentsMargins(0, 0, 0, 0);
        rightColumn->setSpacing(10);
        rightColumn->addWidget(scrolling(column({m_tiles})), 1);
        rightColumn->addWidget(m_primary);
        rightColumn->addWidget(m_prologue);
        row->addWidget(right, 40);
        m_primary->setOptions([] {
            ui::ButtonOptions options;
            options.primary = true;
            options.expand = true;
            options.fontSize = 48;
            options.minHeight = 102;
            return options;
        }());
    } else {
        auto *stack = new QVBoxLayout(m_arrangement);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(10);
        if (m_layout.cramped) {
            // In a cramped body the primary button scrolls with the rest, straight after the
            // chapter, so it takes no fixed height from the small view.
            stack->addWidget(scrolling(column({m_detail, m_primary, m_prologue, m_tiles, m_note})),
                             1);
        } else {
            stack->addWidget(scrolling(column({m_detail, m_tiles, m_prologue, m_note})), 1);
            stack->addWidget(m_primary);
        }
        m_primary->setOptions([] {
            ui::ButtonOptions options;
            options.primary = true;
            options.expand = true;
            options.fontSize = 33;
            options.minHeight = 70;
            return options;
        }());
    }
    // Pieces hidden by an explicit hide do not come back with their parent, so they are shown
    // here. The chapter panel and the primary button are left out: refresh shows them if the
    // selected chapter exists.
    for (QWidget *piece :
         {m_tiles, static_cast<QWidget *>(m_prologue), static_cast<QWidget *>(m_note)})
        piece->show();
    m_arrangement->show();
}

// Makes new tiles only when the chapter numbers or their order differ. On other updates the tiles
// stay, and with them the keyboard focus; their look is set by refresh.
void StoryScreen::rebuildTiles(const Json &campaign)
{
    auto *layout = static_cast<QVBoxLayout *>(m_tiles->layout());
    QList<int> numbers;
    for (const Json &entry : campaign)
        numbers.append(chapterNumber(entry));
    QList<int> existing;
    for (ChapterTile *tile : m_tileList)
        existing.append(tile->chapter());
    if (numbers == existing)
        return;
    qDeleteAll(m_tileList);
    m_tileList.clear();
    for (const int n : numbers) {
        auto *tile = new ChapterTile(n, m_tiles);
        tile->setFixedHeight(62);
        // The number is copied into the slot, so a tile keeps reporting the chapter it was made
        // for.
        connect(tile, &QAbstractButton::clicked, this, [this, n] { tapTile(n); });
        layout->addWidget(tile);
        m_tileList.append(tile);
    }
}

// Brings the page in line with the controller. It runs on each update, after an arrangement and
// after a new selection, and can be repeated freely because the parts skip what has not changed.
void StoryScreen::refresh()
{
    const auto game = m_controller.lock();
    if (!game || !m_arranged)
        return;
    // This copy must last to the end of the method, as chapter below points into it.
    const Json campaign = campaignList(*game);
    const QSet<int> completed = story_art::completedChapters(*game);
    const int next = nextChapterIn(campaign, completed, game->profile());
    const int selected = selectedChapter();
    rebuildTiles(campaign);
    for (ChapterTile *tile : m_tileList) {
        const ChapterState state = chapterState(tile->chapter(), completed, next);
        tile->setLook(t(QStringLiteral("chapter"), {{QStringLiteral("n"), tile->chapter()}}),
                      t(stateBadgeKey(state)), state, tile->chapter() == selected,
                      t(QStringLiteral("selected")));
    }
    const Json *chapter = campaignEntry(campaign, selected);
    showDetail(chapter, next);
    // If the campaign has no such chapter, showDetail leaves the panel's old content, so the panel
    // is hidden along with the button.
    m_detail->setVisible(chapter != nullptr);
    m_primary->setVisible(chapter != nullptr);
    const bool unfinished = game->presentation().snapshot && !game->finished();
    // The label follows the order of the checks in beginChapter: an unfinished match is resumed
    // whatever chapter is selected, so it comes before replay and begin.
    m_primary->setLabel(unfinished                     ? t(QStringLiteral("resume_match"))
                        : completed.contains(selected) ? t(QStringLiteral("replay"))
                                                       : t(QStringLiteral("begin_duel")));
    m_prologue->setLabel(t(QStringLiteral("read_prologue")));
    m_note->setText(t(QStringLiteral("story_note")));
}

// Gathers the content for one chapter and hands it over as a whole; the panel itself finds out
// whether anything changed.
void StoryScreen::showDetail(const Json *chapter, int next)
{
    const auto game = m_controller.lock();
    if (!game || !chapter)
        return;
    const int n = chapterNumber(*chapter);
    ChapterDetail::Content content;
    content.chapter = n;
    content.state = chapterState(n, story_art::completedChapters(*game), next);
    content.next = n == next;
    content.art = story_art::chapterArtworkFor(*game, n);
    content.aspect = m_layout.twoColumns ? 1.52 : 1.72;
    // True up to a text scale of 1. With larger text the heading moves to the band below the
    // picture.
    content.headingOver = !(20 * ui::displaySettings().textScale() > 20);
    content.heading = t(QStringLiteral("chapter"), {{QStringLiteral("n"), n}});
    content.title = chapterTitle(*game, *chapter);
    content.champion =
        championName(*game, fields::textOrNumber(*chapter, "player_deck_id").value_or(QString()));
    // A locked chapter gets no preview, so its story is not given away, but the note on why it is
    // locked.
    if (content.state != ChapterState::Locked)
        content.preview = stagePreview(*game, *chapter);
    else
        content.lock = t(QStringLiteral("chapter_locked"));
    // The decision is passed on for a completed chapter alone; in other states the content has
    // none and the panel drops an earlier one.
    if (const Json *decision = member(*chapter, "decision");
        content.state == ChapterState::Completed && decision && decision->is_object())
        content.decision = *decision;
    // Made with the first chapter it shows.
    if (!m_chapterDetail)
        m_chapterDetail = new ChapterDetail(m_controller, m_detail->layout());
    m_chapterDetail->setContent(content);
}

// The state is worked out again at the tap. A locked chapter is not selected but explained; any
// other becomes the player's own selection, which from then on no longer moves with the next
// chapter.
void StoryScreen::tapTile(int chapter)
{
    const auto game = m_controller.lock();
    if (!game)
        return;
    const int next = nextChapter(*game);
    if (chapterState(chapter, story_art::completedChapters(*game), next) == ChapterState::Locked) {
        showChapterLock(next);
        return;
    }
    m_selected = chapter;
    refresh();
}

void StoryScreen::explainChapter(const QString &reasonKey)
{
    ui::showActionExplanation(this, t(QStringLiteral("back")), t(QStringLiteral("close")),
                              t(reasonKey), t(QStringLiteral("chapter_select")));
}

// Explains why a later chapter is locked. nextChapter gives a completed chapter while its decision
// is open, so if 2 is completed and undecided, a tap on 3 arrives here with next = 2 and the
// choice is offered. If next is not completed, or has no decision, the plain explanation is shown.
void StoryScreen::showChapterLock(int next)
{
    const auto game = m_controller.lock();
    if (!game)
        return;
    const Json campaign = campaignList(*game);
    const Json *entry = campaignEntry(campaign, next);
    const Json *decision = entry ? member(*entry, "decision") : nullptr;
    if (!story_art::completedChapters(*game).contains(next) || !decision
        || !decision->is_object()) {
        explainChapter(QStringLiteral("chapter_locked"));
        return;
    }
    // While something else lies on top of this screen, neither the selection changes nor a second
    // dialog opens.
    if (!ui::DialogHost::of(this).isTopRoute(this))
        return;
    // Held by an open decision: select that chapter and offer the choice.
    m_selected = next;
    refresh();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *title = new ui::TextLabel(t(QStringLiteral("chapter"), {{QStringLiteral("n"), next}}),
                                    ui::displayStyle(30, 700));
    title->setHeading(true);
    column->addWidget(title);
    auto *need =
        new ui::TextLabel(t(QStringLiteral("chapter_choice_needed"), {{QStringLiteral("n"), next}}),
                          ui::bodyStyle(16, 400, 1.35));
    need->setObjectName(QStringLiteral("chapter-choice-needed"));
    column->addWidget(need);
    // The dialog outlives this call, while decision points into the local campaign, so the panel
    // and the lambda below work from a copy.
    const Json decisionCopy = *decision;
    column->addWidget(new DecisionPanel(game, decisionCopy));
    auto *back = new ui::OstleButton(t(QStringLiteral("back")), nullptr, [] {
        ui::ButtonOptions options;
        options.compact = true;
        options.expand = true;
        return options;
    }());
    column->addWidget(back);
    auto *frame = new ui::Frame(content, ui::dialogFrame(true));
    ui::DialogOptions options;
    options.maxWidth = 560;
    ui::DialogLayer *layer = ui::DialogHost::of(this).push(frame, options);
    const QPointer<ui::DialogLayer> shown = layer;
    // Set after the push because the layer does not exist before it. The guarded pointer and the
    // closed check make a late or second press do nothing.
    back->setOnPressed([shown] {
        if (shown && !shown->isClosed())
            shown->close();
    });
    // The need-to-choose text goes once the choice is saved.
    const std::weak_ptr<GameController> weak = game;
    const auto follow = [weak, need, decisionCopy] {
        if (const auto controller = weak.lock())
            need->setVisible(!chosenOption(controller->profile(), decisionCopy));
    };
    // The label is the connection's context, so the connection ends when the dialog's content is
    // destroyed. The direct call afterwards sets the first state without waiting for an update.
    connect(game.get(), &GameController::updated, need, follow);
    follow();
    m_lockDialog = layer;
}

// Answers the primary button. The order of the checks matters: a locked chapter is explained even
// while the controller is busy, a busy controller is explained before a match is resumed, and an
// unfinished match is resumed instead of starting another.
void StoryScreen::beginChapter()
{
    const auto game = m_controller.lock();
    if (!game)
        return;
    // A second press while a sequence runs starts nothing.
    if (m_beginning)
        return;
    const Json campaign = campaignList(*game);
    const Json *chapter = campaignEntry(campaign, selectedChapter());
    if (!chapter)
        return;
    const int next = nextChapter(*game);
    const int n = chapterNumber(*chapter);
    if (chapterState(n, story_art::completedChapters(*game), next) == ChapterState::Locked) {
        showChapterLock(next);
        return;
    }
    if (game->busy()) {
        explainChapter(QStringLiteral("home_action_pending"));
        return;
    }
    if (game->presentation().snapshot && !game->finished()) {
        detached::start(game->resume(), "resume from the story");
        return;
    }
    // Set before the coroutine is called, because a QCoro task runs at once up to its first wait.
    // If it ended there, a flag set afterwards would stay up and block later presses.
    m_beginning = true;
    detached::start(beginSequence(*chapter, next), "begin chapter");
}

// Takes the chapter by value, since the caller's campaign is gone by the first wait. The guarded
// screen pointer and disposed() are checked again after waits, as either can end while a scene is
// open; the shared pointer keeps the controller object itself alive.
QCoro::Task<> StoryScreen::beginSequence(Json chapter, int next)
{
    Q_UNUSED(next)
    const QPointer<StoryScreen> screen = this;
    const std::shared_ptr<GameController> game = m_controller.lock();
    // The flag comes down however the sequence ends, a failure included.
    struct Done
    {
        QPointer<StoryScreen> screen;
        ~Done()
        {
            if (screen)
                screen->m_beginning = false;
        }
    } done{screen};
    if (!game)
        co_return;
    const int n = chapterNumber(chapter);
    co_await showFirstStoryRules(screen.data(), game);
    if (!screen || game->disposed())
        co_return;
    // The prologue comes before the first chapter until it has been seen once.
    if (n == 1 && !game->storySeen()) {
        co_await showScene(
            screen.data(), game,
            fields::textOrNumber(game->narrative(), "prologue_scene_id").value_or(QString()));
        // The screen is not checked yet: a prologue that has run its course counts as seen even if
        // the screen has gone meanwhile. The check for the screen follows below.
        if (game->disposed())
            co_return;
        game->setStorySeen();
    }
    if (!screen || game->disposed())
        co_return;
    // The intro named in scene_refs comes first; intro_scene_id is used when that is missing or
    // empty.
    QString intro;
    if (const Json *refs = member(chapter, "scene_refs"))
        intro = fields::textOrNumber(*refs, "intro").value_or(QString());
    if (intro.isEmpty())
        intro = fields::textOrNumber(chapter, "intro_scene_id").value_or(QString());
    co_await showScene(screen.data(), game, intro);
    if (!screen || game->disposed())
        co_return;
    // The match starts as a tutorial for chapter 1 alone, and there only while the tutorial is not
    // complete. The value is read after the scenes, so it is current when the match starts.
    const bool tutorial = n == 1 && !game->tutorialComplete();
    co_await game->start(n, tutorial);
}

} // namespace screens
