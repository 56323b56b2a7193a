/*
 * Paints pictures and text through a QPainter owned by the caller, and keeps costly intermediate
 * results so that repaints can copy pixels. Picture functions work out source and target
 * rectangles first, then draw with smooth scaling and put the painter's render hint back. Slices,
 * glows, shadows and callers' own pictures share Qt's pixmap cache, window-sized covers sit in a
 * two-entry list, and measuring and drawing text share one cache of line breaks. Those stores have
 * no lock, so calls belong on the UI thread. Once new fonts are loaded, forgetTextLayouts() has to
 * run before text is measured again.
 */
#include "app/kit/paint.h"

#include "app/kit/display.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmapCache>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui {

namespace {

// Splits [0, length] of one axis into (before, middle, after) for both source and target.
struct AxisSlices
{
    // Four edges in ascending order bound three slices: slice i runs from edge i to edge i + 1.
    qreal source[4];
    qreal target[4];
};

// Source 100 with centre 30 to 70, divisor 2 and a target of 100 starting at 10 gives borders of
// 15 and target edges 10, 25, 95, 110.
AxisSlices sliceAxis(qreal sourceLength, qreal centreStart, qreal centreEnd, qreal divisor,
                     qreal targetStart, qreal targetLength)
{
    // A centre outside the picture is pulled to its edges, and its end never lies before its
    // start, so no source slice gets a negative length.
    centreStart = std::clamp(centreStart, 0.0, sourceLength);
    centreEnd = std::clamp(centreEnd, centreStart, sourceLength);
    qreal before = centreStart / divisor;
    qreal after = (sourceLength - centreEnd) / divisor;
    // With the same borders of 15 and a target of only 20, both shrink by 2/3 to 10. The edges
    // become 10, 20, 20, 30, so the middle has no length and the borders don't overlap.
    if (before + after > targetLength && before + after > 0) {
        const qreal shrink = targetLength / (before + after);
        before *= shrink;
        after *= shrink;
    }
    AxisSlices slices{};
    slices.source[0] = 0;
    slices.source[1] = centreStart;
    slices.source[2] = centreEnd;
    slices.source[3] = sourceLength;
    slices.target[0] = targetStart;
    slices.target[1] = targetStart + before;
    slices.target[2] = targetStart + targetLength - after;
    slices.target[3] = targetStart + targetLength;
    return slices;
}

// QPixmap::cacheKey() changes with the pixmap's contents, so a changed or reloaded picture gets
// new entries and the old ones simply age out. The kind prefix keeps slices and glows of one
// picture apart.
QString cacheKey(const char *kind, const QPixmap &pixmap, const QString &rest)
{
    return QStringLiteral("%1:%2:%3").arg(QLatin1String(kind)).arg(pixmap.cacheKey()).arg(rest);
}

} // namespace

// Each axis is cut on its own and the two results are crossed, row by row from the top left.
// Corners keep the scale 1/divisor unless a border had to shrink, edges stretch along their length
// and the middle stretches both ways.
QList<SlicePiece> nineSlicePieces(QSizeF sourceSize, const QRectF &centre, qreal divisor,
                                  const QRectF &target)
{
    QList<SlicePiece> pieces;
    if (sourceSize.isEmpty() || target.isEmpty() || divisor <= 0)
        return pieces;
    const AxisSlices x = sliceAxis(sourceSize.width(), centre.left(), centre.right(), divisor,
                                   target.left(), target.width());
    const AxisSlices y = sliceAxis(sourceSize.height(), centre.top(), centre.bottom(), divisor,
                                   target.top(), target.height());
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF to(QPointF(x.target[column], y.target[row]),
                            QPointF(x.target[column + 1], y.target[row + 1]));
            const QRectF from(QPointF(x.source[column], y.source[row]),
                              QPointF(x.source[column + 1], y.source[row + 1]));
            // A border of zero width or a squeezed-out middle ends here. The list may therefore
            // hold fewer than nine pieces, and a piece's index does not tell its place.
            if (to.width() <= 0 || to.height() <= 0 || from.width() <= 0 || from.height() <= 0)
                continue;
            pieces.append({to, from});
        }
    }
    return pieces;
}

void drawNineSlice(QPainter &painter, const QRectF &target, const QPixmap &picture,
                   const QRectF &centre, qreal divisor)
{
    if (picture.isNull() || target.isEmpty() || divisor <= 0)
        return;
    // Scale the source once to the device pixels its borders take, so each paint copies pieces
    // instead of filtering the full-size picture again.
    const qreal deviceScale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Divisor 2 on a device of ratio 1 gives 0.5, so a 200x100 picture is kept as 100x50. The cap
    // at 1 means a picture is never enlarged for the cache.
    const qreal factor = std::min(1.0, deviceScale / divisor * 1.0);
    QPixmap source = picture;
    qreal sourceScale = 1.0;
    if (factor < 0.999) {
        const QSize scaledSize(std::max(1, qRound(picture.width() * factor)),
                               std::max(1, qRound(picture.height() * factor)));
        const QString key =
            cacheKey("slice", picture,
                     QStringLiteral("%1x%2").arg(scaledSize.width()).arg(scaledSize.height()));
        if (!QPixmapCache::find(key, &source)) {
            // The scaled copy is used directly from here, so if the cache declines or later drops
            // it, the only cost is scaling again on the next paint.
            source = picture.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QPixmapCache::insert(key, source);
        }
        // Rounding makes the real scale differ from factor: a width of 101 at 0.5 becomes 51, a
        // scale of about 0.505.
        sourceScale = qreal(source.width()) / picture.width();
    }
    // The pieces are worked out in pixels of the full-size picture, because centre and divisor
    // refer to it. Only the source rectangles are then moved onto the scaled copy.
    const QList<SlicePiece> pieces = nineSlicePieces(picture.size(), centre, divisor, target);
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const SlicePiece &piece : pieces) {
        const QRectF from(piece.source.topLeft() * sourceScale, piece.source.size() * sourceScale);
        painter.drawPixmap(piece.target, source, from);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

// Scaling by the larger of the two ratios leaves no gap. A 200x100 source in a 100x100 target has
// ratios 0.5 and 1, so a 100x100 region is shown: x is 50 when centred, 0 with AlignLeft and 100
// with AlignRight. An axis without an edge flag is centred.
QRectF coverSource(QSizeF sourceSize, QSizeF target, Qt::Alignment alignment)
{
    if (sourceSize.isEmpty() || target.isEmpty())
        return {};
    const qreal scale =
        std::max(target.width() / sourceSize.width(), target.height() / sourceSize.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    qreal x = (sourceSize.width() - shown.width()) / 2;
    if (alignment & Qt::AlignLeft)
        x = 0;
    else if (alignment & Qt::AlignRight)
        x = sourceSize.width() - shown.width();
    qreal y = (sourceSize.height() - shown.height()) / 2;
    if (alignment & Qt::AlignTop)
        y = 0;
    else if (alignment & Qt::AlignBottom)
        y = sourceSize.height() - shown.height();
    return QRectF(QPointF(x, y), shown);
}

namespace {

// Full-window pictures (backgrounds) scaled to the window once: a repaint then copies pixels
// instead of filtering the whole picture again on every frame. Kept apart from the pixmap cache,
// whose limit a few such pictures would fill; the two most recent sizes are kept.
struct ScaledCover
{
    // The pixmap's cache key, not the pixmap: the entry does not keep the full-size picture alive.
    qint64 picture = 0;
    QSize size;
    QRectF source;
    QPixmap scaled;
};

// The list is ordered by last use, newest first. The returned pointer refers into it and holds
// only until the next call, which may reorder or replace entries, so use it at once.
const QPixmap *scaledCover(const QPixmap &picture, const QRectF &source, QSize size)
{
    static std::vector<ScaledCover> covers;
    for (auto it = covers.begin(); it != covers.end(); ++it) {
        if (it->picture == picture.cacheKey() && it->size == size && it->source == source) {
            // Moves the hit to the front and shifts the entries before it back by one, so the last
            // entry stays the one to drop.
            std::rotate(covers.begin(), it, it + 1);
            return &covers.front().scaled;
        }
    }
    // An opaque picture stays opaque, so drawing it is a plain copy of its rows.
    QImage canvas(size, picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                  : QImage::Format_RGB32);
    // The canvas memory starts out undefined. In the RGB32 format this fill gives black, which the
    // picture then covers.
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRectF(QPointF(0, 0), QSizeF(size)), picture, source);
    }
    covers.insert(covers.begin(),
                  ScaledCover{picture.cacheKey(), size, source, QPixmap::fromImage(canvas)});
    if (covers.size() > 2)
        covers.pop_back();
    return &covers.front().scaled;
}

} // namespace

void drawCover(QPainter &painter, const QRectF &target, const QPixmap &picture,
               Qt::Alignment alignment)
{
    if (picture.isNull() || target.isEmpty())
        return;
    const QRectF source = coverSource(picture.size(), target.size(), alignment);
    // A window-sized picture on whole pixels, untransformed: copied from its scaled copy.
    const QTransform &transform = painter.worldTransform();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The copy holds one pixel per target pixel, so each condition guards a one-to-one copy: a
    // scaled painter, a half-pixel offset or a ratio of 1.5 would resample it and blur. The size
    // test is by area, so 1280x180 qualifies just as 640x360 does, while small pictures don't push
    // backgrounds out of the two entries.
    if (target.width() * target.height() >= 640 * 360 && ratio == 1.0
        && transform.type() <= QTransform::TxTranslate && target.toRect() == target
        && transform.dx() == std::round(transform.dx())
        && transform.dy() == std::round(transform.dy())) {
        painter.drawPixmap(target.topLeft(), *scaledCover(picture, source, target.size().toSize()));
        return;
    }
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawPixmap(target, picture, source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

// The smaller ratio decides the size: 200x100 in a 100x100 box is drawn at 100x50, 25 below the
// top. Pictures smaller than the box are enlarged.
void drawContain(QPainter &painter, const QRectF &target, const QPixmap &picture)
{
    if (picture.isNull() || target.isEmpty())
        return;
    const QSizeF fitted = QSizeF(picture.size()).scaled(target.size(), Qt::KeepAspectRatio);
    const QRectF box(target.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawPixmap(box, picture, QRectF(picture.rect()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

// The tint has to be down first, since multiplying needs colour beneath it. White texture pixels
// leave the tint as it is and black ones turn it black; with a null texture the plain tint
// remains.
void drawTintedTexture(QPainter &painter, const QRectF &target, const QPixmap &texture,
                       const QColor &tint)
{
    painter.fillRect(target, tint);
    if (texture.isNull())
        return;
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    drawCover(painter, target, texture, Qt::AlignCenter);
    painter.setCompositionMode(mode);
}

// draw runs only when the key is not found, so the key has to name everything the painting depends
// on. It also shares the cache with the "slice:", "glow:" and "textshadow:" keys built here and
// needs a prefix of its own.
QPixmap cachedPicture(const QString &key, QSize pixels, qreal ratio,
                      const std::function<void(QPainter &)> &draw)
{
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so draw works in logical units: 200x100 pixels at ratio 2 are
    // painted as 100x50.
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        draw(painter);
    }
    picture = QPixmap::fromImage(canvas);
    QPixmapCache::insert(key, picture);
    return picture;
}

QPainterPath bevelPath(const QRectF &rect, qreal radius)
{
    // Limits the cut to half the shorter side so that neighbouring cuts can't cross. A 40x20
    // rectangle with radius 15 uses 10, and its left and right sides shrink to points.
    const qreal r = std::min({radius, rect.width() / 2, rect.height() / 2});
    QPainterPath path;
    path.moveTo(rect.left() + r, rect.top());
    path.lineTo(rect.right() - r, rect.top());
    path.lineTo(rect.right(), rect.top() + r);
    path.lineTo(rect.right(), rect.bottom() - r);
    path.lineTo(rect.right() - r, rect.bottom());
    path.lineTo(rect.left() + r, rect.bottom());
    path.lineTo(rect.left(), rect.bottom() - r);
    path.lineTo(rect.left(), rect.top() + r);
    path.closeSubpath();
    return path;
}

QImage tintedAlpha(const QImage &image, const QColor &colour)
{
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawImage(0, 0, image);
    // SourceIn replaces the colours already drawn and scales the fill by their alpha, so only the
    // picture's shape survives.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), colour);
    return result;
}

// A Gaussian has nearly faded out at three sigmas, so this much room keeps the blur from being cut
// off. Sigma 2 gives 6, sigma 2.5 gives 8. Whoever draws a glow has to place it this far up and
// left of the picture.
int glowMargin(qreal sigma)
{
    return int(std::ceil(3 * sigma));
}

// Draws the shape, tints it, then blurs it. A size of 40x20 with sigma 2 yields a 52x32 pixmap.
// The canvas has ratio 1, so size and sigma are both in its pixels.
QPixmap glowPixmap(const QPixmap &picture, QSize size, const QColor &colour, qreal sigma,
                   bool nineSlice, const QRectF &centre, qreal divisor)
{
    const int margin = glowMargin(sigma);
    const QString key = cacheKey("glow", picture,
                                 QStringLiteral("%1x%2:%3:%4:%5:%6,%7,%8,%9:%10")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(colour.rgba())
                                     .arg(sigma)
                                     .arg(nineSlice)
                                     .arg(centre.left())
                                     .arg(centre.top())
                                     .arg(centre.right())
                                     .arg(centre.bottom())
                                     .arg(divisor));
    QPixmap result;
    if (QPixmapCache::find(key, &result))
        return result;
    QImage canvas(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box(margin, margin, size.width(), size.height());
        if (nineSlice)
            drawNineSlice(painter, box, picture, centre, divisor);
        else
            painter.drawPixmap(box, picture, QRectF(picture.rect()));
    }
    result = QPixmap::fromImage(softBlur(tintedAlpha(canvas, colour), sigma));
    QPixmapCache::insert(key, result);
    return result;
}

// Multiplies rather than replaces: a colour of alpha 0.8 at 0.5 ends at 0.4. A factor above 1
// makes a translucent colour denser, up to opaque.
QColor withAlpha(const QColor &colour, qreal alpha)
{
    QColor result = colour;
    result.setAlphaF(std::clamp(colour.alphaF() * alpha, 0.0, 1.0));
    return result;
}

qreal scaledSize(const TextStyle &style)
{
    return displaySettings().scaleText(style.size);
}

QFont styleFont(const TextStyle &style)
{
    QFont font(style.family);
    // Qt needs a whole pixel size above zero, so a scaled size of 16.5 becomes 17 and tiny sizes
    // become 1.
    font.setPixelSize(std::max(1, qRound(scaledSize(style))));
    font.setWeight(QFont::Weight(style.weight));
    font.setItalic(style.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Uses the same rounded size as styleFont(), so lines stay in proportion to the glyphs really
// drawn: 1.2 at a scaled size of 16.5 is 1.2 * 17 = 20.4. Keep the two roundings alike.
qreal lineHeightOf(const TextStyle &style)
{
    if (style.lineHeight > 0)
        return style.lineHeight * std::max(1, qRound(scaledSize(style)));
    return QFontMetricsF(styleFont(style)).lineSpacing();
}

namespace {

// Lays text out in lines of at most width (unbounded when width <= 0); returns the lines' text
// ranges and natural widths.
struct Line
{
    // Counted from the start of the whole text, newlines included, so text.mid() can cut the line
    // out directly.
    int start;
    int length;
    qreal width;
};

// QTextLayout does not break at '\n', so each paragraph is laid out alone and its positions are
// shifted by offset. In "ab\ncd" the second paragraph begins at 3.
std::vector<Line> layOutLines(const QFont &font, const QString &text, qreal width)
{
    std::vector<Line> lines;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    int offset = 0;
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                     : QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A line needs a width before its contents can be measured; the huge one stands for no
            // limit.
            line.setLineWidth(width > 0 ? width : 1e6);
            lines.push_back(
                {offset + line.textStart(), line.textLength(), line.naturalTextWidth()});
        }
        layout.endLayout();
        if (paragraph.isEmpty())
            lines.push_back({offset, 0, 0});
        offset += int(paragraph.size()) + 1;
    }
    return lines;
}

// The lines of the texts laid out lately, by font, width and text: screens measure the same
// texts again on every refresh and relayout, and shaping them is most of a measurement's cost.
// Used on the UI thread only.
QCache<QString, std::vector<Line>> &lineCache()
{
    // Each entry costs 1 by default, so the limit is 4096 texts, whatever their length.
    static QCache<QString, std::vector<Line>> cache(4096);
    return cache;
}

// Returns a copy because the cache owns its entries and may delete one on a later insert.
std::vector<Line> breakLines(const QFont &font, const QString &text, qreal width)
{
    QCache<QString, std::vector<Line>> &cache = lineCache();
    // Seventeen digits tell any two different widths apart. The text comes last, so a separator
    // character inside it can't be mistaken for the end of another field.
    const QString key = font.key() + QLatin1Char('\x1f') + QString::number(width, 'g', 17)
                        + QLatin1Char('\x1f') + text;
    if (const std::vector<Line> *found = cache.object(key))
        return *found;
    std::vector<Line> lines = layOutLines(font, text, width);
    cache.insert(key, new std::vector<Line>(lines));
    return lines;
}

} // namespace

// The key holds the font's description, not the font files behind it, so breaks measured with a
// fallback font would still be found after the real one is loaded.
void forgetTextLayouts()
{
    lineCache().clear();
}

QSizeF measureText(const TextStyle &style, const QString &text, qreal maxWidth)
{
    const QFont font = styleFont(style);
    const std::vector<Line> lines = breakLines(font, text, maxWidth);
    qreal width = 0;
    for (const Line &line : lines)
        width = std::max(width, line.width);
    // Rounded up so that a box of this size is not a fraction too small: three lines of 20.4 make
    // 61.2 and report 62.
    return {std::ceil(width), std::ceil(lineHeightOf(style) * qreal(lines.size()))};
}

// Lines are broken at full font size, then the painter is scaled to shrink the block. Text is not
// wrapped again after shrinking, so its line breaks stay the same. Empty text or a box without
// width draws nothing and returns 0.
qreal drawText(QPainter &painter, const QRectF &box, const TextStyle &style, const QString &text,
               Qt::Alignment alignment, TextFit fit)
{
    if (text.isEmpty() || box.width() <= 0)
        return 0;
    const QFont font = styleFont(style);
    // Zero turns wrapping off, but a '\n' in the text still starts a new line in SingleLine mode.
    const qreal wrapWidth = fit == TextFit::SingleLine ? 0 : box.width();
    const std::vector<Line> lines = breakLines(font, text, wrapWidth);
    const qreal lineHeight = lineHeightOf(style);
    qreal naturalWidth = 0;
    for (const Line &line : lines)
        naturalWidth = std::max(naturalWidth, line.width);
    const qreal naturalHeight = lineHeight * qreal(lines.size());

    qreal scale = 1;
    if (fit == TextFit::SingleLine && naturalWidth > box.width())
        scale = box.width() / naturalWidth;
    // A block 50 high in a box of 40 gets scale 0.8. A box without height is left out, as it would
    // scale the text to nothing.
    if (fit == TextFit::ShrinkToFit && naturalHeight > box.height() && box.height() > 0)
        scale = box.height() / naturalHeight;
    // Wrapping can still leave a line too wide when a single character exceeds the box. The
    // smaller scale wins, so both directions fit.
    if (fit == TextFit::ShrinkToFit && naturalWidth > box.width())
        scale = std::min(scale, box.width() / naturalWidth);

    const QFontMetricsF metrics(font);
    const qreal blockHeight = naturalHeight * scale;
    qreal top = box.top();
    // A block taller than the box gives a negative offset and overhangs both edges alike: 30 in a
    // box of 20 starts 5 above it.
    if (alignment & Qt::AlignVCenter)
        top = box.top() + (box.height() - blockHeight) / 2;
    else if (alignment & Qt::AlignBottom)
        top = box.bottom() - blockHeight;

    painter.save();
    painter.setFont(font);
    painter.setPen(style.colour);
    // The move comes before the scaling, so the box position itself is not scaled. From here on,
    // coordinates are in unshrunk font units.
    painter.translate(box.left(), top);
    painter.scale(scale, scale);
    // The box width in those units: 100 at scale 0.8 is 125. Centring against the plain width
    // would put shrunk text too far left.
    const qreal innerWidth = box.width() / scale;
    // The line box is lineHeight high; the glyphs sit centred in it, as in a CSS line box.
    const qreal baselineOffset =
        (lineHeight - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line &line = lines[i];
        // A wrapped line keeps the space it was broken at, which would push centred and
        // right-aligned text aside. The width is measured again because the stored one belongs to
        // the untrimmed line. Leading spaces go as well.
        const QString part = text.mid(line.start, line.length).trimmed();
        const qreal width = metrics.horizontalAdvance(part);
        qreal x = 0;
        if (alignment & Qt::AlignHCenter)
            x = (innerWidth - width) / 2;
        else if (alignment & Qt::AlignRight)
            x = innerWidth - width;
        painter.drawText(QPointF(x, lineHeight * qreal(i) + baselineOffset), part);
    }
    painter.restore();
    return blockHeight;
}

// Shadow and text both go through drawText() with the same box size, alignment and fit, so their
// lines break and sit alike.
void drawShadowedText(QPainter &painter, const QRectF &box, const TextStyle &style,
                      const QString &text, const QColor &shadow, qreal blurRadius,
                      Qt::Alignment alignment)
{
    const qreal sigma = sigmaOfRadius(blurRadius);
    const int margin = glowMargin(sigma);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("textshadow:%1:%2:%3:%4:%5:%6x%7:%8:%9:%10")
                            .arg(text, style.family)
                            .arg(scaledSize(style))
                            .arg(style.weight)
                            .arg(style.italic)
                            .arg(box.width())
                            .arg(box.height())
                            .arg(shadow.rgba())
                            .arg(sigma)
                            .arg(int(alignment) * 10 + int(ratio * 4));
    QPixmap blurred;
    if (!QPixmapCache::find(key, &blurred)) {
        // A 100x20 box with blur radius 10 has sigma 6.27 and margin 19, which makes 138x58 pixels
        // at ratio 1 and 276x116 at ratio 2.
        const QSize size(qCeil((box.width() + 2 * margin) * ratio),
                         qCeil((box.height() + 2 * margin) * ratio));
        // The shadow is one colour: its coverage is drawn and blurred alone, then coloured.
        QImage canvas(size, QImage::Format_Alpha8);
        canvas.fill(0);
        {
            QPainter textPainter(&canvas);
            textPainter.setRenderHint(QPainter::TextAntialiasing);
            textPainter.scale(ratio, ratio);
            TextStyle solid = style;
            // The text's own colour never reaches the shadow, which is why the key leaves it out.
            // The shadow's alpha enters the coverage here.
            solid.colour = shadow;
            drawText(textPainter, QRectF(margin, margin, box.width(), box.height()), solid, text,
                     alignment);
        }
        // The canvas is in device pixels, so sigma grows with the ratio to keep the same apparent
        // softness.
        QImage image = gaussianBlurAlpha(canvas, sigma * ratio)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Coverage converts to black, so a black shadow is finished already. Others are filled
        // with the opaque colour: using its alpha again would count it twice, turning 0.5 into
        // 0.25.
        if (shadow.red() != 0 || shadow.green() != 0 || shadow.blue() != 0) {
            QPainter tint(&image);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(image.rect(), QColor(shadow.red(), shadow.green(), shadow.blue()));
        }
        // Set after the tint, so that fill worked in plain pixels, and before the conversion, so
        // the pixmap is drawn at its logical size.
        image.setDevicePixelRatio(ratio);
        blurred = QPixmap::fromImage(image);
        QPixmapCache::insert(key, blurred);
    }
    painter.drawPixmap(QPointF(box.left() - margin, box.top() - margin), blurred);
    drawText(painter, box, style, text, alignment);
}

} // namespace ui
