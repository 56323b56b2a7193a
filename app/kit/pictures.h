#pragma once

#include <QString>
#include <QStringList>

// The names of the pictures the build paints (tools/artgen) and the game shows, relative to the
// images folder. A repainted picture takes a new version in its name, so no cache or old build
// tree can show the previous one; the version is written here only, for the painter and the kit.
namespace ui::pictures {

// "assets/images/<picture>": how the kit and the image cache address a painted picture.
QString inAssets(const QString &picture);

// The schools that have card art and an emblem.
QStringList schools();
// Card art: cardArtCount pictures per school, numbered from 1.
inline constexpr int cardArtCount = 5;
QString cardArt(const QString &school, int index);
QString schoolEmblem(const QString &school);

// Champion portraits, standing and defeated. Two champions were repainted after the rest and carry
// a standing portrait of a later version.
bool hasRepaintedPortrait(const QString &characterId);
QString championPortrait(const QString &characterId);
QString defeatedPortrait(const QString &characterId);

// Story pictures, cover-cropped by the reader near 1.55:1: the establishing picture of each chapter
// (1..24; an empty name otherwise) and the scene pictures by key ("scene-05-beds").
QString storyChapter(int chapter);
QStringList storyScenes();
QString storyScene(const QString &key);

// The glyph pictures ("swords", "sound", ...) and their files.
QStringList glyphs();
QString glyph(const QString &name);

// Chrome, scenes and the logo.
inline const QString thinFrame = QStringLiteral("chrome/thin-frame.webp");
inline const QString cardFrame = QStringLiteral("chrome/card-frame.webp");
inline const QString buttonPrimary = QStringLiteral("chrome/button-primary.webp");
inline const QString buttonSecondary = QStringLiteral("chrome/button-secondary.webp");
inline const QString parchment = QStringLiteral("chrome/parchment.webp");
inline const QString slateTile = QStringLiteral("chrome/slate-tile.webp");
inline const QString panel = QStringLiteral("chrome/panel.webp");
inline const QString timer = QStringLiteral("chrome/timer.webp");
inline const QString revealImpact = QStringLiteral("chrome/reveal-impact.webp");
inline const QString homeBattleTile = QStringLiteral("chrome/home-battle-primary.webp");
inline const QString homeStoryTile = QStringLiteral("chrome/home-story-tile-v1.webp");
inline const QString homeFriendTile = QStringLiteral("chrome/home-friend-tile-v1.webp");
inline const QString logo = QStringLiteral("logo.webp");
inline const QString homeCaveWide = QStringLiteral("home-slate-cave-desktop.webp");
inline const QString homeCaveTall = QStringLiteral("home-slate-cave-portrait.webp");
inline const QString battleArena = QStringLiteral("battle-arena-violet.webp");
inline const QString arenaReference = QStringLiteral("arena-reference-v3.webp");
inline const QString resultRuins = QStringLiteral("duel-result-ruins-portrait.webp");

} // namespace ui::pictures
