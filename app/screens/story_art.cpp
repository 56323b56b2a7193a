/*
 * Chooses the illustration, if any, for a scene line or a chapter, and paints it in a widget. The
 * two functions ending in "For" collect what they need from the controller and pass it to
 * sceneArtwork or chapterArtwork, which work on their arguments and the static table alone.
 * Candidate names lead to rows of that table, and visibleAt tests the row against the line, the
 * flags and the scenes read. The answer is an asset path or none, and the widget turns none into
 * the arena picture. Row names link the table, the candidate lists and endingArtwork, so renaming
 * a row means changing each place that uses it.
 */
#include "app/screens/story_art.h"

#include "app/core/controller.h"
#include "app/core/json_fields.h"
#include "app/kit/images.h"
#include "app/kit/pictures.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

namespace story_art {

namespace {

// A chapter's picture as the kit's picture list names it.
StoryArtRule chapterRow(int chapter, const char *line)
{
    // Both ids are built from the number and have to match the narrative's: chapterRow(19, "01")
    // gives the scene "witness-19.intro" and the line "vo.witness-19.intro.01".
    const QString scene = QStringLiteral("witness-%1.intro").arg(chapter);
    return StoryArtRule{ui::pictures::inAssets(ui::pictures::storyChapter(chapter)),
                        scene,
                        QStringLiteral("vo.%1.%2").arg(scene, QLatin1String(line)),
                        chapter,
                        false,
                        {}};
}

// A scene picture, by its key in the kit's picture list.
StoryArtRule sceneRow(const char *key, const char *scene, const char *line, int chapter,
                      std::vector<std::pair<QString, QString>> flags = {})
{
    // The values fill StoryArtRule by position, so reordering its fields means reordering them
    // here and in chapterRow. The true is sceneOnly, which ties the picture to its own scene even
    // after that scene has been read.
    return StoryArtRule{ui::pictures::inAssets(ui::pictures::storyScene(QLatin1String(key))),
                        QLatin1String(scene),
                        QStringLiteral("vo.%1.%2").arg(QLatin1String(scene), QLatin1String(line)),
                        chapter,
                        true,
                        std::move(flags)};
}

// Flag names are written with underscores, unlike the decision part of scene ids: "flow_plan"
// here, "flow-plan" in "decision.flow-plan.spillway".
std::pair<QString, QString> flag(const char *name, const char *value)
{
    return {QLatin1String(name), QLatin1String(value)};
}

} // namespace

QString arenaFallback()
{
    return ui::pictures::inAssets(ui::pictures::arenaReference);
}

// Applies three tests in order: the index must be a real line, the row's flags must all hold, and
// then the scene decides. In the row's own scene the line position counts; in another scene only
// having read the row's scene does.
bool StoryArtRule::visibleAt(int i, const QStringList &lineIds, const Json &profileFlags,
                             const QString &sceneId, const QSet<QString> &seenScenes) const
{
    if (i < 0 || i >= lineIds.size())
        return false;
    for (const auto &[name, value] : flags) {
        // A missing flag differs from every value.
        if (!profileFlags.is_object())
            return false;
        // The comparison is between JSON values, so a flag stored as a number or boolean never
        // equals the row's text. Rows without flags skip this loop and do not care whether
        // profileFlags is an object.
        const auto found = profileFlags.find(name.toStdString());
        if (found == profileFlags.end() || *found != Json(value.toStdString()))
            return false;
    }
    if (sceneId == scene) {
        // A line found at position 3 shows the picture at indexes 3 and up, not at 0 to 2. A line
        // the scene does not contain gives -1, which keeps the picture hidden there.
        const int position = int(lineIds.indexOf(line));
        return position >= 0 && i >= position;
    }
    // This is how a chapter picture reaches other scenes: "chapter-01" shows in the prologue only
    // once "witness-1.intro" is among the read scenes.
    return !sceneOnly && seenScenes.contains(scene);
}

const std::vector<std::pair<QString, StoryArtRule>> &artworkTable()
{
    // Built on the first call and constant from then on, so the row pointers that artwork() hands
    // out stay valid for the rest of the program.
    static const std::vector<std::pair<QString, StoryArtRule>> table = [] {
        std::vector<std::pair<QString, StoryArtRule>> rows;
        // A chapter's row is named "chapter-NN"; a scene picture's row by its key in the kit's
        // picture list.
        const auto chapter = [&rows](int n, const char *line) {
            rows.emplace_back(chapterKey(n), chapterRow(n, line));
        };
        const auto scene = [&rows](const char *key, const char *sceneId, const char *line,
                                   int chapterNumber,
                                   std::vector<std::pair<QString, QString>> flags = {}) {
            rows.emplace_back(QLatin1String(key),
                              sceneRow(key, sceneId, line, chapterNumber, std::move(flags)));
        };
        chapter(1, "04");
        chapter(2, "04");
        chapter(3, "04");
        chapter(4, "04");
        chapter(5, "04");
        chapter(6, "04");
        chapter(7, "04");
        chapter(8, "04");
        chapter(9, "04");
        chapter(10, "04");
        chapter(11, "04");
        chapter(12, "04");
        chapter(13, "04");
        chapter(14, "04");
        chapter(15, "04");
        chapter(16, "04");
        chapter(17, "04");
        chapter(18, "04");
        chapter(19, "01");
        chapter(20, "05");
        chapter(21, "04");
        chapter(22, "04");
        chapter(23, "04");
        chapter(24, "04");
        scene("scene-05-beds", "witness-5.victory", "03", 5);
        scene("scene-06-spillway", "decision.flow-plan.spillway", "01", 6,
              {flag("flow_plan", "spillway")});
        scene("scene-06-release", "decision.flow-plan.evacuated_release", "01", 6,
              {flag("flow_plan", "evacuated_release")});
        scene("scene-13-originals", "witness-13.victory", "01", 13);
        scene("scene-13-cancellation", "witness-13.victory", "05", 13);
        scene("scene-15-delegation", "witness-15.victory", "02", 15);
        scene("scene-19-priority", "witness-19.intro", "07", 19);
        scene("scene-20-names-first", "decision.restitution-priority.restore_names", "01", 20,
              {flag("restitution_priority", "restore_names")});
        scene("scene-20-carts-first", "decision.restitution-priority.repair_transport", "01", 20,
              {flag("restitution_priority", "repair_transport")});
        scene("scene-21-handover", "witness-21.victory", "01", 21);
        // This row and the next share scene and line, so the opening_schedule flag alone picks
        // between them. With neither value set both stay hidden, and the chapter's picture can
        // stand in until a later row's line is reached.
        scene("scene-24-journey-small", "witness-24.victory", "01", 24,
              {flag("opening_schedule", "early_small")});
        scene("scene-24-journey-joint", "witness-24.victory", "01", 24,
              {flag("opening_schedule", "later_joint")});
        scene("scene-24-garden", "witness-24.victory", "02", 24);
        scene("scene-24-next-copy", "witness-24.victory", "03", 24);
        return rows;
    }();
    return table;
}

// Names are compared one by one in table order. An unknown name gives null, and so does the empty
// name chapterKey returns for a number out of range, so callers can pass its result straight in.
const StoryArtRule *artwork(const QString &name)
{
    for (const auto &[key, rule] : artworkTable())
        if (key == name)
            return &rule;
    return nullptr;
}

QString chapterKey(int chapter)
{
    if (chapter < 1 || chapter > 24)
        return {};
    // Padded to two digits to match the names in the table and the candidate lists: 7 becomes
    // "chapter-07".
    return QStringLiteral("chapter-%1").arg(chapter, 2, 10, QLatin1Char('0'));
}

QStringList sceneCandidates(const QString &sceneId)
{
    // Scenes with pictures of their own, or whose id does not follow the witness pattern. A scene
    // listed here never reaches the pattern below, so its chapter picture must be listed too if it
    // is to be a candidate.
    static const QHash<QString, QStringList> exceptions = {
        {QStringLiteral("tutorial"), {QStringLiteral("chapter-01")}},
        {QStringLiteral("prologue"), {QStringLiteral("chapter-01")}},
        {QStringLiteral("witness-5.victory"),
         {QStringLiteral("scene-05-beds"), QStringLiteral("chapter-05")}},
        {QStringLiteral("witness-13.victory"),
         {QStringLiteral("scene-13-originals"), QStringLiteral("scene-13-cancellation"),
          QStringLiteral("chapter-13")}},
        {QStringLiteral("witness-15.victory"),
         {QStringLiteral("scene-15-delegation"), QStringLiteral("chapter-15")}},
        {QStringLiteral("witness-19.intro"),
         {QStringLiteral("scene-19-priority"), QStringLiteral("chapter-19")}},
        {QStringLiteral("witness-21.victory"),
         {QStringLiteral("scene-21-handover"), QStringLiteral("chapter-21")}},
        {QStringLiteral("witness-24.victory"),
         {QStringLiteral("scene-24-journey-small"), QStringLiteral("scene-24-journey-joint"),
          QStringLiteral("scene-24-garden"), QStringLiteral("scene-24-next-copy"),
          QStringLiteral("chapter-24")}},
        {QStringLiteral("decision.flow-plan.spillway"),
         {QStringLiteral("scene-06-spillway"), QStringLiteral("chapter-06")}},
        {QStringLiteral("decision.flow-plan.evacuated_release"),
         {QStringLiteral("scene-06-release"), QStringLiteral("chapter-06")}},
        {QStringLiteral("decision.taren-disposition.supervised_restitution"),
         {QStringLiteral("chapter-10")}},
        {QStringLiteral("decision.taren-disposition.full_hearing"), {QStringLiteral("chapter-10")}},
        {QStringLiteral("decision.admission-record.public_now"), {QStringLiteral("chapter-19")}},
        {QStringLiteral("decision.admission-record.witnessed_first"),
         {QStringLiteral("chapter-19")}},
        {QStringLiteral("decision.restitution-priority.restore_names"),
         {QStringLiteral("scene-20-names-first"), QStringLiteral("chapter-20")}},
        {QStringLiteral("decision.restitution-priority.repair_transport"),
         {QStringLiteral("scene-20-carts-first"), QStringLiteral("chapter-20")}},
        {QStringLiteral("decision.opening-schedule.early_small"), {QStringLiteral("chapter-23")}},
        {QStringLiteral("decision.opening-schedule.later_joint"), {QStringLiteral("chapter-23")}},
    };
    if (const auto found = exceptions.constFind(sceneId); found != exceptions.constEnd())
        return *found;
    // "witness-<n>.<intro|victory|defeat>" for the 24 chapters.
    static const QRegularExpression witness(
        QStringLiteral("^witness-([1-9][0-9]?)\\.(intro|victory|defeat)$"));
    // The pattern admits numbers up to 99 and chapterKey narrows them to 24: "witness-25.intro"
    // matches but ends with an empty list. A leading zero, as in "witness-07.intro", does not
    // match at all.
    const QRegularExpressionMatch match = witness.match(sceneId);
    if (match.hasMatch()) {
        const QString key = chapterKey(match.captured(1).toInt());
        if (!key.isEmpty())
            return {key};
    }
    return {};
}

bool isEndingScene(const QString &sceneId)
{
    // Ids are matched whole, so the ending of a new decision outcome needs its own entry. Without
    // one it is treated as an ordinary scene, finds no candidates and gets no picture.
    static const QSet<QString> endings = {
        QStringLiteral("ending"),
        QStringLiteral("ending.flow-plan.spillway"),
        QStringLiteral("ending.flow-plan.evacuated_release"),
        QStringLiteral("ending.taren-disposition.supervised_restitution"),
        QStringLiteral("ending.taren-disposition.full_hearing"),
        QStringLiteral("ending.admission-record.public_now"),
        QStringLiteral("ending.admission-record.witnessed_first"),
        QStringLiteral("ending.restitution-priority.restore_names"),
        QStringLiteral("ending.restitution-priority.repair_transport"),
        QStringLiteral("ending.opening-schedule.early_small"),
        QStringLiteral("ending.opening-schedule.later_joint"),
    };
    return endings.contains(sceneId);
}

// Endings are settled first by the player's progress. For other scenes the loop keeps the best
// scene picture and the first chapter picture that are visible at line i, and the choice between
// them is made after it.
std::optional<QString> sceneArtwork(const QString &sceneId, int i, const ArtInputs &inputs)
{
    if (i < 0 || i >= inputs.lineIds.size())
        return std::nullopt;
    // An ending needs all 24 chapters completed and the last victory scene read. One gap gives
    // none at once, without trying other pictures.
    if (isEndingScene(sceneId)) {
        for (int chapter = 1; chapter <= 24; ++chapter)
            if (!inputs.completed.contains(chapter))
                return std::nullopt;
        if (!inputs.seen.contains(QStringLiteral("witness-24.victory")))
            return std::nullopt;
        // The lookup is used without a null check, so the table must keep a row named by
        // endingArtwork.
        return artwork(QLatin1String(endingArtwork))->asset;
    }
    const StoryArtRule *scenePicture = nullptr;
    int scenePosition = -1;
    const StoryArtRule *chapterPicture = nullptr;
    for (const QString &name : sceneCandidates(sceneId)) {
        const StoryArtRule *row = artwork(name);
        if (!row || !row->visibleAt(i, inputs.lineIds, inputs.flags, sceneId, inputs.seen))
            continue;
        if (row->sceneOnly) {
            // The picture whose line stands latest wins; on equal lines the earlier one stays.
            const int position = int(inputs.lineIds.indexOf(row->line));
            if (!scenePicture || position > scenePosition) {
                scenePicture = row;
                scenePosition = position;
            }
        } else if (!chapterPicture) {
            chapterPicture = row;
        }
    }
    // A visible scene picture beats the chapter's wherever the two stand in the candidate list.
    if (scenePicture)
        return scenePicture->asset;
    // The flow plan's outcomes show their own picture or none, never the chapter's.
    if (sceneId.startsWith(QLatin1String("decision.flow-plan.")))
        return std::nullopt;
    if (chapterPicture)
        return chapterPicture->asset;
    return std::nullopt;
}

std::optional<QString> chapterArtwork(int chapter, const QSet<int> &completed,
                                      const QSet<QString> &seen)
{
    const StoryArtRule *row = artwork(chapterKey(chapter));
    if (!row)
        return std::nullopt;
    // Completing the chapter is enough even when its intro was not recorded as read, and reading
    // the intro is enough before the chapter is completed.
    if (completed.contains(chapter) || seen.contains(row->scene))
        return row->asset;
    return std::nullopt;
}

QSet<QString> seenArtworkScenes(const GameController &controller)
{
    QSet<QString> seen;
    // Several rows share a scene, four of them "witness-24.victory", so a scene already found read
    // is not asked about again.
    for (const auto &[name, row] : artworkTable()) {
        Q_UNUSED(name)
        if (!seen.contains(row.scene) && controller.sceneRead(row.scene))
            seen.insert(row.scene);
    }
    return seen;
}

QSet<int> completedChapters(const GameController &controller)
{
    QSet<int> chapters;
    // Entries that are not whole numbers are skipped, and the set merges duplicates.
    for (const Json &value : controller.completed())
        if (const std::optional<int> number = fields::wholeNumber(value))
            chapters.insert(*number);
    return chapters;
}

QStringList sceneLines(const GameController &controller, const QString &sceneId)
{
    QStringList ids;
    const Json &narrative = controller.narrative();
    const auto scenes = narrative.find("scenes");
    if (scenes == narrative.end() || !scenes->is_object())
        return ids;
    const auto scene = scenes->find(sceneId.toStdString());
    if (scene == scenes->end() || !scene->is_object())
        return ids;
    const auto lines = scene->find("line_ids");
    if (lines == scene->end() || !lines->is_array())
        return ids;
    // Each entry gives exactly one id, even one that is not a string, because line indexes count
    // entries of this array. Dropping one would shift the pictures of the lines after it.
    for (const Json &line : *lines)
        ids.append(line.is_string() ? QString::fromStdString(line.get<std::string>())
                                    : QString::fromStdString(line.dump()));
    return ids;
}

std::optional<QString> sceneArtworkFor(const GameController &controller, const QString &sceneId,
                                       int i)
{
    ArtInputs inputs;
    inputs.lineIds = sceneLines(controller, sceneId);
    // Tested before the read scenes are collected, so an index outside the scene costs no walk
    // through the table.
    if (i < 0 || i >= inputs.lineIds.size())
        return std::nullopt;
    inputs.seen = seenArtworkScenes(controller);
    const Json &profile = controller.profile();
    // When the profile has no flags object, inputs.flags stays an empty object: rows that need a
    // flag are hidden and the others are unaffected.
    if (const auto flags = profile.find("flags"); flags != profile.end() && flags->is_object())
        inputs.flags = *flags;
    inputs.completed = completedChapters(controller);
    return sceneArtwork(sceneId, i, inputs);
}

std::optional<QString> chapterArtworkFor(const GameController &controller, int chapter)
{
    return chapterArtwork(chapter, completedChapters(controller), seenArtworkScenes(controller));
}

} // namespace story_art

namespace screens {

// An aspect of zero or less becomes 1, since heightForWidth divides by it. The size policy has to
// announce height-for-width, or layouts would not ask for the matching height.
StoryArtwork::StoryArtwork(std::optional<QString> asset, qreal aspect, QWidget *parent)
    : QWidget(parent)
    , m_aspect(aspect > 0 ? aspect : 1)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAsset(std::move(asset));
}

// Loads the picture here to learn whether it exists, so shownAsset() is right before the first
// paint. m_asset keeps the request and m_shown the path that is painted.
void StoryArtwork::setAsset(std::optional<QString> asset)
{
    m_asset = std::move(asset);
    const QString wanted = m_asset.value_or(story_art::arenaFallback());
    m_shown = ui::images().pixmap(wanted).isNull() ? story_art::arenaFallback() : wanted;
    update();
}

// Zero or a negative width lifts the limit, and sizeHint then returns to its default width of 620.
void StoryArtwork::setMaxWidth(int width)
{
    m_maxWidth = width;
    setMaximumWidth(width > 0 ? width : QWIDGETSIZE_MAX);
    updateGeometry();
}

int StoryArtwork::heightForWidth(int width) const
{
    return qRound(width / m_aspect);
}

QSize StoryArtwork::sizeHint() const
{
    const int width = m_maxWidth > 0 ? m_maxWidth : 620;
    return {width, heightForWidth(width)};
}

void StoryArtwork::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture covers the whole widget, cropped about its centre to the widget's shape.
    const QRectF box = rect();
    const QPixmap picture = ui::images().pixmap(m_shown);
    // The arena picture can fail to load as well; a plain dark box is painted then.
    if (picture.isNull()) {
        painter.fillRect(box, QColor(20, 22, 32));
        return;
    }
    const qreal shape = box.width() / qMax<qreal>(1, box.height());
    const QSizeF source = picture.size();
    QRectF crop(QPointF(0, 0), source);
    // A picture wider than the box loses its sides, otherwise its top and bottom. An 800 by 400
    // picture in a square box keeps the 400 wide strip starting at x = 200; in a 300 by 100 box it
    // keeps the full width and about 267 of its height.
    if (source.width() / source.height() > shape) {
        const qreal width = source.height() * shape;
        crop = QRectF((source.width() - width) / 2, 0, width, source.height());
    } else {
        const qreal height = source.width() / shape;
        crop = QRectF(0, (source.height() - height) / 2, source.width(), height);
    }
    // Rounds the corners. The area outside the path is left unpainted, so what lies behind the
    // widget shows there.
    QPainterPath clip;
    clip.addRoundedRect(box, 6, 6);
    painter.setClipPath(clip);
    painter.drawPixmap(box, picture, crop);
}

} // namespace screens
