#pragma once

#include "service-client/json.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class GameController;

// Which story illustration goes with a line of a scene or with a chapter. Pictures unlock as the
// player reads: a scene counts as read once its last line was continued past, kept in the
// preferences as "art_scene_read.<scene id>".
namespace story_art {

using Json = keld_client::Json;

// The picture shown when a line or chapter has none, and when a picture cannot be loaded.
QString arenaFallback();

// One row of the artwork table.
struct StoryArtRule
{
    QString asset;
    QString scene;   // the scene that introduces the picture
    QString line;    // the line of that scene from which the picture shows
    int chapter = 0; // data only
    bool sceneOnly = false;
    std::vector<std::pair<QString, QString>> flags; // profile flags that must all hold

    // Whether the picture may show at line index i of sceneId (whose lines are lineIds), with the
    // profile's flags and the scenes read so far.
    bool visibleAt(int i, const QStringList &lineIds, const Json &flags, const QString &sceneId,
                   const QSet<QString> &seen) const;
};

// The 38 rows in table order, keyed by artwork name.
const std::vector<std::pair<QString, StoryArtRule>> &artworkTable();
const StoryArtRule *artwork(const QString &name);
// The artwork names a scene may show, in the order they are tried.
QStringList sceneCandidates(const QString &sceneId);
// The eleven ending scenes and their picture's name.
bool isEndingScene(const QString &sceneId);
inline constexpr const char *endingArtwork = "scene-24-next-copy";
// "chapter-01" .. "chapter-24"; empty for other numbers.
QString chapterKey(int chapter);

// What the choice depends on, read from the controller (or made up by a test).
struct ArtInputs
{
    QStringList lineIds;
    Json flags = Json::object();
    QSet<int> completed;
    QSet<QString> seen;
};

// The pure choices behind sceneArtworkFor and chapterArtworkFor.
std::optional<QString> sceneArtwork(const QString &sceneId, int i, const ArtInputs &inputs);
std::optional<QString> chapterArtwork(int chapter, const QSet<int> &completed,
                                      const QSet<QString> &seen);

// Every row scene whose read preference is true.
QSet<QString> seenArtworkScenes(const GameController &controller);
// The chapters of the profile's "completed_chapters" (numbers, whole doubles included).
QSet<int> completedChapters(const GameController &controller);
// The line ids of a scene in the narrative (empty when missing).
QStringList sceneLines(const GameController &controller, const QString &sceneId);

std::optional<QString> sceneArtworkFor(const GameController &controller, const QString &sceneId,
                                       int i);
std::optional<QString> chapterArtworkFor(const GameController &controller, int chapter);

} // namespace story_art

namespace screens {

// A story picture covering a box of the given aspect ratio (width / height), cropped about its
// centre; none, or a picture that does not load, shows the arena picture.
class StoryArtwork final : public QWidget
{
    Q_OBJECT

public:
    StoryArtwork(std::optional<QString> asset, qreal aspect, QWidget *parent = nullptr);
    void setAsset(std::optional<QString> asset);
    // The picture painted now (the fallback's path when the asset is none or failed).
    QString shownAsset() const { return m_shown; }
    void setMaxWidth(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_asset;
    QString m_shown;
    qreal m_aspect;
    int m_maxWidth = 0;
};

} // namespace screens
