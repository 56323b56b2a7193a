/*
 * Shows story scenes line by line in a dialog and picks the scenes that make up the ending.
 * showScene checks that the scene exists and has lines, announces the first one, opens a
 * SceneReader and waits until it closes; showEnding calls it for the main ending and then for each
 * matching variant. Inside the reader m_index is the current line: continueReading moves it and
 * showLine redraws from it. Both continueReading on the last line and skip end in the finished
 * signal, with m_finishing making sure it is sent once. The artwork is sized by hand to leave room
 * for the text.
 */
#include "app/screens/reader.h"

#include "app/core/controller.h"
#include "app/core/json_fields.h"
#include "app/kit/cards.h"
#include "app/kit/dialogs.h"
#include "app/kit/theme.h"
#include "app/screens/story_art.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace screens {

namespace {

using fields::member;

// A value that cannot be had as text becomes an empty string, so callers need just the one test
// with isEmpty().
QString textMember(const Json &object, const char *key)
{
    return fields::text(object, key).value_or(QString());
}

// The illustration is at most 54% of the window's height tall.
constexpr qreal artworkAspect = 1.55;
constexpr qreal artworkHeightShare = 0.54;

} // namespace

// The controller must not be null here, since the texts are fetched from it at once; showScene
// checks this before it builds a reader. Later calls lock the weak pointer and cope with its loss.
SceneReader::SceneReader(std::shared_ptr<GameController> controller, QString sceneId,
                         QStringList lineIds, bool rereading, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_sceneId(std::move(sceneId))
    , m_lineIds(std::move(lineIds))
    , m_rereading(rereading)
{
    setObjectName(QStringLiteral("scene-reader"));
    const auto t = [&controller](const char *key) { return controller->t(QLatin1String(key)); };

    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(4, 4, 4, 4);
    contentColumn->setSpacing(14);
    // The heading exists only when a scene is read again, so the size calculations test m_heading
    // before they use it.
    if (m_rereading) {
        m_heading =
            new ui::TextLabel(t("story_reading"), ui::displayStyle(26, 700, 0, ui::palette::gold));
        m_heading->setObjectName(QStringLiteral("reader-heading"));
        contentColumn->addWidget(m_heading);
    }
    m_artwork = new StoryArtwork(std::nullopt, artworkAspect, content);
    m_artwork->setObjectName(QStringLiteral("reader-artwork"));
    contentColumn->addWidget(m_artwork, 0, Qt::AlignHCenter);

    m_speaker = new QWidget(content);
    auto *speakerRow = new QHBoxLayout(m_speaker);
    speakerRow->setContentsMargins(0, 0, 0, 0);
    speakerRow->setSpacing(14);
    ui::Portrait::Options portraitOptions;
    portraitOptions.framed = true;
    m_portrait = new ui::Portrait(QString(), 88, portraitOptions, m_speaker);
    speakerRow->addWidget(m_portrait);
    m_speakerName = new QLabel(m_speaker);
    m_speakerName->setObjectName(QStringLiteral("reader-speaker"));
    m_speakerName->setFont(ui::styleFont(ui::displayStyle(32, 700)));
    m_speakerName->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(ui::palette::gold.name()));
    m_speakerName->setWordWrap(true);
    speakerRow->addWidget(m_speakerName, 1);
    contentColumn->addWidget(m_speaker);

    m_text = new QLabel(content);
    m_text->setObjectName(QStringLiteral("reader-text"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Shows the line as it is written: by default a QLabel would take text that looks like markup
    // for rich text.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(ui::styleFont(ui::bodyStyle(19, 400, 1.45)));
    m_text->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(ui::palette::lightText.name()));
    contentColumn->addWidget(m_text);
    contentColumn->addStretch(1);

    m_scroll = new QScrollArea(inner);
    m_scroll->setObjectName(QStringLiteral("reader-scroll"));
    m_scroll->setWidget(content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    ui::ButtonOptions continueOptions;
    continueOptions.primary = true;
    continueOptions.expand = true;
    continueOptions.compact = true;
    m_continue = new ui::OstleButton(
        t("continue"), [this] { continueReading(); }, continueOptions, inner);
    m_continue->setObjectName(QStringLiteral("reader-continue"));
    column->addWidget(m_continue);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // The label depends on rereading, but both forms lead to skip(), which leaves without marking
    // the scene as read.
    m_skip = new QPushButton(m_rereading ? t("return_chapters") : t("skip"), inner);
    m_skip->setObjectName(QStringLiteral("reader-skip"));
    m_skip->setFlat(true);
    m_skip->setMinimumSize(44, 44);
    m_skip->setFont(ui::styleFont(ui::displayStyle(20, 600)));
    m_skip->setCursor(Qt::PointingHandCursor);
    connect(m_skip, &QPushButton::clicked, this, &SceneReader::skip);
    row->addWidget(m_skip);
    row->addStretch(1);
    m_counter = new QLabel(inner);
    m_counter->setObjectName(QStringLiteral("reader-counter"));
    m_counter->setFont(ui::styleFont(ui::bodyStyle(13)));
    m_counter->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(ui::palette::lightText.name()));
    row->addWidget(m_counter);
    column->addLayout(row);

    ui::FrameOptions frameOptions = ui::dialogFrame(true);
    frameOptions.padding = QMargins(20, 18, 20, 14);
    auto *frame = new ui::Frame(inner, frameOptions, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    setMaximumWidth(920);
    setFocusPolicy(Qt::StrongFocus);
    // Comes last because showLine fills the widgets made above and then measures them.
    showLine();
}

QString SceneReader::counterText() const
{
    return QStringLiteral("%1 / %2").arg(m_index + 1).arg(m_lineIds.size());
}

// Redraws everything that depends on m_index. It announces nothing to the controller: onLine is
// called by continueReading, and for the first line by showScene.
void SceneReader::showLine()
{
    const auto controller = m_controller.lock();
    if (!controller || m_lineIds.isEmpty())
        return;
    const QString lineId = m_lineIds.value(m_index);
    m_artwork->setAsset(story_art::sceneArtworkFor(*controller, m_sceneId, m_index));

    // The speaker shows only when the English characters name it.
    const Json &narrative = controller->narrative();
    QString speakerId;
    // Goes from the line to its speaker_id and from there to the characters. If a step finds
    // nothing, the speaker row is hidden and just the text shows.
    if (const Json *lines = member(narrative, "lines")) {
        if (const Json *line = member(*lines, lineId.toStdString().c_str()))
            speakerId = textMember(*line, "speaker_id");
    }
    const Json *characters = member(narrative, "characters");
    const bool hasSpeaker =
        !speakerId.isEmpty() && characters && member(*characters, speakerId.toStdString().c_str());
    m_speaker->setVisible(hasSpeaker);
    if (hasSpeaker) {
        const QString name = controller->characterName(speakerId);
        m_portrait->setCharacter(speakerId, ui::ChampionPose::Normal);
        m_portrait->setAccessibleName(name);
        m_speakerName->setText(name);
    }
    m_text->setText(controller->lineText(lineId));
    m_counter->setText(counterText());
    // Each line starts at the top of the scrolling area.
    m_scroll->verticalScrollBar()->setValue(0);
    // Has to follow the new text and the speaker's visibility, since the height left for the
    // picture depends on both.
    fitArtwork();
}

// With three lines, index 0 and 1 move on, and index 2 marks the scene as read and finishes.
void SceneReader::continueReading()
{
    if (m_finishing)
        return;
    const auto controller = m_controller.lock();
    if (!controller)
        return;
    if (m_index + 1 < m_lineIds.size()) {
        ++m_index;
        // The hook is optional. It gets the new line's id, so m_index has to move first.
        if (controller->onLine)
            controller->onLine(m_lineIds.value(m_index));
        showLine();
        return;
    }
    // The last line: the scene is read. A click that arrives while closing does nothing.
    m_finishing = true;
    // The scene is marked before finished goes out, so whoever waits for the reader already finds
    // it read. After the signal only the local shared pointer is used, so this code no longer
    // relies on the reader itself.
    controller->setSceneRead(m_sceneId);
    Q_EMIT finished();
    controller->changed();
}

// Ends the reading without setSceneRead, so a scene that is left early keeps the state it had.
void SceneReader::skip()
{
    if (m_finishing)
        return;
    m_finishing = true;
    Q_EMIT finished();
}

// These keys do the same as the continue button. Others go to QWidget, which passes them on to the
// parent.
void SceneReader::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
        || event->key() == Qt::Key_Space) {
        continueReading();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SceneReader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitArtwork();
}

// Fits the picture again because the reader may now stand in a real window, whose height
// artworkWidth uses. Continue takes the focus so that the keyboard can read on at once.
void SceneReader::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fitArtwork();
    m_continue->setFocus();
}

// The 8 is the content's left and right margin of 4 each. In a window 720 high the limit is
// int(0.54 * 1.55 * 720) = 602, so an area of 800 gives 602 and one of 500 gives 492. The limit is
// applied last, so in a very low window the width can fall below 120.
int SceneReader::artworkWidth(int areaWidth) const
{
    const QWidget *top = window();
    // Before the reader is placed in a window, window() returns the reader itself, whose height
    // says nothing about the screen; 720 stands in until then.
    const int screenHeight = top && top != this ? top->height() : 720;
    const int limit = int(artworkHeightShare * artworkAspect * screenHeight);
    return qMin(qMax(120, areaWidth - 8), limit);
}

// For a viewport 600 high with 100 of text and a speaker row of 88, the rest is 8 + 14 + 100 + 88
// + 14 = 224. That leaves 376 for the picture and so a width of at most int(376 * 1.55) = 582. The
// spacing of 14 and the margins in the 8 repeat the values of the content's layout and must change
// along with them.
void SceneReader::fitArtwork()
{
    const QWidget *viewport = m_scroll->viewport();
    int width = artworkWidth(viewport->width());
    // In a short window the picture gives way (down to 120 high) so that the speaker and the
    // whole line stay in view without scrolling.
    const int spacing = 14;
    int rest = 8 + spacing + m_text->heightForWidth(qMax(120, viewport->width() - 8));
    // Asks about visibility relative to the reader, since plain isVisible() would be false for as
    // long as the reader is not on screen.
    if (m_speaker->isVisibleTo(this))
        rest += m_speaker->sizeHint().height() + spacing;
    if (m_heading)
        rest += m_heading->sizeHint().height() + spacing;
    // Before the first layout the viewport may have no height; the width then follows from
    // artworkWidth alone.
    if (viewport->height() > 0) {
        const int room = qMax(120, viewport->height() - rest);
        width = qMin(width, int(room * artworkAspect));
    }
    m_artwork->setFixedSize(width, m_artwork->heightForWidth(width));
}

// Measures for the longest line of the scene rather than the current one, so the height asked for
// does not change from line to line. The speaker row is counted even when the current line has
// none, for the same reason.
int SceneReader::heightForWidth(int width) const
{
    // What surrounds the scrolling area: the frame, continue, skip and the counter.
    const int chromeHeight = sizeHint().height() - m_scroll->sizeHint().height();
    const int chromeWidth = sizeHint().width() - m_scroll->sizeHint().width();
    const int area = qMax(120, width - chromeWidth);
    const auto controller = m_controller.lock();
    const QFontMetrics metrics(m_text->font());
    int text = 0;
    for (const QString &line : m_lineIds) {
        const QString shown = controller ? controller->lineText(line) : QString();
        // The 100000 is just a height that no text reaches, so that only the width makes the line
        // wrap.
        text = qMax(text, metrics
                              .boundingRect(QRect(0, 0, area - 8, 100000),
                                            Qt::TextWordWrap | Qt::AlignLeft, shown)
                              .height());
    }
    const int spacing = 14;
    int content = 8 + m_artwork->heightForWidth(artworkWidth(area)) + spacing
                  + m_speaker->sizeHint().height() + spacing + text;
    if (m_heading)
        content += m_heading->sizeHint().height() + spacing;
    // A little slack: the first placement guesses the frame's width.
    return chromeHeight + content + 12;
}

// Returns at once, with no dialog and no voice, when the scene is unknown or has no lines. The
// arguments are taken by value, so the controller stays alive while the coroutine waits.
QCoro::Task<> showScene(QPointer<QWidget> context, std::shared_ptr<GameController> controller,
                        std::optional<QString> sceneId, bool rereading)
{
    if (!context || !controller || !sceneId)
        co_return;
    const Json &narrative = controller->narrative();
    const Json *scenes = member(narrative, "scenes");
    if (!scenes || !member(*scenes, sceneId->toStdString().c_str()))
        co_return;
    const QStringList lineIds = story_art::sceneLines(*controller, *sceneId);
    if (lineIds.isEmpty())
        co_return;

    // The reader announces a line only when it moves on, so the first one is announced here.
    if (controller->onLine)
        controller->onLine(lineIds.first());
    // The voice stops however the reader ends, a failure included.
    struct StopLine
    {
        std::shared_ptr<GameController> controller;
        ~StopLine()
        {
            // The guard is set up after the early returns, so they do not call this hook. It holds
            // its own shared pointer, so the controller is still there when the destructor runs.
            if (controller->onStopLine)
                controller->onStopLine();
        }
    } stopLine{controller};

    auto *reader = new SceneReader(controller, *sceneId, lineIds, rereading);
    ui::DialogOptions options;
    options.barrierDismisses = false;
    options.maxWidth = 920;
    options.margin = 16;
    ui::DialogLayer *layer = ui::DialogHost::of(context).push(reader, options);
    const QPointer<ui::DialogLayer> shown = layer;
    QObject::connect(reader, &SceneReader::finished, layer, [shown] {
        // finished may come when the layer is already closed or gone, and then there is nothing
        // left to close.
        if (shown && !shown->isClosed())
            shown->close();
    });
    co_await ui::dialogResult(shown);
}

// The main ending comes first and the matching variants follow in the order of the narrative; more
// than one can match, and repeats are kept. A variant that lacks its flag name, value or scene id
// is passed over.
QStringList endingScenes(const Json &narrative, const Json &flags)
{
    QStringList scenes;
    const QString ending = textMember(narrative, "ending_scene_id");
    if (!ending.isEmpty())
        scenes.append(ending);
    const Json *variants = member(narrative, "ending_variants");
    if (!variants || !variants->is_array())
        return scenes;
    for (const Json &variant : *variants) {
        if (!variant.is_object() || !flags.is_object())
            continue;
        const auto flag = variant.find("flag");
        const auto value = variant.find("value");
        if (flag == variant.end() || !flag->is_string() || value == variant.end())
            continue;
        // The flag must be present and equal (JSON equality) to the variant's value.
        const auto held = flags.find(flag->get<std::string>());
        if (held == flags.end() || *held != *value)
            continue;
        const QString scene = textMember(variant, "scene_id");
        if (!scene.isEmpty())
            scenes.append(scene);
    }
    return scenes;
}

// Plays the scenes one after the other, each starting when the reader before it has closed.
// Variants are tested one at a time, just before they would be shown, and not all at the start.
QCoro::Task<> showEnding(QPointer<QWidget> context, std::shared_ptr<GameController> controller)
{
    if (!context || !controller)
        co_return;
    const Json &narrative = controller->narrative();
    const QString ending = textMember(narrative, "ending_scene_id");
    if (!ending.isEmpty())
        co_await showScene(context, controller, ending);
    const Json *variants = member(narrative, "ending_variants");
    if (!variants || !variants->is_array())
        co_return;
    // A copy: the narrative may not change, but the loop awaits between entries.
    const Json list = *variants;
    for (const Json &variant : list) {
        // The window or the game can go away while a scene is open, so both are checked before
        // each variant.
        if (!context || controller->disposed())
            co_return;
        // The profile is fetched again on each round, so flags that changed during an earlier
        // scene count for the variants still to come.
        const Json &profile = controller->profile();
        const Json *flags = member(profile, "flags");
        Json single = Json::object();
        single["ending_scene_id"] = "";
        // The variant is wrapped as a narrative with one entry, so endingScenes applies the same
        // matching rule here as elsewhere.
        single["ending_variants"] = Json::array({variant});
        // A profile without flags is treated as an empty object, so no variant matches.
        const QStringList matching = endingScenes(single, flags ? *flags : Json::object());
        for (const QString &scene : matching)
            co_await showScene(context, controller, scene);
    }
}

} // namespace screens
