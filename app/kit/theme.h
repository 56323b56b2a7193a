#pragma once

#include "app/kit/paint.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <optional>

class QApplication;

namespace ui {

// The colour roles every screen shares.
namespace palette {
inline const QColor gold = QColor::fromRgba(0xFFC9A362);
inline const QColor lightText = QColor::fromRgba(0xFFF2DFB4);
inline const QColor darkInk = QColor::fromRgba(0xFF131723);
inline const QColor placeholder = QColor::fromRgba(0xFF252638);
inline const QColor dialogTint = QColor::fromRgba(0xFF657080);
inline const QColor secondary = QColor::fromRgba(0xFFBD8EE8);
inline const QColor error = QColor::fromRgba(0xFFCF6679);
// The support pages: the slate tint of a page's ground and the violet of its shade, and the tint
// of a panel's slab.
inline const QColor pageSlate = QColor::fromRgba(0xFF747086);
inline const QColor shadeViolet = QColor::fromRgba(0xFF322151);
inline const QColor panelTint = QColor::fromRgba(0xFF747C88);
// A slate plate (a plain button): the dark fill under it and its slate's tint; an accent plate is
// violet under a brighter gold rim.
inline const QColor plateFill = QColor::fromRgba(0xFF151A24);
inline const QColor plateSlate = QColor::fromRgba(0xFF718099);
inline const QColor accentFill = QColor::fromRgba(0xFF4B1E72);
inline const QColor accentSlate = QColor::fromRgba(0xFF883BAF);
inline const QColor accentRim = QColor::fromRgba(0xFFEDAC62);
// The scroll bar: a gold thumb in a dark track edged in bronze.
inline const QColor scrollThumb = QColor::fromRgba(0xFFEDBB55);
inline const QColor scrollTrack = QColor::fromRgba(0xFF251D24);
inline const QColor scrollTrackEdge = QColor::fromRgba(0xFF9A6E42);
// The message line of the social and account pages: a warm salmon that reads on slate.
inline const QColor messageError = QColor::fromRgba(0xFFFFBD9A);
} // namespace palette

// The font families: the display face for titles, buttons and card texts, the body face as the
// theme's default, and the icon font the plain icons are drawn from.
namespace fonts {
inline const QString display = QStringLiteral("Cormorant");
inline const QString body = QStringLiteral("Noto Sans");
inline const QString icons = QStringLiteral("Material Icons");
} // namespace fonts

// The schools with their colours, in the game's order; the names are also the known schools.
const QList<QPair<QString, QColor>> &schoolColors();
// A school's colour; none for a name outside the table.
std::optional<QColor> schoolColor(const QString &school);
// The known school names, in order.
QStringList knownSchools();
// A deck's schools, read from its id (its schools joined by "-", as the catalogue lists them):
// the parts that name a known school, in the id's order ("fire-earth" gives fire, then earth). The
// home strip, the duel's plates and the deck page all show them in this order; a part that names
// no known school (no colour of its own) is left out.
QStringList deckSchools(const QString &deckId);

// Registers the shipped font files of fontDir (the asset root's "fonts"). Returns the files that
// could not be registered; empty when every face is in place.
QStringList loadFonts(const QString &fontDir);
// The files loadFonts registers, relative to the font folder.
QStringList fontFiles();

// The one theme of the app: palette, default font, the shared text styles and the style sheet
// for the standard widgets (fields, text and icon buttons, check boxes).
struct GameTheme
{
    QPalette palette;
    QFont font;
    TextStyle headlineMedium;
    TextStyle titleLarge;
    TextStyle bodyMedium;
    TextStyle bodySmall;
    QString styleSheet;
};

GameTheme gameTheme();
// The size of the pixmap cache the game's painted pictures are kept in (kilobytes): the plates,
// card faces, glows and text shadows of the screen in view and of the one before, about four
// full-screen pictures at 1920x1080. Beyond it the least recently used go, so what a frame of the
// duel copies stays while the pictures of screens and champions no longer shown leave.
inline constexpr int pixmapCacheKb = 32 * 1024;
// Installs the theme on the application (palette, font, style sheet) and sizes the pixmap cache.
void installGameTheme(QApplication &application);

// A display-face text style ("Cormorant", bold unless given) in light text.
TextStyle displayStyle(qreal size, int weight = 700, qreal lineHeight = 0,
                       const QColor &colour = palette::lightText);
// A body-face text style.
TextStyle bodyStyle(qreal size, int weight = 400, qreal lineHeight = 0,
                    const QColor &colour = palette::lightText);

} // namespace ui
