#pragma once

#include "app/kit/blur.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace ui {

// One piece of a nine-slice: where it goes and which part of the source picture fills it.
struct SlicePiece
{
    QRectF target;
    QRectF source;
};

// The nine pieces of a nine-slice drawing of a source picture of sourceSize into target. The
// border widths are the source borders (outside centre, in source pixels) divided by divisor, so
// they may be fractional; only the centre is stretched. When the target is smaller than its two
// borders on an axis, both borders of that axis shrink in proportion. Empty pieces are left out.
QList<SlicePiece> nineSlicePieces(QSizeF sourceSize, const QRectF &centre, qreal divisor,
                                  const QRectF &target);

// Draws picture as a nine-slice (see nineSlicePieces). The picture is scaled once to the size its
// borders are drawn at and kept in the pixmap cache, so repeated paints only copy pieces.
void drawNineSlice(QPainter &painter, const QRectF &target, const QPixmap &picture,
                   const QRectF &centre, qreal divisor);

// Draws picture so it covers target (cropping what overflows), aligned as given.
void drawCover(QPainter &painter, const QRectF &target, const QPixmap &picture,
               Qt::Alignment alignment = Qt::AlignTop | Qt::AlignHCenter);
// Draws picture fitted inside target, keeping its aspect ratio, centred.
void drawContain(QPainter &painter, const QRectF &target, const QPixmap &picture);
// The region of a source of sourceSize that drawCover shows in target.
QRectF coverSource(QSizeF sourceSize, QSizeF target, Qt::Alignment alignment);

// Fills target with tint, then multiplies the texture (cover-fitted) into it: a light texture
// takes on the tint's colour. The caller clips to the shape.
void drawTintedTexture(QPainter &painter, const QRectF &target, const QPixmap &texture,
                       const QColor &tint);

// A transparent picture of `pixels` device pixels at `ratio`, painted by `draw`, kept in the
// pixmap cache under `key`: while it stays there, the next call with that key copies it instead
// of painting it again.
QPixmap cachedPicture(const QString &key, QSize pixels, qreal ratio,
                      const std::function<void(QPainter &)> &draw);

// An octagon: the rectangle with each corner cut radius along both edges.
QPainterPath bevelPath(const QRectF &rect, qreal radius);

// The alpha of image in a single colour (colour's own alpha multiplied in).
QImage tintedAlpha(const QImage &image, const QColor &colour);
// A glow of picture's outline: picture drawn into a box of size (plus margin on each side),
// tinted, blurred with sigma. Cached by picture, size, colour and sigma; the result is size plus
// 2 * margin, where margin is ceil(3 * sigma).
QPixmap glowPixmap(const QPixmap &picture, QSize size, const QColor &colour, qreal sigma,
                   bool nineSlice = false, const QRectF &centre = {}, qreal divisor = 1);
int glowMargin(qreal sigma);

// How text is set: family, pixel size (before the user's text scale), weight, italics, colour,
// and line height as a multiple of the size (0: the font's own line spacing).
struct TextStyle
{
    QString family;
    qreal size = 15;
    int weight = 400;
    bool italic = false;
    QColor colour = Qt::white;
    qreal lineHeight = 0;
};

// The font of a style at the user's text scale.
QFont styleFont(const TextStyle &style);
// The scaled pixel size of a style.
qreal scaledSize(const TextStyle &style);
// The height of one line of a style.
qreal lineHeightOf(const TextStyle &style);

// The size text takes when wrapped at maxWidth (no wrapping when maxWidth <= 0).
QSizeF measureText(const TextStyle &style, const QString &text, qreal maxWidth = 0);
// Forgets the line breaks kept for texts measured and drawn before (new fonts were loaded).
void forgetTextLayouts();

enum class TextFit {
    Wrap,        // wrap at the box width; what does not fit below is clipped
    ShrinkToFit, // one block wrapped at the box width, scaled down uniformly until it fits
    SingleLine,  // one line, scaled down to the box width when longer
};

// Draws text in box with the style's line height, each line aligned horizontally as alignment
// says and the block aligned vertically. Returns the height used (after any shrinking).
qreal drawText(QPainter &painter, const QRectF &box, const TextStyle &style, const QString &text,
               Qt::Alignment alignment = Qt::AlignCenter, TextFit fit = TextFit::Wrap);

// Draws text with a soft shadow of colour behind it (blur radius as in a box shadow). The shadow
// is rendered once per text, style, size and colour and kept in the pixmap cache.
void drawShadowedText(QPainter &painter, const QRectF &box, const TextStyle &style,
                      const QString &text, const QColor &shadow, qreal blurRadius,
                      Qt::Alignment alignment = Qt::AlignCenter);

// The sigma of a box-shadow blur radius.
inline qreal sigmaOfRadius(qreal radius)
{
    return 0.577 * radius + 0.5;
}

// colour at alpha times its own alpha.
QColor withAlpha(const QColor &colour, qreal alpha);

} // namespace ui
