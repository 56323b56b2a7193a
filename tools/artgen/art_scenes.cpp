// Backgrounds: the slate cave (landscape and portrait), the violet arena, the neutral arena and
// the ruins after a duel.
#include "art_common.h"

#include "app/kit/pictures.h"

#include <cmath>

namespace artgen {

namespace {

// A jagged ridge of rock across the picture at height baseline, filled down to the bottom (or up
// to the top when hanging).
QPainterPath ridge(Rng &rng, double width, double height, double baseline, double roughness,
                   bool hanging)
{
    // The outline starts and ends 20 px outside the picture, so no vertical edge or closing line
    // shows at the border. Each vertex strays from baseline by at most 1.6 * roughness, 1 from the
    // jitter and 0.6 from the sine. With roughness at 0.03 of a 1080 px height that is 32.4 * 1.6,
    // about 52 px either way.
    QPainterPath path;
    const int steps = 28;
    path.moveTo(-20, hanging ? -20 : height + 20);
    for (int i = 0; i <= steps; ++i) {
        // i runs to steps inclusive, giving 29 vertices from x = -20 to x = width + 20. The first
        // factor is a double, so i / steps is never cut to a whole number.
        const double x = -20 + (width + 40) * i / steps;
        const double y = baseline + rng.range(-roughness, roughness)
                         + std::sin(i * 0.7 + rng.range(0, 1)) * roughness * 0.6;
        path.lineTo(x, y);
    }
    path.lineTo(width + 20, hanging ? -20 : height + 20);
    path.closeSubpath();
    return path;
}

// Spikes hang from the top edge, with sizes taken as fractions of the picture. At 1920 x 1080 they
// are 54 to about 238 px long and 23 to 77 px wide. Each spike carries its own gradient across its
// width, lit left of the middle, so it looks round.
void stalactites(QPainter &p, Rng &rng, double width, double height, int count,
                 const QColor &colour)
{
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const double x = rng.range(0, width);
        const double length = rng.range(height * 0.05, height * 0.22);
        const double half = rng.range(width * 0.006, width * 0.02);
        QPainterPath spike;
        // The root sits 2 px above the picture so that its flat top stays out of sight. The two
        // curves share a control height of 0.6 * length and pull inwards there, which narrows the
        // spike quickly before the point.
        spike.moveTo(x - half, -2);
        spike.quadTo(x - half * 0.4, length * 0.6, x, length);
        spike.quadTo(x + half * 0.4, length * 0.6, x + half, -2);
        spike.closeSubpath();
        QLinearGradient fill(x - half, 0, x + half, 0);
        fill.setColorAt(0, shade(colour, 0.6));
        fill.setColorAt(0.4, shade(colour, 1.25));
        fill.setColorAt(1, shade(colour, 0.5));
        p.setBrush(fill);
        p.drawPath(spike);
    }
}

// The area bounds only where a crystal stands. Shards grow upwards from base, up to 1.2 * size, so
// tips can rise above area.top(). Size follows the height of the area: the cave passes 0.14 *
// 1080, about 151 px, which gives sizes of 9 to 24 px.
void crystals(QPainter &p, Rng &rng, const QRectF &area, int count)
{
    // The bound in rng.below(7) is the number of entries here, so the two have to change together.
    static const char *schools[] = {"fire", "water", "earth", "air", "light", "dark", "mind"};
    for (int i = 0; i < count; ++i) {
        const QColor colour = schoolColour(QString::fromLatin1(schools[rng.below(7)]));
        const QPointF base(rng.range(area.left(), area.right()),
                           rng.range(area.top(), area.bottom()));
        const double size = rng.range(area.height() * 0.06, area.height() * 0.16);
        softGlow(p, base - QPointF(0, size * 0.4), size * 2.2, withAlpha(colour, 0.35));
        for (int shard = 0; shard < 3; ++shard) {
            const double lean = rng.range(-0.5, 0.5);
            const double length = size * rng.range(0.6, 1.2);
            const double half = size * 0.13;
            QPainterPath crystal;
            // lean is a sideways share of the length. A lean of 0.5 on a 20 px shard moves the tip
            // 10 px sideways and 20 px up. The two shoulder points sit half below the tip and
            // closer together than the foot, which gives the cut end.
            const QPointF tip = base + QPointF(lean * length, -length);
            crystal.moveTo(base + QPointF(-half, 0));
            crystal.lineTo(tip + QPointF(-half * 0.6, half));
            crystal.lineTo(tip);
            crystal.lineTo(tip + QPointF(half * 0.6, half));
            crystal.lineTo(base + QPointF(half, 0));
            crystal.closeSubpath();
            QLinearGradient fill(base + QPointF(-half, 0), base + QPointF(half, 0));
            fill.setColorAt(0, shade(colour, 1.4));
            fill.setColorAt(0.5, colour);
            fill.setColorAt(1, shade(colour, 0.45));
            p.setPen(QPen(withAlpha(shade(colour, 1.6), 0.7), 1.2));
            p.setBrush(fill);
            p.drawPath(crystal);
        }
    }
}

// Draws seven thin wedges from one point. Each fades to nothing along its own axis at the given
// length, so the far edge of a wedge does not show as a hard line.
void lightRays(QPainter &p, QPointF source, double spread, double length, const QColor &colour,
               Rng &rng)
{
    p.save();
    // Screen can only lighten what is already painted, so the rays have to come after the
    // background they light. The save and restore around the loop keep this mode from reaching
    // later drawing.
    p.setCompositionMode(QPainter::CompositionMode_Screen);
    for (int i = 0; i < 7; ++i) {
        // Angles are in radians and y grows downwards, so M_PI / 2 points straight down. A spread
        // of 0.5 turns a ray at most about 29 degrees to either side. The value called width is
        // half the opening angle.
        const double angle = M_PI / 2 + rng.range(-spread, spread);
        const double width = rng.range(0.03, 0.08);
        QPainterPath ray;
        ray.moveTo(source);
        ray.lineTo(source
                   + QPointF(std::cos(angle - width) * length, std::sin(angle - width) * length));
        ray.lineTo(source
                   + QPointF(std::cos(angle + width) * length, std::sin(angle + width) * length));
        ray.closeSubpath();
        QLinearGradient fade(source,
                             source + QPointF(std::cos(angle) * length, std::sin(angle) * length));
        fade.setColorAt(0, withAlpha(colour, rng.range(0.12, 0.26)));
        fade.setColorAt(1, withAlpha(colour, 0));
        p.fillPath(ray, fade);
    }
    p.restore();
}

// Puffs are placed by their centres, so they reach beyond the band. A single puff has an alpha of
// only 0.06 to 0.16 in its middle; the haze thickens where several overlap. The pen and brush set
// here stay on the painter after the call.
void fog(QPainter &p, Rng &rng, const QRectF &band, const QColor &colour, int puffs)
{
    for (int i = 0; i < puffs; ++i) {
        const QPointF at(rng.range(band.left(), band.right()),
                         rng.range(band.top(), band.bottom()));
        QRadialGradient puff(at, band.height() * rng.range(0.6, 1.3));
        puff.setColorAt(0, withAlpha(colour, rng.range(0.06, 0.16)));
        puff.setColorAt(1, withAlpha(colour, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(puff);
        p.drawEllipse(at, band.height() * 1.3, band.height() * 0.6);
    }
}

// Paints from back to front: light at the mouth, four rock layers, ceiling, grain, then crystals
// and motes, with the vignette over the whole. The same code serves both orientations. Rng is
// passed on by reference, so one draw more or less in an early step shifts what the later steps
// get.
QImage cave(int w, int h)
{
    QImage image = canvas(w, h, colours::ink);
    QPainter p(&image);
    setup(p);
    Rng rng(2024 + w);
    // A number rather than a bool because it is used as a factor. At 1920 x 1080 the mouth lies at
    // 0.34 * 1080, about 367 px; at 1080 x 1920 it moves up to 0.28 of the height, about 538 px.
    const double portrait = h > w ? 1 : 0;
    // The mouth of the cave: cold light from the far opening.
    QRadialGradient mouth(QPointF(w * 0.5, h * (0.34 - 0.06 * portrait)), std::max(w, h) * 0.55);
    mouth.setColorAt(0, QColor(0xB8, 0xC8, 0xE0));
    mouth.setColorAt(0.18, QColor(0x58, 0x68, 0x88));
    mouth.setColorAt(0.5, QColor(0x22, 0x28, 0x3A));
    mouth.setColorAt(1, QColor(0x0C, 0x0E, 0x16));
    p.fillRect(image.rect(), mouth);
    lightRays(p, QPointF(w * 0.5, h * 0.18), 0.5, h * 0.9, QColor(0xD8, 0xE4, 0xFF), rng);
    // Rock layers from far (lighter, bluish) to near (dark).
    for (int layer = 0; layer < 4; ++layer) {
        // Depth runs 0, 1/3, 2/3, 1 and picks the rock colour. The layer number also widens the
        // walls, from 0.1 to 0.325 of the width in landscape, and lowers the ridge from 0.7 to
        // 0.94 of the height. Farther layers therefore stay visible in the middle and above the
        // nearer ones.
        const double depth = layer / 3.0;
        const QColor rock = mix(QColor(0x4A, 0x55, 0x70), QColor(0x0E, 0x10, 0x18), depth);
        p.setPen(Qt::NoPen);
        QLinearGradient fill(0, h * 0.4, 0, h);
        fill.setColorAt(0, shade(rock, 1.15));
        fill.setColorAt(1, shade(rock, 0.7));
        p.setBrush(fill);
        // Side walls narrow the view towards the mouth; each side its own jagged edge.
        const double wall = w * (0.1 + 0.075 * layer) * (portrait > 0 ? 0.8 : 1.0);
        for (int side = 0; side < 2; ++side) {
            QPainterPath edge;
            edge.moveTo(-10, -10);
            edge.lineTo(wall * 0.7 + rng.range(-20, 20), -10);
            for (int i = 1; i <= 14; ++i) {
                // The sine is squeezed into 0.1 to 1.0, so the edge swings between a tenth of the
                // wall and its full width before the jitter. Side and layer shift the phase, which
                // keeps the edges from lining up.
                const double bulge = std::sin(i * 0.28 + side + layer) * 0.45 + 0.55;
                edge.lineTo(wall * bulge + rng.range(-w * 0.025, w * 0.025), h * i / 14.0);
            }
            edge.lineTo(-10, h + 10);
            edge.closeSubpath();
            // The second side is built like the first and then mirrored by x' = w - x, so x = -10
            // lands at w + 10. It takes fresh random draws, hence the two walls differ.
            p.drawPath(side == 0 ? edge : QTransform(-1, 0, 0, 1, w, 0).map(edge));
        }
        p.drawPath(ridge(rng, w, h, h * (0.7 + 0.08 * layer), h * 0.03, false));
        fog(p, rng, QRectF(0, h * (0.62 + 0.08 * layer), w, h * 0.06), QColor(0x9A, 0xA8, 0xC8), 8);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0A, 0x0B, 0x12));
    p.drawPath(ridge(rng, w, h, h * 0.07, h * 0.03, true));
    stalactites(p, rng, w, h, 26, QColor(0x2A, 0x30, 0x42));
    // Rock grain over everything.
    p.save();
    p.setOpacity(0.28);
    p.setCompositionMode(QPainter::CompositionMode_Overlay);
    // The noise is made at a quarter of the size and stretched over the picture, 480 x 270 for
    // 1920 x 1080, which makes the grain coarser. Crystals and motes are painted after the
    // restore, so the grain and its overlay mode do not touch them.
    p.drawImage(QRectF(0, 0, w, h), noise(QSize(w / 4, h / 4), 606, 24, 4));
    p.restore();
    crystals(p, rng, QRectF(w * 0.04, h * 0.82, w * 0.92, h * 0.14), 9);
    motes(p, rng, QRectF(0, h * 0.2, w, h * 0.7), 60, QColor(0xC8, 0xD8, 0xFF), 2.5);
    vignette(p, image.rect(), 0.75);
    return image;
}

// A stone floor seen at a low angle: an ellipse with rings of flagstones and a rune circle.
void arenaFloor(QPainter &p, QPointF centre, double rx, double ry, const QColor &stone,
                const QColor &rune, Rng &rng)
{
    QRadialGradient floor(centre, rx);
    floor.setColorAt(0, shade(stone, 1.3));
    floor.setColorAt(0.7, stone);
    floor.setColorAt(1, shade(stone, 0.4));
    p.save();
    // From here the floor is drawn as plain circles around the origin, and the scale flattens them
    // together. For the violet arena rx is about 1190 and ry about 281, a factor near 0.24. Pen
    // widths are flattened as well. rx must not be zero, since it divides.
    p.translate(centre);
    p.scale(1, ry / rx);
    p.setPen(Qt::NoPen);
    p.setBrush(floor);
    p.drawEllipse(QPointF(0, 0), rx, rx);
    p.setPen(QPen(QColor(0, 0, 0, 90), 3));
    p.setBrush(Qt::NoBrush);
    for (int ring = 1; ring <= 4; ++ring)
        p.drawEllipse(QPointF(0, 0), rx * ring / 4.5, rx * ring / 4.5);
    for (int i = 0; i < 24; ++i) {
        // The 24 joints lie 15 degrees apart, each off by up to 0.04 radians, about 2 degrees.
        // They start at 0.22 * rx, next to the innermost ring at rx / 4.5, so the centre stays one
        // round slab.
        const double angle = i * M_PI / 12 + rng.range(-0.04, 0.04);
        p.drawLine(QPointF(std::cos(angle) * rx * 0.22, std::sin(angle) * rx * 0.22),
                   QPointF(std::cos(angle) * rx, std::sin(angle) * rx));
    }
    p.setCompositionMode(QPainter::CompositionMode_Screen);
    p.setPen(QPen(withAlpha(rune, 0.8), rx * 0.012));
    p.drawEllipse(QPointF(0, 0), rx * 0.62, rx * 0.62);
    p.setPen(QPen(withAlpha(rune, 0.5), rx * 0.006));
    p.drawEllipse(QPointF(0, 0), rx * 0.56, rx * 0.56);
    // The 16 dots run on a radius of 0.59 * rx, between the two rune circles at 0.56 and 0.62.
    for (int i = 0; i < 16; ++i) {
        const double angle = i * M_PI / 8;
        const QPointF at(std::cos(angle) * rx * 0.59, std::sin(angle) * rx * 0.59);
        p.setBrush(withAlpha(rune, 0.9));
        p.setPen(Qt::NoPen);
        p.drawEllipse(at, rx * 0.012, rx * 0.012);
    }
    p.restore();
}

void pillar(QPainter &p, double x, double top, double bottom, double width, const QColor &stone,
            const QColor &light, bool broken, Rng &rng)
{
    QLinearGradient fill(x - width / 2, 0, x + width / 2, 0);
    fill.setColorAt(0, shade(stone, 0.45));
    fill.setColorAt(0.35, shade(stone, 1.1));
    fill.setColorAt(0.6, stone);
    fill.setColorAt(1, shade(stone, 0.3));
    QPainterPath shaft;
    // The broken form takes seven draws for its jagged top, the whole one takes none. Changing
    // this flag for one pillar therefore changes the random values that follow it. Here top is
    // only a guide height: the inner points lie from 0.4 * width above it to 0.6 * width below it.
    if (broken) {
        shaft.moveTo(x - width / 2, bottom);
        shaft.lineTo(x - width / 2, top + rng.range(0, width));
        for (int i = 1; i < 6; ++i)
            shaft.lineTo(x - width / 2 + width * i / 6, top + rng.range(-width * 0.4, width * 0.6));
        shaft.lineTo(x + width / 2, top + rng.range(0, width * 0.8));
        shaft.lineTo(x + width / 2, bottom);
        shaft.closeSubpath();
    } else {
        shaft.addRect(QRectF(x - width / 2, top, width, bottom - top));
        shaft.addRect(QRectF(x - width * 0.65, top - width * 0.25, width * 1.3, width * 0.3));
    }
    shaft.addRect(QRectF(x - width * 0.65, bottom - width * 0.3, width * 1.3, width * 0.3));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(shaft);
    p.setPen(QPen(QColor(0, 0, 0, 70), std::max(1.0, width * 0.03)));
    for (int i = 1; i < 4; ++i)
        p.drawLine(QPointF(x - width / 2 + width * i / 4, top + width * 0.1),
                   QPointF(x - width / 2 + width * i / 4, bottom - width * 0.3));
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Screen);
    QLinearGradient rim(x - width / 2, 0, x + width / 2, 0);
    // Left of the first stop the gradient keeps that stop's zero alpha, so the light falls on the
    // right fifth of the shaft only.
    rim.setColorAt(0.8, withAlpha(light, 0));
    rim.setColorAt(1, withAlpha(light, 0.35));
    p.fillPath(shaft, rim);
    p.restore();
}

QImage battleArena()
{
    const int w = 1920, h = 1080;
    QImage image = canvas(w, h, colours::ink);
    QPainter p(&image);
    setup(p);
    Rng rng(31);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0x16, 0x0C, 0x2A));
    sky.setColorAt(0.45, QColor(0x3A, 0x1A, 0x5E));
    sky.setColorAt(0.62, QColor(0x24, 0x12, 0x3C));
    sky.setColorAt(1, QColor(0x0A, 0x08, 0x12));
    p.fillRect(image.rect(), sky);
    softGlow(p, QPointF(w * 0.5, h * 0.42), w * 0.5, QColor(0xB8, 0x51, 0xFF, 110));
    // Far tiers of the arena.
    for (int tier = 0; tier < 3; ++tier) {
        const double y = h * (0.36 + tier * 0.05);
        p.setPen(Qt::NoPen);
        p.setBrush(mix(QColor(0x2A, 0x1C, 0x44), QColor(0x12, 0x0C, 0x1E), tier / 2.0));
        QPainterPath band;
        band.moveTo(0, y);
        band.quadTo(w * 0.5, y - h * 0.08, w, y);
        band.lineTo(w, h);
        band.lineTo(0, h);
        band.closeSubpath();
        p.drawPath(band);
        p.setPen(QPen(withAlpha(QColor(0xE6, 0xB2, 0xFF), 0.25), 2));
        for (int arch = 0; arch < 24; ++arch) {
            const double x = w * (arch + 0.5) / 24;
            const double archTop =
                y - h * 0.08 * (1 - std::pow((x - w / 2) / (w / 2), 2)) + h * 0.012;
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
            // Start 0 with span 180 * 16 is the upper half of the ellipse. The arches are w / 30 =
            // 64 px wide at a spacing of 80 px.
            p.drawArc(QRectF(x - w / 60, archTop, w / 30, h * 0.05), 0, 180 * 16);
        }
    }
    arenaFloor(p, QPointF(w * 0.5, h * 0.78), w * 0.62, h * 0.26, QColor(0x3E, 0x34, 0x52),
               QColor(0xC6, 0x77, 0xFF), rng);
    softGlow(p, QPointF(w * 0.5, h * 0.78), w * 0.25, QColor(0xA5, 0x30, 0xFF, 60));
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < 2; ++i) {
            // The right side mirrors the left: 0.06 and 0.18 of the width against 0.94 and 0.82.
            // The inner pair is thinner, starts lower and ends higher, so it reads as standing
            // farther back.
            const double x = side == 0 ? w * (0.06 + i * 0.12) : w * (0.94 - i * 0.12);
            pillar(p, x, h * (0.08 + i * 0.12), h * (0.96 - i * 0.04), w * (0.06 - i * 0.015),
                   QColor(0x4A, 0x3C, 0x62), QColor(0xC6, 0x77, 0xFF), false, rng);
            softGlow(p, QPointF(x, h * (0.3 + i * 0.1)), w * 0.03, QColor(0xFF, 0xB0, 0x60, 200));
        }
    }
    motes(p, rng, QRectF(0, h * 0.1, w, h * 0.8), 70, QColor(0xD8, 0x9A, 0xFF), 3);
    vignette(p, image.rect(), 0.8);
    return image;
}

QImage arenaReference()
{
    const int w = 1920, h = 1080;
    QImage image = canvas(w, h, colours::ink);
    QPainter p(&image);
    setup(p);
    Rng rng(47);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0x1A, 0x1E, 0x2C));
    sky.setColorAt(0.5, QColor(0x3A, 0x36, 0x44));
    sky.setColorAt(1, QColor(0x10, 0x10, 0x18));
    p.fillRect(image.rect(), sky);
    softGlow(p, QPointF(w * 0.5, h * 0.45), w * 0.45, QColor(0xFF, 0xC0, 0x80, 70));
    // A hall of arches fading into haze.
    for (int depth = 0; depth < 3; ++depth) {
        // Scale 1, 0.75 and 0.5 shrinks the pillars towards the line at 0.5 * h: they span 0.1 to
        // 0.92 of the height at the front and 0.3 to 0.71 at the back.
        const double scale = 1.0 - depth * 0.25;
        const QColor stone = mix(QColor(0x24, 0x24, 0x30), QColor(0x52, 0x4E, 0x5C), depth / 2.0);
        const int count = 5 + depth * 2;
        for (int i = 0; i < count; ++i) {
            const double x = w * (i + 0.5) / count;
            // Keeps the view down the middle free. The counts 5, 7 and 9 are odd, so one pillar of
            // each row would stand exactly at the centre; that one is skipped and its neighbours
            // are far enough out to stay, leaving 4, 6 and 8.
            if (std::abs(x - w * 0.5) < w * 0.08 * scale)
                continue;
            pillar(p, x, h * (0.5 - 0.4 * scale), h * (0.5 + 0.42 * scale), w * 0.04 * scale, stone,
                   QColor(0xFF, 0xD0, 0x90), false, rng);
        }
        fog(p, rng, QRectF(0, h * (0.55 + 0.1 * depth), w, h * 0.08), QColor(0xC8, 0xB8, 0xA8), 10);
    }
    arenaFloor(p, QPointF(w * 0.5, h * 0.9), w * 0.7, h * 0.22, QColor(0x3A, 0x36, 0x3E),
               QColor(0xC9, 0xA3, 0x62), rng);
    motes(p, rng, QRectF(0, 0, w, h), 40, QColor(0xFF, 0xD8, 0xA0), 2.5);
    vignette(p, image.rect(), 0.85);
    return image;
}

QImage ruins()
{
    const int w = 1080, h = 1920;
    QImage image = canvas(w, h, colours::ink);
    QPainter p(&image);
    setup(p);
    Rng rng(53);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0x12, 0x10, 0x1C));
    sky.setColorAt(0.45, QColor(0x4A, 0x2A, 0x3A));
    sky.setColorAt(0.6, QColor(0x6A, 0x3A, 0x2E));
    sky.setColorAt(1, QColor(0x0C, 0x0A, 0x10));
    p.fillRect(image.rect(), sky);
    softGlow(p, QPointF(w * 0.5, h * 0.55), w * 0.9, QColor(0xFF, 0x8A, 0x40, 90));
    fog(p, rng, QRectF(0, h * 0.3, w, h * 0.2), QColor(0x90, 0x80, 0x90), 14);
    for (int i = 0; i < 7; ++i) {
        const double x = w * (0.05 + i * 0.15) + rng.range(-30, 30);
        const double top = h * rng.range(0.3, 0.55);
        pillar(p, x, top, h * 0.8, w * rng.range(0.06, 0.1), QColor(0x3A, 0x30, 0x38),
               QColor(0xFF, 0x9A, 0x50), true, rng);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0E, 0x0C, 0x12));
    // The ground comes after the columns so that it hides their feet at 0.8 * h wherever it rises
    // that far. Its edge lies between about 0.79 and 0.85 of the height.
    p.drawPath(ridge(rng, w, h, h * 0.82, h * 0.02, false));
    motes(p, rng, QRectF(0, h * 0.2, w, h * 0.7), 90, QColor(0xFF, 0x9A, 0x40), 3);
    vignette(p, image.rect(), 0.8);
    return image;
}

} // namespace

// Pairs each output picture with the function that paints it. The cave needs a size, so its two
// entries wrap the call in a lambda; the others take no argument and are listed directly.
std::vector<Job> sceneJobs()
{
    return {
        {ui::pictures::homeCaveWide, [] { return cave(1920, 1080); }},
        {ui::pictures::homeCaveTall, [] { return cave(1080, 1920); }},
        {ui::pictures::battleArena, battleArena},
        {ui::pictures::arenaReference, arenaReference},
        {ui::pictures::resultRuins, ruins},
    };
}

} // namespace artgen
