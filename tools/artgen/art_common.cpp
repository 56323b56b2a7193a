/*
 * Builds the raw material for painted artwork with Qt: colour arithmetic, blank canvases, seeded
 * noise, glows, shadows and vector symbols. Colour helpers feed the painting helpers, which draw
 * onto a QPainter supplied by the caller, while the image and path helpers return new values.
 * Randomness comes from a seed or from an Rng the caller passes in, so drawing order and counts
 * influence the result. A school's name selects both its colour and its symbol, each with a
 * fallback for names it doesn't know.
 */
#include "art_common.h"

#include "app/kit/blur.h"

#include <QHash>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace artgen {

// Folds each UTF-16 unit in by xor, then multiplies with 64-bit wraparound, so the order of
// characters matters. No per-process seed is involved, unlike Qt's own string hashing, so equal
// text gives the same number on every run. Empty text returns the starting constant.
std::uint64_t hashOf(const QString &text)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 1099511628211ull;
    }
    return hash;
}

QColor schoolColour(const QString &school)
{
    // Built once, on the first call. The lookup is case-sensitive, so "Fire" misses and gets the
    // fallback colour below, just as it gets the fallback shape in schoolSymbol.
    static const QHash<QString, QRgb> table = {
        {QStringLiteral("fire"), 0xFFF47E42},  {QStringLiteral("water"), 0xFF59B9DD},
        {QStringLiteral("earth"), 0xFFA7B66D}, {QStringLiteral("air"), 0xFFB7DDF2},
        {QStringLiteral("light"), 0xFFFFD879}, {QStringLiteral("dark"), 0xFFAD77DC},
        {QStringLiteral("mind"), 0xFF8F9BFF},
    };
    return QColor::fromRgba(table.value(school, 0xFFC9A362));
}

// Interpolates red, green, blue and alpha separately: t = 0 gives a, t = 1 gives b, and values
// outside that range are clamped to the nearer end.
QColor mix(const QColor &a, const QColor &b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor withAlpha(const QColor &colour, double alpha)
{
    QColor result = colour;
    result.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return result;
}

// Below 1 the factor blends up from black; from 1 on, the excess blends towards white. So 0.5 is
// halfway to black, 1 leaves the colour alone, 1.5 is halfway to white, and 2 or more is white.
// Black and white are opaque here, so a translucent colour gains alpha as it is shaded; apply
// withAlpha afterwards if the alpha matters.
QColor shade(const QColor &colour, double factor)
{
    if (factor < 1)
        return mix(Qt::black, colour, factor);
    return mix(colour, Qt::white, factor - 1);
}

QImage canvas(int width, int height, const QColor &fill)
{
    // A new QImage holds uninitialised pixels, so the fill is required even for a transparent
    // canvas.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

void setup(QPainter &painter)
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                           | QPainter::TextAntialiasing);
}

// Opacity drops quickly near the centre and then trails off: a colour with alpha 0.8 has 0.36 at
// 35% of the radius and 0 at the rim. The painter's composition mode is left as it is, which lets
// motes add its glows together.
void softGlow(QPainter &painter, QPointF centre, double radius, const QColor &colour)
{
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0, colour);
    gradient.setColorAt(0.35, withAlpha(colour, colour.alphaF() * 0.45));
    gradient.setColorAt(1, withAlpha(colour, 0));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}

QImage blurred(const QImage &image, double sigma)
{
    return ui::softBlur(image, sigma);
}

// Layers grids of random greys, each octave with cells half the size of the last. The values are
// drawn row by row from one generator, so the same arguments repeat the same picture, but another
// size can change the column count and so rearrange the pattern.
QImage noise(QSize size, std::uint64_t seed, int cell, int octaves)
{
    QImage result(size, QImage::Format_RGB32);
    // Mid-grey is the base the octaves blend into; at the first opacity of 0.5 the result stays
    // roughly between 64 and 191.
    result.fill(QColor(128, 128, 128));
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Rng rng(seed);
    double weight = 0.5;
    for (int octave = 0; octave < octaves; ++octave) {
        const int cellSize = std::max(1, cell >> octave);
        // The two spare cells make the scaled grid overshoot the right and bottom edges despite
        // the rounding down. With width 100 and cells of 32, that is 3 + 2 = 5 columns, covering
        // 160 pixels.
        const int columns = size.width() / cellSize + 2;
        const int rows = size.height() / cellSize + 2;
        QImage grid(columns, rows, QImage::Format_RGB32);
        for (int y = 0; y < rows; ++y) {
            auto *line = reinterpret_cast<QRgb *>(grid.scanLine(y));
            for (int x = 0; x < columns; ++x) {
                const int v = rng.below(256);
                line[x] = qRgb(v, v, v);
            }
        }
        painter.setOpacity(weight);
        painter.drawImage(QRectF(0, 0, columns * cellSize, rows * cellSize),
                          grid.scaled(columns * cellSize, rows * cellSize, Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation));
        // Finer octaves count for less: opacities run 0.5, 0.275, 0.151 and so on.
        weight *= 0.55;
    }
    return result;
}

void vignette(QPainter &painter, const QRectF &box, double strength)
{
    // Half the diagonal as radius puts the full darkness exactly in the corners. A 300 by 400 box
    // gives 250, so the middle stays clear out to 137.5. Strength must lie between 0 and 1,
    // because it is scaled to an alpha of 0 to 255.
    QRadialGradient gradient(box.center(), std::hypot(box.width(), box.height()) / 2);
    gradient.setColorAt(0, QColor(0, 0, 0, 0));
    gradient.setColorAt(0.55, QColor(0, 0, 0, 0));
    gradient.setColorAt(1, QColor(0, 0, 0, int(255 * strength)));
    painter.fillRect(box, gradient);
}

// Scatters glowing specks whose centres fall inside the box, though their glows may spill past it.
// The caller's generator advances with each mote, so changing the count also changes whatever is
// drawn from it later.
void motes(QPainter &painter, Rng &rng, const QRectF &box, int count, const QColor &colour,
           double maxRadius)
{
    painter.save();
    // Additive blending makes overlapping motes brighten each other instead of covering.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    for (int i = 0; i < count; ++i) {
        const QPointF at(rng.range(box.left(), box.right()), rng.range(box.top(), box.bottom()));
        const double radius = rng.range(maxRadius * 0.2, maxRadius);
        softGlow(painter, at, radius * 3, withAlpha(colour, rng.range(0.15, 0.45)));
        // softGlow restores the pen and brush it found, so the bright core has to set its own.
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(shade(colour, 1.5), 0.9));
        painter.drawEllipse(at, radius * 0.45, radius * 0.45);
    }
    painter.restore();
}

// The dark stop between two lighter ones gives the banded sheen of polished metal. The points are
// in the coordinates of whatever is painted, so they should span the shape being filled.
QLinearGradient goldBrush(QPointF from, QPointF to)
{
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0, QColor(0xFF, 0xEC, 0xB8));
    gradient.setColorAt(0.3, colours::gold);
    gradient.setColorAt(0.55, QColor(0x7A, 0x55, 0x22));
    gradient.setColorAt(0.8, QColor(0xD8, 0xB6, 0x74));
    gradient.setColorAt(1, QColor(0x9A, 0x70, 0x34));
    return gradient;
}

void dropShadow(QPainter &painter, const QPainterPath &path, QPointF offset, double sigma,
                const QColor &colour, QSize size)
{
    // Only the path's neighbourhood is blurred, not the whole picture.
    const int margin = int(std::ceil(3 * sigma)) + 2;
    // The margin leaves the blur room to fade out, and clipping to the picture saves work on parts
    // that wouldn't show. An empty area means the shadow falls wholly outside.
    const QRect area = path.boundingRect()
                           .translated(offset)
                           .toAlignedRect()
                           .adjusted(-margin, -margin, margin, margin)
                           .intersected(QRect(QPoint(0, 0), size));
    if (area.isEmpty())
        return;
    QImage shadow = canvas(area.width(), area.height());
    {
        // The inner scope ends this painter before the image is blurred.
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        // Moves the shifted path into the small image. With the path's left at 100, an offset of 4
        // and sigma 4, the margin is 14, the area starts at 90, and the path lands at 4 - 90 + 100
        // = 14.
        p.translate(offset - QPointF(area.topLeft()));
        p.fillPath(path, colour);
    }
    painter.drawImage(area.topLeft(), blurred(shadow, sigma));
}

// Returns a single path in the box's coordinates, with details cut out as holes so that one fill
// draws the whole symbol.
QPainterPath schoolSymbol(const QString &school, const QRectF &box)
{
    QPainterPath path;
    const double w = box.width();
    const double h = box.height();
    const double x = box.left();
    const double y = box.top();
    // Maps fractions of the box to points, so the shapes stretch with it.
    auto at = [&](double u, double v) { return QPointF(x + u * w, y + v * h); };
    if (school == QLatin1String("fire")) {
        path.moveTo(at(0.5, 0.02));
        path.cubicTo(at(0.62, 0.25), at(0.9, 0.38), at(0.86, 0.66));
        path.cubicTo(at(0.83, 0.88), at(0.66, 0.98), at(0.5, 0.98));
        path.cubicTo(at(0.3, 0.98), at(0.14, 0.86), at(0.15, 0.64));
        path.cubicTo(at(0.16, 0.5), at(0.26, 0.42), at(0.3, 0.3));
        path.cubicTo(at(0.36, 0.45), at(0.42, 0.5), at(0.44, 0.42));
        path.cubicTo(at(0.47, 0.3), at(0.42, 0.16), at(0.5, 0.02));
        path.closeSubpath();
        QPainterPath inner;
        inner.moveTo(at(0.52, 0.48));
        inner.cubicTo(at(0.6, 0.6), at(0.72, 0.68), at(0.68, 0.8));
        inner.cubicTo(at(0.64, 0.92), at(0.38, 0.94), at(0.34, 0.8));
        inner.cubicTo(at(0.32, 0.7), at(0.44, 0.66), at(0.52, 0.48));
        path = path.subtracted(inner);
    } else if (school == QLatin1String("water")) {
        path.moveTo(at(0.5, 0.02));
        path.cubicTo(at(0.58, 0.2), at(0.84, 0.46), at(0.84, 0.64));
        path.cubicTo(at(0.84, 0.84), at(0.68, 0.98), at(0.5, 0.98));
        path.cubicTo(at(0.32, 0.98), at(0.16, 0.84), at(0.16, 0.64));
        path.cubicTo(at(0.16, 0.46), at(0.42, 0.2), at(0.5, 0.02));
        path.closeSubpath();
        QPainterPath wave;
        wave.moveTo(at(0.22, 0.7));
        wave.cubicTo(at(0.34, 0.6), at(0.44, 0.78), at(0.52, 0.7));
        wave.cubicTo(at(0.6, 0.62), at(0.7, 0.78), at(0.8, 0.68));
        // The wave is an open line without area, so it must be stroked into an outline before it
        // can be subtracted.
        QPainterPathStroker stroker;
        stroker.setWidth(w * 0.07);
        stroker.setCapStyle(Qt::RoundCap);
        path = path.subtracted(stroker.createStroke(wave));
        QPainterPath shine;
        shine.addEllipse(QRectF(at(0.32, 0.42), QSizeF(w * 0.09, h * 0.16)));
        path = path.subtracted(shine);
    } else if (school == QLatin1String("earth")) {
        path.moveTo(at(0.02, 0.9));
        path.lineTo(at(0.34, 0.28));
        path.lineTo(at(0.46, 0.46));
        path.lineTo(at(0.62, 0.12));
        path.lineTo(at(0.98, 0.9));
        path.closeSubpath();
        QPainterPath snow;
        // Starts at the mountain's own peak, so the cut removes the tip and leaves a jagged edge.
        snow.moveTo(at(0.62, 0.12));
        snow.lineTo(at(0.72, 0.33));
        snow.lineTo(at(0.65, 0.3));
        snow.lineTo(at(0.6, 0.36));
        snow.lineTo(at(0.55, 0.28));
        snow.closeSubpath();
        path = path.subtracted(snow);
        QPainterPath ridge;
        ridge.moveTo(at(0.5, 0.9));
        ridge.lineTo(at(0.62, 0.55));
        ridge.lineTo(at(0.66, 0.9));
        ridge.closeSubpath();
        path = path.subtracted(ridge);
        path.addRect(QRectF(at(0.02, 0.92), QSizeF(w * 0.96, h * 0.06)));
    } else if (school == QLatin1String("air")) {
        QPainterPath swirl;
        for (int i = 0; i < 3; ++i) {
            // Each pass starts a separate subpath; the middle line begins further left and runs
            // longer than its neighbours.
            const double top = 0.22 + i * 0.24;
            const double length = i == 1 ? 0.84 : 0.68;
            swirl.moveTo(at(0.06 + (i == 1 ? 0 : 0.08), top));
            swirl.lineTo(at(0.06 + length - 0.12, top));
            swirl.cubicTo(at(0.06 + length + 0.06, top), at(0.06 + length + 0.04, top - 0.16),
                          at(0.06 + length - 0.08, top - 0.14));
        }
        QPainterPathStroker stroker;
        stroker.setWidth(w * 0.075);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        path = stroker.createStroke(swirl);
    } else if (school == QLatin1String("light")) {
        const QPointF centre = box.center();
        path.addEllipse(centre, w * 0.2, h * 0.2);
        for (int i = 0; i < 12; ++i) {
            const double angle = i * M_PI / 6;
            // Long and short rays alternate every 30 degrees. Their bases sit at 0.25 of the box,
            // clear of the disc's 0.2, which leaves a ring between them.
            const double outer = (i % 2 == 0 ? 0.49 : 0.38);
            const double half = 0.07;
            QPainterPath ray;
            ray.moveTo(centre + QPointF(std::cos(angle) * outer * w, std::sin(angle) * outer * h));
            ray.lineTo(
                centre
                + QPointF(std::cos(angle + half) * 0.25 * w, std::sin(angle + half) * 0.25 * h));
            ray.lineTo(
                centre
                + QPointF(std::cos(angle - half) * 0.25 * w, std::sin(angle - half) * 0.25 * h));
            ray.closeSubpath();
            path = path.united(ray);
        }
    } else if (school == QLatin1String("dark")) {
        QPainterPath moon;
        moon.addEllipse(QRectF(at(0.08, 0.08), QSizeF(w * 0.8, h * 0.8)));
        QPainterPath bite;
        bite.addEllipse(QRectF(at(0.3, 0.0), QSizeF(w * 0.72, h * 0.72)));
        path = moon.subtracted(bite);
        QPainterPath star;
        const QPointF c = at(0.76, 0.74);
        for (int i = 0; i < 8; ++i) {
            const double angle = i * M_PI / 4 - M_PI / 2;
            // Both axes use the width, so the star keeps its proportions in a box that isn't
            // square. Alternating radii over eight points give four spikes, the first pointing up.
            const double r = (i % 2 == 0 ? 0.16 : 0.045) * w;
            const QPointF p = c + QPointF(std::cos(angle) * r, std::sin(angle) * r);
            if (i == 0)
                star.moveTo(p);
            else
                star.lineTo(p);
        }
        star.closeSubpath();
        // In a square box the star's centre lies within the crescent, so the shapes are united;
        // merely adding it would turn the overlap into a hole under the default odd-even fill.
        path = path.united(star);
    } else if (school == QLatin1String("mind")) {
        QPainterPath eye;
        eye.moveTo(at(0.02, 0.5));
        eye.quadTo(at(0.5, 0.02), at(0.98, 0.5));
        eye.quadTo(at(0.5, 0.98), at(0.02, 0.5));
        eye.closeSubpath();
        QPainterPath inner;
        inner.moveTo(at(0.12, 0.5));
        inner.quadTo(at(0.5, 0.16), at(0.88, 0.5));
        inner.quadTo(at(0.5, 0.84), at(0.12, 0.5));
        inner.closeSubpath();
        path = eye.subtracted(inner);
        // The opening is 0.17 of the height above and below the centre at its middle, so the iris
        // at 0.16 just fits without touching the lids.
        path.addEllipse(box.center(), w * 0.16, h * 0.16);
        QPainterPath pupil;
        pupil.addEllipse(box.center(), w * 0.06, h * 0.06);
        path = path.subtracted(pupil);
    } else {
        path.addEllipse(box.adjusted(w * 0.2, h * 0.2, -w * 0.2, -h * 0.2));
    }
    return path;
}

} // namespace artgen
