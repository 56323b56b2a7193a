/*
 * Builds picture file names by fitting a school, id, number or key into a fixed pattern. Scene and
 * glyph names come from two tables of key and file name pairs: one function lists a table's keys
 * in order, and another scans it for a single key. An unknown scene key, an unknown glyph name or
 * a chapter out of range gives a null string, while schools, card indexes and champion ids go into
 * the name unchecked. The names carry no folder prefix until inAssets puts it in front.
 */
#include "app/kit/pictures.h"

#include <QList>

#include <utility>

namespace ui::pictures {

QString inAssets(const QString &picture)
{
    // Plain concatenation: a null name becomes "assets/images/", which is no longer empty, so test
    // a lookup's result before passing it here.
    return QStringLiteral("assets/images/") + picture;
}

QStringList schools()
{
    return {QStringLiteral("fire"), QStringLiteral("water"), QStringLiteral("earth"),
            QStringLiteral("air"),  QStringLiteral("light"), QStringLiteral("dark"),
            QStringLiteral("mind")};
}

QString cardArt(const QString &school, int index)
{
    // The index is padded to two digits, so ("fire", 3) gives "cards-v3/fire-03.webp". It is not
    // checked against cardArtCount.
    return QStringLiteral("cards-v3/%1-%2.webp").arg(school).arg(index, 2, 10, QLatin1Char('0'));
}

QString schoolEmblem(const QString &school)
{
    return QStringLiteral("chrome/school-%1.webp").arg(school);
}

bool hasRepaintedPortrait(const QString &characterId)
{
    // The match is exact and case-sensitive; an id that differs in any letter falls back to the
    // common portrait version.
    return characterId == QLatin1String("an-kul") || characterId == QLatin1String("enmalar");
}

QString championPortrait(const QString &characterId)
{
    // The two-string arg() fills both places in one pass, so a percent sign in the id cannot be
    // taken for a place marker. "an-kul" gives "champions/normal-an-kul-v5.webp".
    return QStringLiteral("champions/normal-%1-%2.webp")
        .arg(characterId,
             hasRepaintedPortrait(characterId) ? QStringLiteral("v5") : QStringLiteral("v4"));
}

QString defeatedPortrait(const QString &characterId)
{
    return QStringLiteral("champions/defeat-%1-v2.webp").arg(characterId);
}

QString storyChapter(int chapter)
{
    // Adding a chapter here switches its name to the -v2 file, so that file has to exist under the
    // new name.
    static const QList<int> repainted = {1, 6, 11, 12, 13, 14, 15, 16, 18, 20};
    if (chapter < 1 || chapter > 24)
        return {};
    // Chapter 6 is in the list and gives "story/chapter-06-v2.webp"; chapter 7 is not and gives
    // "story/chapter-07.webp".
    return QStringLiteral("story/chapter-%1%2.webp")
        .arg(chapter, 2, 10, QLatin1Char('0'))
        .arg(repainted.contains(chapter) ? QStringLiteral("-v2") : QString());
}

namespace {

// Each story scene picture's key and current file name.
const QList<std::pair<QString, QString>> &sceneFiles()
{
    // Callers hold the key on the left, so a new file version changes the right side alone. The
    // list is built on the first call and lives until the program ends, which keeps the returned
    // reference valid.
    static const QList<std::pair<QString, QString>> files = {
        {QStringLiteral("scene-05-beds"), QStringLiteral("scene-05-beds")},
        {QStringLiteral("scene-06-spillway"), QStringLiteral("scene-06-spillway")},
        {QStringLiteral("scene-06-release"), QStringLiteral("scene-06-release-v2")},
        {QStringLiteral("scene-13-originals"), QStringLiteral("scene-13-originals")},
        {QStringLiteral("scene-13-cancellation"), QStringLiteral("scene-13-cancellation")},
        {QStringLiteral("scene-15-delegation"), QStringLiteral("scene-15-delegation")},
        {QStringLiteral("scene-19-priority"), QStringLiteral("scene-19-priority")},
        {QStringLiteral("scene-20-names-first"), QStringLiteral("scene-20-names-first-v2")},
        {QStringLiteral("scene-20-carts-first"), QStringLiteral("scene-20-carts-first-v3")},
        {QStringLiteral("scene-21-handover"), QStringLiteral("scene-21-handover")},
        {QStringLiteral("scene-24-journey-small"), QStringLiteral("scene-24-journey-small-v2")},
        {QStringLiteral("scene-24-journey-joint"), QStringLiteral("scene-24-journey-joint-v2")},
        {QStringLiteral("scene-24-garden"), QStringLiteral("scene-24-garden-v2")},
        {QStringLiteral("scene-24-next-copy"), QStringLiteral("scene-24-next-copy")},
    };
    return files;
}

} // namespace

QStringList storyScenes()
{
    QStringList keys;
    for (const auto &entry : sceneFiles())
        keys.append(entry.first);
    return keys;
}

QString storyScene(const QString &key)
{
    // The first entry with the key wins, so keys must stay unique. "scene-20-carts-first" gives
    // "story/scene-20-carts-first-v3.webp".
    for (const auto &entry : sceneFiles())
        if (entry.first == key)
            return QStringLiteral("story/") + entry.second + QStringLiteral(".webp");
    return {};
}

namespace {

// Each glyph's current file name; a glyph without a version was never repainted.
const QList<std::pair<QString, QString>> &glyphFiles()
{
    static const QList<std::pair<QString, QString>> files = {
        {QStringLiteral("swords"), QStringLiteral("swords")},
        {QStringLiteral("book"), QStringLiteral("book")},
        {QStringLiteral("friends"), QStringLiteral("friends")},
        {QStringLiteral("gear"), QStringLiteral("gear")},
        {QStringLiteral("home"), QStringLiteral("home")},
        {QStringLiteral("decks"), QStringLiteral("decks")},
        {QStringLiteral("info"), QStringLiteral("info")},
        {QStringLiteral("arrow"), QStringLiteral("arrow")},
        {QStringLiteral("music"), QStringLiteral("music-v2")},
        {QStringLiteral("sound"), QStringLiteral("sound-v3")},
        {QStringLiteral("vibration"), QStringLiteral("vibration-v3")},
        {QStringLiteral("language"), QStringLiteral("language-v3")},
    };
    return files;
}

} // namespace

QStringList glyphs()
{
    QStringList names;
    for (const auto &entry : glyphFiles())
        names.append(entry.first);
    return names;
}

QString glyph(const QString &name)
{
    // Inside the loop the binding named glyph hides the function of the same name.
    for (const auto &[glyph, file] : glyphFiles()) {
        if (glyph == name)
            return QStringLiteral("chrome/icon-%1.webp").arg(file);
    }
    return {};
}

} // namespace ui::pictures
