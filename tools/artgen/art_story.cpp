// The campaign's story pictures: one establishing picture per chapter and the scene pictures that
// the reader shows from a scene's trigger line on. Each shows what its line says, in the game's
// painted style: deep dusk palettes, warm lantern light, silhouettes and the valley of Ostle.
// Painted at 1.55:1 with the subject in the middle, so the reader's cover crops keep it.
#include "art_common.h"

#include "app/kit/pictures.h"

#include <cmath>

namespace artgen {

namespace {

constexpr int W = 1240;
constexpr int H = 800;

// Declared ahead of the helpers because lantern() uses it as its default light. Windows, ripples
// and the rims of figures take the same colour, which ties the warm light of a picture together.
const QColor lampLight = QColor::fromRgb(0xFF, 0xC2, 0x6A);
const QColor skinTone = QColor::fromRgb(0xC8, 0x98, 0x70);

// Fills the whole canvas, so it has to be the first thing painted in a picture; a later call would
// cover what is there. The middle colour sits at 55 percent, y = 440, not in the exact centre.
void sky(QPainter &p, const QColor &top, const QColor &middle, const QColor &bottom)
{
    QLinearGradient fill(0, 0, 0, H);
    fill.setColorAt(0, top);
    fill.setColorAt(0.55, middle);
    fill.setColorAt(1, bottom);
    p.fillRect(QRectF(0, 0, W, H), fill);
}

// A line of hills or peaks from left to right at baseline, filled down to the bottom.
QPainterPath skyline(Rng &rng, double baseline, double amplitude, int steps, bool jagged)
{
    // The outline begins and ends 10 px outside the canvas, so its sides do not show. It closes
    // along the bottom, which means that the shape covers everything below the skyline and not
    // just a strip of hills.
    QPainterPath path;
    path.moveTo(-10, H + 10);
    for (int i = 0; i <= steps; ++i) {
        const double x = -10 + (W + 20.0) * i / steps;
        const double wave = jagged ? rng.range(-1, 1) : std::sin(i * 0.9 + rng.range(0, 0.8));
        // The baseline is the lowest the edge can go, and the hills rise above it by up to the
        // amplitude. With a baseline of 400 and an amplitude of 48, a wave of -1 gives y = 400 and
        // a wave of 1 gives y = 352. Both kinds of skyline use one random draw per vertex.
        path.lineTo(x, baseline - amplitude * (0.5 + 0.5 * wave));
    }
    path.lineTo(W + 10, H + 10);
    path.closeSubpath();
    return path;
}

// The colour is painted from the skyline down to the bottom edge. Call it from the farthest range
// to the nearest, and before water, ground and figures, because it hides what lies below its edge.
void land(QPainter &p, Rng &rng, double baseline, double amplitude, int steps, bool jagged,
          const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(skyline(rng, baseline, amplitude, steps, jagged));
}

// Water in a band: a gradient with light ripples.
void water(QPainter &p, Rng &rng, const QRectF &band, const QColor &deep, const QColor &light)
{
    // The light colour is at the top, where the water is farthest away, and the deep one at the
    // near edge.
    QLinearGradient fill(0, band.top(), 0, band.bottom());
    fill.setColorAt(0, light);
    fill.setColorAt(1, deep);
    p.fillRect(band, fill);
    p.save();
    // Ripples start inside the band but can be long enough to leave it on the right, so they are
    // clipped. The restore at the end removes the clip and brings back the caller's pen, so a pen
    // set before water() still holds after it.
    p.setClipRect(band);
    for (int i = 0; i < 60; ++i) {
        const double y = rng.range(band.top(), band.bottom());
        const double x = rng.range(band.left(), band.right());
        // Ripples grow towards the viewer. The factor runs from 0.4 at the top of the band to 1.4
        // at the bottom, so lengths go from about 5 px far away to 84 px up close. The band needs
        // a height above zero, as it divides here.
        const double length = rng.range(12, 60) * (0.4 + (y - band.top()) / band.height());
        p.setPen(QPen(withAlpha(shade(light, 1.3), rng.range(0.15, 0.45)), 1.6));
        p.drawLine(QPointF(x, y), QPointF(x + length, y));
    }
    p.restore();
}

enum class Pose { Standing, Sitting, Lying };

// A cloaked figure: feet at `feet`, `height` tall when standing.
void person(QPainter &p, QPointF feet, double height, const QColor &cloak,
            Pose pose = Pose::Standing, const QColor &rim = QColor())
{
    // The state is saved and restored, so callers keep their pen, brush and transform across the
    // call. Several pictures rely on this and go on filling shapes with a pen they cleared before
    // the figure.
    p.save();
    // The feet become the origin and the figure is built upwards in negative y. Callers therefore
    // place a figure by the spot it stands or sits on, such as a dam crest, a barrel or a step.
    p.translate(feet);
    if (pose == Pose::Lying) {
        p.rotate(-90);
        p.translate(0, -height * 0.12);
    }
    // Sitting lowers the body to 72 percent, while the head is sized from the full height and so
    // stays the same. For a height of 200 the head has a half-height of 22 in both poses; its top
    // is at -200 standing and at -144 sitting.
    const double h = pose == Pose::Sitting ? height * 0.72 : height;
    const double head = height * 0.11;
    QPainterPath body;
    body.moveTo(-height * 0.17, 0);
    body.cubicTo(-height * 0.15, -h * 0.5, -height * 0.13, -h * 0.72, -height * 0.08,
                 -h + head * 1.9);
    // The shoulders lie 1.9 head radii below the top and the head reaches down 2 radii. The small
    // overlap keeps a gap from opening between head and cloak at any size.
    body.lineTo(height * 0.08, -h + head * 1.9);
    body.cubicTo(height * 0.13, -h * 0.72, height * 0.15, -h * 0.5, height * 0.17, 0);
    body.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(cloak);
    p.drawPath(body);
    // The face is skin mixed with the cloak's colour, so it stays subdued and belongs to the
    // silhouette.
    p.setBrush(mix(cloak, skinTone, 0.45));
    p.drawEllipse(QPointF(0, -h + head), head * 0.85, head);
    // A default QColor is invalid, which is how a caller asks for no rim light. The rim follows
    // the body only, not the head, and its pen never drops below 1 px, so distant figures keep it;
    // at a height of 300 it is 3.6 px wide.
    if (rim.isValid()) {
        p.setPen(QPen(withAlpha(rim, 0.7), std::max(1.0, height * 0.012)));
        p.setBrush(Qt::NoBrush);
        p.drawPath(body);
    }
    p.restore();
}

// The point is the middle of the lantern box, not its hook or foot. A size of 20 gives a box of 16
// x 22 px. The pen and brush set here stay on the painter, so a caller has to set its own before
// drawing the next shape.
void lantern(QPainter &p, QPointF at, double size, const QColor &light = lampLight)
{
    // The glow reaches four times the size and is painted first, so the box stays crisp on top of
    // it.
    softGlow(p, at, size * 4, withAlpha(light, 0.55));
    p.setPen(QPen(QColor(0x2A, 0x20, 0x18), size * 0.12));
    p.setBrush(shade(light, 1.15));
    p.drawRoundedRect(QRectF(at.x() - size * 0.4, at.y() - size * 0.55, size * 0.8, size * 1.1),
                      size * 0.2, size * 0.2);
}

// A bird in flight drawn as one closed outline. The wings span twice the size, with the tips a
// little above the body's centre. The path runs from the left tip over the back to the right tip,
// then returns along the belly, whose lowest point is 0.35 * size down.
void crow(QPainter &p, QPointF at, double size)
{
    QPainterPath bird;
    bird.moveTo(at + QPointF(-size, -size * 0.2));
    bird.quadTo(at + QPointF(-size * 0.4, -size * 0.5), at);
    bird.quadTo(at + QPointF(size * 0.4, -size * 0.5), at + QPointF(size, -size * 0.2));
    bird.quadTo(at + QPointF(size * 0.3, -size * 0.05), at + QPointF(0, size * 0.35));
    bird.quadTo(at + QPointF(-size * 0.3, -size * 0.05), at + QPointF(-size, -size * 0.2));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x10, 0x0E, 0x14));
    p.drawPath(bird);
}

// A perched crow, seen from the side.
void perchedCrow(QPainter &p, QPointF feet, double size)
{
    // The point is the perch. The body's lower edge is 0.15 * size above it and the beak points
    // right, out to 0.9 * size. There is no mirrored form, so crows drawn here face to the right.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x12, 0x10, 0x16));
    p.drawEllipse(feet + QPointF(0, -size * 0.5), size * 0.5, size * 0.35);
    p.drawEllipse(feet + QPointF(size * 0.45, -size * 0.85), size * 0.22, size * 0.2);
    // Neither the tail nor the beak path is closed explicitly. Qt closes an open subpath when it
    // fills it, and since no pen is set the missing side does not show.
    QPainterPath tail;
    tail.moveTo(feet + QPointF(-size * 0.35, -size * 0.5));
    tail.lineTo(feet + QPointF(-size * 0.9, -size * 0.25));
    tail.lineTo(feet + QPointF(-size * 0.3, -size * 0.3));
    p.drawPath(tail);
    p.setBrush(QColor(0x5A, 0x4A, 0x30));
    QPainterPath beak;
    beak.moveTo(feet + QPointF(size * 0.62, -size * 0.9));
    beak.lineTo(feet + QPointF(size * 0.9, -size * 0.82));
    beak.lineTo(feet + QPointF(size * 0.62, -size * 0.78));
    p.drawPath(beak);
}

// Rows of handwriting across a page.
void writing(QPainter &p, Rng &rng, const QRectF &page, const QColor &ink, double pitch)
{
    // The pen scales with the line spacing but stays at least 1 px wide, so the writing on small
    // sheets does not fade away.
    p.setPen(QPen(ink, std::max(1.0, pitch * 0.12), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Rows start one pitch below the top and stop half a pitch above the bottom. The pitch must be
    // above zero, or neither this loop nor the one along the row would move on. A page 192 px high
    // with a pitch of 14.5, as in the 322 px wide books, gets 12 rows.
    for (double y = page.top() + pitch; y < page.bottom() - pitch * 0.5; y += pitch) {
        double x = page.left() + rng.range(0, pitch);
        while (x < page.right() - pitch) {
            // A word is 0.8 to 3 pitches long, followed by a gap of half a pitch. Random lengths
            // and the random start of each row keep the words from lining up in columns.
            const double word = rng.range(pitch * 0.8, pitch * 3);
            QPainterPath stroke;
            stroke.moveTo(x, y);
            // The stroke only rises from its line, by up to 0.35 of the pitch, and takes a new
            // point each 0.3 of a pitch. A short word of 0.8 pitches gets three points, which is
            // enough for a scribble that looks like handwriting but has no letters.
            for (double t = 0; t < word; t += pitch * 0.3)
                stroke.lineTo(x + t, y - rng.range(0, pitch * 0.35));
            p.drawPath(stroke);
            x += word + pitch * 0.5;
        }
    }
}

// An open book (a ledger) with its centre at `centre`.
void book(QPainter &p, Rng &rng, QPointF centre, double width, const QColor &cover)
{
    // Height follows from width, so a book is sized by one number. The cover is a little larger
    // than the pages and reaches farther below them than above, which leaves a visible rim.
    const double h = width * 0.62;
    p.setPen(Qt::NoPen);
    p.setBrush(shade(cover, 0.7));
    p.drawRoundedRect(
        QRectF(centre.x() - width * 0.53, centre.y() - h * 0.52, width * 1.06, h * 1.08),
        width * 0.02, width * 0.02);
    for (int side = 0; side < 2; ++side) {
        // The left page ends 0.01 * width before the centre and the right page starts 0.01 * width
        // after it. The cover shows through this gap as the spine.
        const QRectF page(side == 0 ? centre.x() - width * 0.5 : centre.x() + width * 0.01,
                          centre.y() - h * 0.48, width * 0.49, h * 0.96);
        QLinearGradient paper(page.topLeft(), page.topRight());
        // The stops swap with the side, so the light end is at the outer edge of both pages and
        // the dark end at the spine. That makes the pages seem to curve into the fold.
        paper.setColorAt(side == 0 ? 0 : 1, QColor(0xE8, 0xDA, 0xB8));
        paper.setColorAt(side == 0 ? 1 : 0, QColor(0xB8, 0xA4, 0x80));
        p.setBrush(paper);
        p.setPen(Qt::NoPen);
        p.drawRect(page);
        writing(p, rng, page.adjusted(width * 0.04, 0, -width * 0.03, 0),
                QColor(0x3A, 0x2A, 0x22, 200), width * 0.045);
    }
}

// The rim is a stroke centred on the radius, so the wheel reaches 1.07 * radius in all. Four
// diameters would do for eight spokes, but they are drawn as eight lines from the centre, 45
// degrees apart, and the hub then covers the place where they meet.
void wheel(QPainter &p, QPointF centre, double radius, const QColor &wood)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(wood, radius * 0.14));
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(shade(wood, 0.8), radius * 0.07));
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        p.drawLine(centre, centre + QPointF(std::cos(a) * radius, std::sin(a) * radius));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(shade(wood, 0.6));
    p.drawEllipse(centre, radius * 0.16, radius * 0.16);
}

// A cart seen from the side, its bed `width` wide with its underside at `base`.
void cart(QPainter &p, QPointF base, double width, bool wheels, const QColor &wood)
{
    // The bed lies above base and the wheels hang below it, so base is not the ground. With wheels
    // the lowest point is about 0.28 * width under base, plus half the rim; without them the
    // blocks end at 0.2 * width. A cart 200 px wide needs its base 56 px or a little more above
    // the ground.
    p.setPen(Qt::NoPen);
    p.setBrush(wood);
    p.drawRect(QRectF(base.x() - width / 2, base.y() - width * 0.22, width, width * 0.22));
    p.setBrush(shade(wood, 0.7));
    // Three strips, 4 px wide, at the quarter points divide the side into four planks.
    for (int i = 1; i < 4; ++i)
        p.drawRect(QRectF(base.x() - width / 2 + width * i / 4 - 2, base.y() - width * 0.22, 4,
                          width * 0.22));
    // The shaft leaves the bed at its right end and slopes down, so a cart is drawn facing right.
    p.setPen(QPen(shade(wood, 0.6), width * 0.03));
    p.drawLine(base + QPointF(width / 2, -width * 0.05),
               base + QPointF(width * 0.85, width * 0.12));
    // The wheels come after the bed and overlap it: their centres are only 0.08 * width below the
    // underside while their radius is 0.2 * width. Without wheels the bed rests on two blocks
    // instead.
    if (wheels) {
        wheel(p, base + QPointF(-width * 0.28, width * 0.08), width * 0.2, shade(wood, 1.1));
        wheel(p, base + QPointF(width * 0.28, width * 0.08), width * 0.2, shade(wood, 1.1));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(shade(wood, 0.5));
        p.drawRect(QRectF(base.x() - width * 0.4, base.y(), width * 0.12, width * 0.2));
        p.drawRect(QRectF(base.x() + width * 0.28, base.y(), width * 0.12, width * 0.2));
    }
}

// The box covers only the walls. The roof rises another 0.6 of the box height above it and juts
// out by a tenth of the width on both sides, so leave that room. The houses of chapter02, with a
// box from y = 240 to 464, peak at about y = 106.
void house(QPainter &p, const QRectF &box, const QColor &wall, bool lit)
{
    p.setPen(Qt::NoPen);
    p.setBrush(wall);
    p.drawRect(box);
    QPainterPath roof;
    roof.moveTo(box.left() - box.width() * 0.1, box.top());
    roof.lineTo(box.center().x(), box.top() - box.height() * 0.6);
    roof.lineTo(box.right() + box.width() * 0.1, box.top());
    roof.closeSubpath();
    p.setBrush(shade(wall, 0.6));
    p.drawPath(roof);
    if (lit) {
        const QRectF window(box.center().x() - box.width() * 0.12, box.top() + box.height() * 0.3,
                            box.width() * 0.24, box.height() * 0.28);
        softGlow(p, window.center(), box.width() * 0.6, withAlpha(lampLight, 0.35));
        p.setBrush(lampLight);
        p.drawRect(window);
    }
}

// A room: back wall with wooden beams and a floor.
void room(QPainter &p, const QColor &wall, const QColor &floor, double floorY)
{
    // Wall and floor together cover the whole canvas, so a room takes the place of sky() and has
    // to be painted first. floorY is in pixels, not a fraction, and must lie between 0 and H.
    QLinearGradient back(0, 0, 0, floorY);
    back.setColorAt(0, shade(wall, 0.5));
    back.setColorAt(1, wall);
    p.fillRect(QRectF(0, 0, W, floorY), back);
    QLinearGradient ground(0, floorY, 0, H);
    ground.setColorAt(0, floor);
    ground.setColorAt(1, shade(floor, 0.45));
    p.fillRect(QRectF(0, floorY, W, H - floorY), ground);
    p.setPen(Qt::NoPen);
    p.setBrush(shade(wall, 0.35));
    // Five posts run from the ceiling to the floor line at 0.08, 0.30, 0.52, 0.74 and 0.96 of the
    // width. The crossbeam drawn after them ties them together near the top.
    for (int i = 0; i < 5; ++i)
        p.drawRect(QRectF(W * (0.08 + i * 0.22), 0, W * 0.025, floorY));
    p.drawRect(QRectF(0, H * 0.06, W, H * 0.03));
}

// The rectangle is the tabletop alone. The legs reach four times its height below it, so a top of
// 32 px stands on legs of 128 px, and a thicker top also makes a taller table. The legs go first
// and the top is painted last.
void table(QPainter &p, const QRectF &top, const QColor &wood)
{
    p.setPen(Qt::NoPen);
    p.setBrush(shade(wood, 0.55));
    p.drawRect(QRectF(top.left() + top.width() * 0.05, top.bottom(), top.width() * 0.05,
                      top.height() * 4));
    p.drawRect(QRectF(top.right() - top.width() * 0.1, top.bottom(), top.width() * 0.05,
                      top.height() * 4));
    QLinearGradient fill(0, top.top(), 0, top.bottom());
    fill.setColorAt(0, shade(wood, 1.15));
    fill.setColorAt(1, shade(wood, 0.7));
    p.setBrush(fill);
    p.drawRect(top);
}

// An empty mark leaves the stone blank, which is the default. Corner radius, mark size and mark
// pen follow the width of the box, not its height. The outline pen stays set after the call, so
// callers that go on to fill shapes clear it.
void stoneBlock(QPainter &p, const QRectF &box, const QColor &stone,
                const QString &mark = QString())
{
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, shade(stone, 1.25));
    fill.setColorAt(1, shade(stone, 0.55));
    p.setPen(QPen(shade(stone, 0.4), 2));
    p.setBrush(fill);
    p.drawRoundedRect(box, box.width() * 0.18, box.width() * 0.18);
    if (!mark.isEmpty()) {
        p.setPen(QPen(shade(stone, 0.35), box.width() * 0.06, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = box.center();
        const double r = box.width() * 0.2;
        // The ring is drawn with the stone's gradient still as the brush. The gradient is tied to
        // the corners of the box, so the inside of the ring matches the stone around it and only
        // the outline shows.
        if (mark == QLatin1String("ring"))
            p.drawEllipse(c, r, r);
        else {
            p.drawLine(c - QPointF(r, 0), c + QPointF(r, 0));
            p.drawLine(c - QPointF(0, r), c + QPointF(0, r));
        }
    }
}

// The base is the foot of the stand. The bowl's rim is 0.6 * size above it and the tip of the
// flame 1.5 * size, so a brazier of size 26 is 39 px tall. The glow spreads over four times the
// size and is painted first, behind the iron.
void brazier(QPainter &p, QPointF base, double size)
{
    softGlow(p, base - QPointF(0, size * 0.6), size * 4, QColor(0xFF, 0x8A, 0x3A, 130));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2A, 0x22, 0x20));
    p.drawRect(QRectF(base.x() - size * 0.08, base.y() - size * 0.5, size * 0.16, size * 0.5));
    // The curve's lowest point is 0.35 * size above the base while the stand reaches 0.5 * size,
    // so stand and bowl overlap and show no gap.
    QPainterPath bowl;
    bowl.moveTo(base + QPointF(-size * 0.5, -size * 0.6));
    bowl.quadTo(base + QPointF(0, -size * 0.1), base + QPointF(size * 0.5, -size * 0.6));
    bowl.closeSubpath();
    p.drawPath(bowl);
    p.setBrush(QColor(0xFF, 0xB0, 0x40));
    // The flame starts on the line of the bowl's rim but is a little narrower, so the rim stays
    // visible on both sides of it.
    QPainterPath flame;
    flame.moveTo(base + QPointF(-size * 0.4, -size * 0.6));
    flame.quadTo(base + QPointF(-size * 0.2, -size * 1.3), base + QPointF(0, -size * 1.5));
    flame.quadTo(base + QPointF(size * 0.2, -size * 1.2), base + QPointF(size * 0.4, -size * 0.6));
    flame.closeSubpath();
    p.drawPath(flame);
}

// The closing step of each chapter and scene picture. Motes lie over the scene and the vignette
// over both, so anything painted after this call would miss the darkening at the edges. A lower
// strength suits the daylight pictures, which go down to 0.5.
void finish(QPainter &p, Rng &rng, const QColor &motesColour, int motesCount,
            double strength = 0.75)
{
    // Pictures that want no motes pass a count of 0; chapter06, chapter15, chapter22 and
    // sceneCancellation do so and get only the vignette.
    if (motesCount > 0)
        motes(p, rng, QRectF(0, 0, W, H), motesCount, motesColour, 2.2);
    vignette(p, QRectF(0, 0, W, H), strength);
}

// A dam wall across the picture, its crest at crestY, with gates.
void damWall(QPainter &p, double crestY, double bottomY, const QColor &stone)
{
    // The wall widens downwards, from 0.05 to 0.95 of the width at the crest to just past both
    // picture edges at the foot, so it looks like a sloping face. Gates are added by the callers.
    QPainterPath wall;
    wall.moveTo(W * 0.05, crestY);
    wall.lineTo(W * 0.95, crestY);
    wall.lineTo(W * 1.02, bottomY);
    wall.lineTo(-W * 0.02, bottomY);
    wall.closeSubpath();
    QLinearGradient fill(0, crestY, 0, bottomY);
    fill.setColorAt(0, shade(stone, 1.2));
    fill.setColorAt(1, shade(stone, 0.5));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(wall);
    p.setPen(QPen(shade(stone, 0.45), 2));
    // Courses start 18 px under the crest and repeat each 22 px. In chapter06 the wall runs from y
    // = 336 to 448, which gives lines at 354, 376, 398, 420 and 442.
    for (double y = crestY + 18; y < bottomY; y += 22)
        p.drawLine(QPointF(0, y), QPointF(W, y));
}

// The valley seen from above: meadows, a river, a small archive by the water.
void valleyBelow(QPainter &p, Rng &rng, double top, const QColor &meadow)
{
    // Paints fields and river from top to the bottom edge. It covers the full width, so a dam
    // above it has to end at this height or be painted later. The building in the valley is added
    // by chapter06 itself.
    QLinearGradient fields(0, top, 0, H);
    fields.setColorAt(0, shade(meadow, 0.6));
    fields.setColorAt(1, shade(meadow, 0.35));
    p.fillRect(QRectF(0, top, W, H - top), fields);
    p.setPen(QPen(withAlpha(shade(meadow, 1.2), 0.4), 1.5));
    for (int i = 0; i < 16; ++i) {
        // Field lines get a random height in the lower nine tenths of the valley. Their left ends
        // fall in the first 60 percent of the width and their right ends in the last 60, and the
        // slight tilt of up to 10 px makes them look like hedges and not like a grid.
        const double y = top + (H - top) * rng.range(0.1, 1);
        p.drawLine(QPointF(rng.range(0, W * 0.6), y),
                   QPointF(rng.range(W * 0.4, W), y + rng.range(-10, 10)));
    }
    QPainterPath river;
    river.moveTo(W * 0.52, top);
    river.cubicTo(W * 0.4, top + (H - top) * 0.4, W * 0.7, top + (H - top) * 0.6, W * 0.55, H);
    p.setPen(QPen(QColor(0x6A, 0x9C, 0xB8), W * 0.025, Qt::SolidLine, Qt::RoundCap));
    // The river is an open curve drawn as a thick stroke. With a brush still set Qt would also
    // fill the area between the curve and the line joining its ends.
    p.setBrush(Qt::NoBrush);
    p.drawPath(river);
}

// --------------------------------------------------------------------------------------------
// Chapter pictures

QImage chapter01() // the archive landing at night: black high river, a ferry with its lantern
{
    // Seeds in the chapter pictures are 100 plus the chapter number, so each one has its own
    // sequence. The sequence runs through the helpers as well; an extra draw in one of them moves
    // the details painted after it.
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(101);
    sky(p, QColor(0x08, 0x0A, 0x16), QColor(0x18, 0x1E, 0x34), QColor(0x0C, 0x10, 0x1C));
    // The archive and its bell tower.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x1E, 0x2A));
    p.drawRect(QRectF(W * 0.08, H * 0.25, W * 0.42, H * 0.35));
    p.drawRect(QRectF(W * 0.3, H * 0.08, W * 0.08, H * 0.2));
    // The spire is a triangle a little wider than the tower under it, and its tip touches the top
    // edge of the canvas. The bell and its glow come later and so lie over the tower.
    QPainterPath spire;
    spire.moveTo(W * 0.29, H * 0.08);
    spire.lineTo(W * 0.34, H * 0.0);
    spire.lineTo(W * 0.39, H * 0.08);
    p.drawPath(spire);
    softGlow(p, QPointF(W * 0.34, H * 0.14), W * 0.05, withAlpha(colours::gold, 0.5));
    p.setBrush(colours::gold);
    p.drawEllipse(QPointF(W * 0.34, H * 0.15), W * 0.012, W * 0.014);
    for (int i = 0; i < 5; ++i)
        p.fillRect(QRectF(W * (0.11 + i * 0.08), H * 0.36, W * 0.025, H * 0.08),
                   withAlpha(lampLight, 0.55));
    // Steps down to the water.
    for (int i = 0; i < 6; ++i)
        p.fillRect(QRectF(W * (0.12 + i * 0.03), H * (0.6 + i * 0.025), W * 0.3, H * 0.025),
                   shade(QColor(0x40, 0x3C, 0x48), 1 - i * 0.1));
    // The water starts at 0.66 of the height, while the steps go down to 0.75. Painting it after
    // the steps hides the lower ones, so that the stair seems to run on under the high river.
    water(p, rng, QRectF(0, H * 0.66, W, H * 0.34), QColor(0x04, 0x06, 0x0C),
          QColor(0x1A, 0x22, 0x36));
    // The ferry.
    QPainterPath hull;
    hull.moveTo(W * 0.5, H * 0.74);
    hull.lineTo(W * 0.86, H * 0.74);
    hull.quadTo(W * 0.84, H * 0.82, W * 0.78, H * 0.83);
    hull.lineTo(W * 0.55, H * 0.83);
    hull.quadTo(W * 0.51, H * 0.8, W * 0.5, H * 0.74);
    // water() has put the caller's pen back, so the ripple pen does not outline the hull.
    p.setBrush(QColor(0x3A, 0x2A, 0x1E));
    p.drawPath(hull);
    p.setPen(QPen(QColor(0x2A, 0x20, 0x18), 5));
    p.drawLine(QPointF(W * 0.8, H * 0.74), QPointF(W * 0.8, H * 0.5));
    p.drawLine(QPointF(W * 0.8, H * 0.52), QPointF(W * 0.86, H * 0.54));
    lantern(p, QPointF(W * 0.865, H * 0.58), W * 0.018);
    person(p, QPointF(W * 0.64, H * 0.75), H * 0.2, QColor(0x2A, 0x3A, 0x48), Pose::Standing,
           lampLight);
    // A translucent streak in the lamp's colour, straight below the lantern at the same 0.86 of
    // the width, serves as its reflection. It has to come after the water to be seen.
    p.setPen(QPen(withAlpha(lampLight, 0.35), 3));
    p.drawLine(QPointF(W * 0.86, H * 0.86), QPointF(W * 0.86, H * 0.98));
    finish(p, rng, QColor(0x9A, 0xB8, 0xD8), 40);
    return image;
}

// Built from back to front: houses, cobbles, well, ashes, crowd, then falling ash over them. The
// houses end at 0.3 + 0.28 = 0.58 of the height, exactly where the cobbles begin, so moving one of
// the two means moving the other.
QImage chapter02() // the square at morning: ash like grey snow, an empty chain on the well post
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(102);
    sky(p, QColor(0x4A, 0x4A, 0x52), QColor(0x8A, 0x7A, 0x70), QColor(0x3A, 0x34, 0x34));
    for (int i = 0; i < 6; ++i)
        house(p, QRectF(W * (0.02 + i * 0.17), H * 0.3, W * 0.14, H * 0.28),
              QColor(0x4A, 0x42, 0x44), false);
    QLinearGradient cobbles(0, H * 0.58, 0, H);
    cobbles.setColorAt(0, QColor(0x5A, 0x54, 0x52));
    cobbles.setColorAt(1, QColor(0x26, 0x22, 0x22));
    p.fillRect(QRectF(0, H * 0.58, W, H * 0.42), cobbles);
    p.setPen(QPen(QColor(0, 0, 0, 50), 2));
    for (double y = H * 0.62; y < H; y += 24)
        p.drawLine(QPointF(0, y), QPointF(W, y));
    // The well and its post, the chain hanging empty.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x6A, 0x62, 0x5E));
    p.drawRoundedRect(QRectF(W * 0.42, H * 0.62, W * 0.16, H * 0.12), 10, 10);
    p.setBrush(QColor(0x3A, 0x2C, 0x22));
    p.drawRect(QRectF(W * 0.495, H * 0.22, W * 0.018, H * 0.42));
    p.setPen(QPen(QColor(0x9A, 0x94, 0x90), 3));
    for (int i = 0; i < 10; ++i)
        p.drawEllipse(QPointF(W * 0.52, H * (0.27 + i * 0.025)), 4, 7);
    // The burnt remains at its foot.
    softGlow(p, QPointF(W * 0.5, H * 0.77), W * 0.08, QColor(0xFF, 0x60, 0x20, 90));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x18, 0x14, 0x14));
    p.drawEllipse(QPointF(W * 0.5, H * 0.78), W * 0.07, H * 0.025);
    // The crowd.
    for (int i = 0; i < 9; ++i) {
        const double x = W * (0.08 + i * 0.105) + rng.range(-15, 15);
        // Leaves a gap in the crowd so that the well and the ashes stay in view. The fifth place
        // is at the centre and is dropped each time. The fourth, at 0.395 of the width, is 130 px
        // away against a limit of 124, so a jitter of more than about 6 px to the right drops it
        // too.
        if (std::abs(x - W * 0.5) < W * 0.1)
            continue;
        person(p, QPointF(x, H * rng.range(0.9, 0.98)), H * rng.range(0.26, 0.32),
               QColor(0x22, 0x1E, 0x22));
    }
    // Ash falling.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 160; ++i) {
        // below(140) + 80 gives an alpha from 80 to 219, so flakes differ in density and stay
        // within the 255 that QColor accepts. They are painted after the crowd and therefore fall
        // in front of it.
        p.setBrush(QColor(0xC8, 0xC4, 0xC0, rng.below(140) + 80));
        const QPointF at(rng.range(0, W), rng.range(0, H));
        p.drawEllipse(at, rng.range(1.5, 4.5), rng.range(1, 3));
    }
    finish(p, rng, QColor(0xFF, 0x90, 0x50), 20, 0.7);
    return image;
}

QImage chapter03() // the drowned archive: shelves standing knee-deep, an oilcloth bundle on top
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(103);
    room(p, QColor(0x1C, 0x24, 0x2A), QColor(0x10, 0x18, 0x1E), H * 0.7);
    for (int i = 0; i < 5; ++i) {
        const double x = W * (0.06 + i * 0.19);
        // The middle case has scale 1 and the outer ones 0.84, so the row sinks towards both
        // sides. The top edge depends on the scale while the foot stays at 0.72 of the height plus
        // 20 px. The middle case therefore starts at 0.12, just where the bundle lies.
        const double scale = 1.0 - std::abs(i - 2) * 0.08;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2E, 0x26, 0x1E));
        p.drawRect(QRectF(x, H * (0.72 - 0.6 * scale), W * 0.15, H * 0.6 * scale + 20));
        for (int shelf = 0; shelf < 5; ++shelf) {
            // Shelves are spaced 0.12 and books are 0.09 of the height, both times the scale. In
            // the middle case that is 96 against 72 px, so the random drop of up to 10 px never
            // pushes a book into the next shelf.
            const double y = H * (0.72 - 0.6 * scale) + shelf * H * 0.12 * scale + 10;
            for (int b = 0; b < 8; ++b) {
                p.setBrush(mix(QColor(0x5A, 0x3A, 0x2A), QColor(0x3A, 0x4A, 0x3A), rng.unit()));
                p.drawRect(QRectF(x + 6 + b * W * 0.017, y + rng.range(0, 10), W * 0.013,
                                  H * 0.09 * scale));
            }
        }
    }
    // The bundle on the highest shelf, lit by the lamp.
    softGlow(p, QPointF(W * 0.5, H * 0.16), W * 0.12, withAlpha(lampLight, 0.5));
    p.setBrush(QColor(0x8A, 0x7A, 0x4A));
    p.drawRoundedRect(QRectF(W * 0.44, H * 0.1, W * 0.12, H * 0.07), 8, 8);
    p.setPen(QPen(QColor(0x4A, 0x3A, 0x20), 3));
    p.drawLine(QPointF(W * 0.5, H * 0.1), QPointF(W * 0.5, H * 0.17));
    // Water up to the knees.
    p.setPen(Qt::NoPen);
    // The flood is translucent, with an alpha of 200 at the surface and 240 at the bottom. It
    // comes after the shelves so that their feet still shimmer through, and fade with depth.
    QLinearGradient flood(0, H * 0.62, 0, H);
    flood.setColorAt(0, QColor(0x2A, 0x4A, 0x5A, 200));
    flood.setColorAt(1, QColor(0x06, 0x10, 0x16, 240));
    p.fillRect(QRectF(0, H * 0.62, W, H * 0.38), flood);
    for (int i = 0; i < 40; ++i) {
        p.setPen(QPen(withAlpha(lampLight, rng.range(0.1, 0.35)), 1.5));
        const double y = rng.range(H * 0.63, H * 0.98);
        const double x = rng.range(0, W);
        p.drawLine(QPointF(x, y), QPointF(x + rng.range(20, 70), y));
    }
    // Enmalar with her lamp.
    person(p, QPointF(W * 0.3, H * 0.8), H * 0.34, QColor(0x24, 0x3A, 0x4A), Pose::Standing,
           lampLight);
    lantern(p, QPointF(W * 0.35, H * 0.56), W * 0.016);
    finish(p, rng, QColor(0xA8, 0xD8, 0xE8), 30);
    return image;
}

// The road's far end lies on the horizon at half the height, the baseline handed to land(). The
// hills can only rise above that line, so there is no gap between road and land.
QImage chapter04() // the salt road waystation: crows on every post, the letter cage open and empty
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(104);
    sky(p, QColor(0x5A, 0x6A, 0x7A), QColor(0xC8, 0xB8, 0x9A), QColor(0x8A, 0x7A, 0x66));
    land(p, rng, H * 0.5, H * 0.06, 12, false, QColor(0x6A, 0x6A, 0x5A));
    // The white road running off.
    QPainterPath road;
    road.moveTo(W * 0.35, H);
    road.lineTo(W * 0.52, H * 0.5);
    road.lineTo(W * 0.56, H * 0.5);
    road.lineTo(W * 0.9, H);
    road.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE8, 0xE4, 0xDA));
    p.drawPath(road);
    // The waystation and its open letter cage.
    p.setBrush(QColor(0x4A, 0x3A, 0x2E));
    p.drawRect(QRectF(W * 0.05, H * 0.32, W * 0.26, H * 0.4));
    QPainterPath roof;
    roof.moveTo(W * 0.02, H * 0.34);
    roof.lineTo(W * 0.18, H * 0.2);
    roof.lineTo(W * 0.36, H * 0.34);
    p.setBrush(QColor(0x2A, 0x20, 0x1A));
    p.drawPath(roof);
    p.setPen(QPen(QColor(0x2A, 0x22, 0x1A), 3));
    p.drawLine(QPointF(W * 0.33, H * 0.34), QPointF(W * 0.33, H * 0.4));
    // Without a brush the cage is only wire, and the landscape shows between the bars.
    p.setBrush(Qt::NoBrush);
    const QRectF cage(W * 0.3, H * 0.4, W * 0.06, H * 0.1);
    p.drawRect(cage);
    for (int i = 1; i < 4; ++i)
        p.drawLine(QPointF(cage.left() + cage.width() * i / 4, cage.top()),
                   QPointF(cage.left() + cage.width() * i / 4, cage.bottom()));
    p.drawLine(cage.bottomLeft(),
               cage.bottomLeft() + QPointF(-W * 0.03, H * 0.05)); // the door, open
    // Posts along the road, each with a crow.
    for (int i = 0; i < 6; ++i) {
        // t runs from 0 at the nearest post to 1 at the farthest, and everything shrinks with it:
        // height from 240 to 80 px, width from 8 to 3 and the crow from 30 to 10. Position moves
        // with the same t, from 0.9 to 0.58 of the width, so the row keeps one perspective.
        const double t = i / 5.0;
        const double x = W * (0.9 - t * 0.32);
        const double base = H * (0.98 - t * 0.44);
        const double height = H * (0.3 - t * 0.2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3A, 0x2E, 0x26));
        p.drawRect(QRectF(x, base - height, 8 - t * 5, height));
        perchedCrow(p, QPointF(x + 4, base - height), 30 - t * 20);
    }
    person(p, QPointF(W * 0.2, H * 0.86), H * 0.3, QColor(0x14, 0x12, 0x18));
    for (int i = 0; i < 4; ++i)
        crow(p, QPointF(W * rng.range(0.4, 0.9), H * rng.range(0.08, 0.3)), rng.range(8, 16));
    finish(p, rng, QColor(0xFF, 0xFF, 0xF0), 30, 0.6);
    return image;
}

// The common room shared by chapter05, chapter23 and sceneBeds. It covers the whole canvas with
// the floor line at 0.6 of the height, so furniture in those pictures has to be placed around that
// line.
void innRoom(QPainter &p, Rng &rng)
{
    room(p, QColor(0x5A, 0x3A, 0x26), QColor(0x3A, 0x28, 0x1C), H * 0.6);
    softGlow(p, QPointF(W * 0.85, H * 0.55), W * 0.3, QColor(0xFF, 0x9A, 0x40, 120));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2A, 0x1E, 0x18));
    // The hearth ends on the floor line, at 0.35 + 0.25 = 0.6 of the height. The fire lies low
    // inside it and the wide glow was painted before, so the stone stays dark against the light.
    p.drawRect(QRectF(W * 0.78, H * 0.35, W * 0.16, H * 0.25));
    p.setBrush(QColor(0xFF, 0x9A, 0x40));
    p.drawEllipse(QPointF(W * 0.86, H * 0.55), W * 0.05, H * 0.04);
    // The three lanterns come last and leave their dark pen set, so callers clear or replace the
    // pen before they fill shapes.
    for (int i = 0; i < 3; ++i)
        lantern(p, QPointF(W * (0.2 + i * 0.25), H * 0.14), 14);
    Q_UNUSED(rng);
}

QImage chapter05() // the inn's common room full to the walls: families, a goat, a stranger in the
                   // best chair
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(105);
    innRoom(p, rng);
    // The stranger in the good chair.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x6A, 0x1E, 0x2A));
    // The chair's back rises above the sitter. It starts at 0.46 of the height, while a figure of
    // 0.36 sitting at 0.8 reaches only up to 0.8 - 0.36 * 0.72, about 0.54.
    p.drawRoundedRect(QRectF(W * 0.66, H * 0.46, W * 0.12, H * 0.36), 12, 12);
    person(p, QPointF(W * 0.72, H * 0.8), H * 0.36, QColor(0x2A, 0x1E, 0x3A), Pose::Sitting,
           colours::gold);
    // The grandfather asleep on a barrel.
    p.setBrush(QColor(0x6A, 0x4A, 0x2A));
    p.drawRoundedRect(QRectF(W * 0.08, H * 0.66, W * 0.08, H * 0.18), 10, 10);
    person(p, QPointF(W * 0.12, H * 0.68), H * 0.3, QColor(0x5A, 0x5A, 0x50), Pose::Sitting);
    // Families.
    for (int i = 0; i < 8; ++i) {
        // Places are 0.06 of the width apart, about 74 px, with a jitter of 10 px, so the group
        // stays packed but keeps its order. Heights from 0.2 to 0.34 of the canvas mix children
        // with adults.
        const double x = W * (0.2 + i * 0.06) + rng.range(-10, 10);
        person(p, QPointF(x, H * rng.range(0.84, 0.97)), H * rng.range(0.2, 0.34),
               mix(QColor(0x3A, 0x4A, 0x5A), QColor(0x5A, 0x3A, 0x2A), rng.unit()), Pose::Standing,
               lampLight);
    }
    // The goat.
    p.setBrush(QColor(0xD8, 0xD0, 0xC0));
    p.drawEllipse(QRectF(W * 0.52, H * 0.86, W * 0.1, H * 0.07));
    p.drawEllipse(QRectF(W * 0.6, H * 0.82, W * 0.035, H * 0.05));
    p.setPen(QPen(QColor(0xD8, 0xD0, 0xC0), 5));
    // The legs start at 0.92 of the height, a little above the belly line at 0.93, and use the
    // colour of the body, so they join without a seam.
    for (double x : {0.535, 0.555, 0.59, 0.605})
        p.drawLine(QPointF(W * x, H * 0.92), QPointF(W * x, H * 0.97));
    finish(p, rng, lampLight, 20, 0.7);
    return image;
}

// The picture is stacked in bands that meet exactly: lake from 0.26 to 0.42 of the height, dam
// from 0.42 to 0.56, valley from there to the bottom. A changed limit has to be changed in both
// neighbours.
QImage chapter06() // the dam's crest: the swollen lake, the rusted spillway, the meadows far below
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(106);
    sky(p, QColor(0x1A, 0x20, 0x2A), QColor(0x4A, 0x52, 0x5A), QColor(0x2A, 0x2E, 0x34));
    // Rain.
    p.setPen(QPen(QColor(0xA8, 0xB8, 0xC8, 70), 1.4));
    // The rain comes before the land, which is filled to the bottom edge. The drops therefore
    // remain visible only in the sky above the peaks.
    for (int i = 0; i < 220; ++i) {
        const QPointF at(rng.range(0, W), rng.range(0, H));
        p.drawLine(at, at + QPointF(-6, 24));
    }
    land(p, rng, H * 0.26, H * 0.08, 10, true, QColor(0x22, 0x26, 0x2A));
    // The swollen lake above, brown to the brim.
    water(p, rng, QRectF(0, H * 0.26, W, H * 0.16), QColor(0x4A, 0x3A, 0x26),
          QColor(0x6A, 0x5A, 0x40));
    damWall(p, H * 0.42, H * 0.56, QColor(0x6A, 0x66, 0x62));
    // The spillway gate, rusted shut.
    p.setPen(QPen(QColor(0x3A, 0x22, 0x14), 4));
    p.setBrush(QColor(0x8A, 0x4A, 0x26));
    // The gate is painted over the wall and begins slightly above the crest, 0.40 against 0.42, so
    // it shows against the lake as well. Its wheel stands over the middle of it.
    p.drawRect(QRectF(W * 0.18, H * 0.4, W * 0.08, H * 0.12));
    wheel(p, QPointF(W * 0.22, H * 0.37), W * 0.025, QColor(0x7A, 0x4A, 0x2A));
    // The valley far below: meadows, river and the small archive.
    valleyBelow(p, rng, H * 0.56, QColor(0x6A, 0x8A, 0x4A));
    // The building has to follow valleyBelow(), which fills its area. It stands to the right of
    // the river.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3A, 0x36, 0x3A));
    p.drawRect(QRectF(W * 0.62, H * 0.72, W * 0.07, H * 0.05));
    p.drawRect(QRectF(W * 0.645, H * 0.68, W * 0.015, H * 0.04));
    // Taren and Pyra Sol on the crest.
    person(p, QPointF(W * 0.62, H * 0.42), H * 0.18, QColor(0x2A, 0x3A, 0x36));
    person(p, QPointF(W * 0.7, H * 0.42), H * 0.17, QColor(0x6A, 0x2A, 0x1A), Pose::Standing,
           QColor(0xFF, 0xD0, 0x60));
    finish(p, rng, QColor(0xC8, 0xD8, 0xE8), 0, 0.7);
    return image;
}

QImage chapter07() // shrine steps lined with paper lanterns at dusk, a dreamer at the top
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(107);
    sky(p, QColor(0x1A, 0x14, 0x34), QColor(0x6A, 0x3A, 0x5A), QColor(0x2A, 0x1A, 0x2A));
    land(p, rng, H * 0.45, H * 0.15, 14, false, QColor(0x1E, 0x1A, 0x2A));
    // The shrine roof.
    QPainterPath roof;
    roof.moveTo(W * 0.32, H * 0.22);
    roof.quadTo(W * 0.5, H * 0.08, W * 0.68, H * 0.22);
    roof.lineTo(W * 0.62, H * 0.2);
    roof.lineTo(W * 0.38, H * 0.2);
    roof.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2A, 0x1A, 0x22));
    p.drawPath(roof);
    // The shrine's body ends at 0.2 + 0.12 = 0.32 of the height, the line on which the first step
    // begins and on which the dreamer sits.
    p.drawRect(QRectF(W * 0.4, H * 0.2, W * 0.2, H * 0.12));
    // Steps, each lined with lanterns.
    for (int step = 0; step < 9; ++step) {
        const double y = H * (0.32 + step * 0.075);
        const double half = W * (0.1 + step * 0.04);
        p.setBrush(shade(QColor(0x5A, 0x4A, 0x52), 0.5 + step * 0.05));
        p.drawRect(QRectF(W * 0.5 - half, y, half * 2, H * 0.075));
        for (int side = 0; side < 2; ++side) {
            // The integer division adds one lantern per side after each three steps: two on steps
            // 0 to 2, three on 3 to 5 and four on 6 to 8. That makes 54 lanterns in all. They are
            // counted inwards from the step's outer edge, 26 px apart, so the middle stays free.
            for (int i = 0; i < 2 + step / 3; ++i) {
                const double x =
                    side == 0 ? W * 0.5 - half + 14 + i * 26 : W * 0.5 + half - 14 - i * 26;
                lantern(p, QPointF(x, y - 8), 9 + step * 0.6,
                        mix(lampLight, QColor(0xFF, 0x80, 0x80), rng.unit() * 0.5));
            }
        }
    }
    // Maro at the top, eyes open and asleep.
    person(p, QPointF(W * 0.5, H * 0.32), H * 0.16, QColor(0x2A, 0x4A, 0x6A), Pose::Sitting,
           QColor(0x8F, 0x9B, 0xFF));
    finish(p, rng, lampLight, 40);
    return image;
}

// Light goes over the wall first, then the desks over the light, then the figures. In this order
// the beams fall behind the furniture and not across it.
QImage chapter08() // the counting house: tall desks under high windows, a stranger in sky blue
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(108);
    room(p, QColor(0x4A, 0x40, 0x36), QColor(0x3A, 0x30, 0x26), H * 0.62);
    // High windows and their light.
    for (int i = 0; i < 4; ++i) {
        const QRectF window(W * (0.12 + i * 0.22), H * 0.1, W * 0.08, H * 0.2);
        p.fillRect(window, QColor(0xE8, 0xE0, 0xC8));
        p.save();
        // Screen lets the beam brighten the wall and floor without hiding them. The save and
        // restore are inside the loop because the next window itself has to be filled in the
        // normal mode.
        p.setCompositionMode(QPainter::CompositionMode_Screen);
        QPainterPath beam;
        beam.moveTo(window.bottomLeft());
        beam.lineTo(window.bottomRight());
        // The beam's foot is moved right by 0.08 of the width on one side and 0.12 on the other,
        // so it slants and widens by 0.04 on its way down. The gradient reaches zero at the same
        // depth, which avoids a cut edge on the floor.
        beam.lineTo(window.bottomRight() + QPointF(W * 0.12, H * 0.6));
        beam.lineTo(window.bottomLeft() + QPointF(W * 0.08, H * 0.6));
        beam.closeSubpath();
        QLinearGradient fade(window.bottomLeft(), window.bottomLeft() + QPointF(0, H * 0.6));
        fade.setColorAt(0, QColor(0xFF, 0xF0, 0xC8, 70));
        fade.setColorAt(1, QColor(0xFF, 0xF0, 0xC8, 0));
        p.fillPath(beam, fade);
        p.restore();
    }
    // Rows of tall desks with ledgers.
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 6; ++i) {
            // The second row is moved right by 0.06 of the width, stands 0.16 of the height lower
            // and is 1.3 times as large. It is painted after the first and so overlaps it as the
            // nearer one.
            const double x = W * (0.04 + i * 0.17) + row * W * 0.06;
            const double y = H * (0.62 + row * 0.16);
            const double s = 1 + row * 0.3;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x2A, 0x1E, 0x16));
            p.drawRect(QRectF(x + 20 * s, y - 60 * s, 8 * s, 60 * s));
            // The desktop rises from 60 to 72 units above the floor point over its width, and s
            // scales the units. The ledger lies flat over the sloping edge, from 70 to 62 units
            // up.
            QPainterPath slope;
            slope.moveTo(x, y - 60 * s);
            slope.lineTo(x + 60 * s, y - 72 * s);
            slope.lineTo(x + 60 * s, y - 62 * s);
            slope.lineTo(x, y - 50 * s);
            slope.closeSubpath();
            p.setBrush(QColor(0x5A, 0x3E, 0x28));
            p.drawPath(slope);
            p.setBrush(QColor(0xD8, 0xC8, 0xA0));
            p.drawRect(QRectF(x + 12 * s, y - 70 * s, 34 * s, 8 * s));
        }
    }
    // The envoy from Keld, dusty, in sky blue.
    person(p, QPointF(W * 0.5, H * 0.92), H * 0.42, QColor(0x7A, 0xA8, 0xD0), Pose::Standing,
           QColor(0xFF, 0xF0, 0xD0));
    person(p, QPointF(W * 0.3, H * 0.86), H * 0.34, QColor(0x3A, 0x3A, 0x2A));
    finish(p, rng, QColor(0xFF, 0xF0, 0xD0), 60, 0.7);
    return image;
}

// The keeper's bronze seal: a wheel as big as a fist.
void sealWheel(QPainter &p, QPointF centre, double radius)
{
    // The bronze disc lies over its own glow, and the spoked wheel is cut into it at 0.7 of the
    // radius, which leaves a plain border. The seal appears at radii of about 56, 37 and 31 px, so
    // its parts are given relative to the radius.
    softGlow(p, centre, radius * 2.2, QColor(0xE8, 0xA0, 0x50, 90));
    // The highlight is moved up and to the left. The lower right edge is then about 1.42 radii
    // from the gradient's centre, beyond its reach of 1.3, and so takes the darkest colour.
    QRadialGradient bronze(centre - QPointF(radius * 0.3, radius * 0.3), radius * 1.3);
    bronze.setColorAt(0, QColor(0xF0, 0xC8, 0x80));
    bronze.setColorAt(0.6, QColor(0xA8, 0x6A, 0x2A));
    bronze.setColorAt(1, QColor(0x4A, 0x2A, 0x10));
    p.setPen(Qt::NoPen);
    p.setBrush(bronze);
    p.drawEllipse(centre, radius, radius);
    wheel(p, centre, radius * 0.7, QColor(0x5A, 0x34, 0x14));
}

// The boards at 0.8 to 0.84 of the height are painted over the wheels, whose tops reach exactly
// 0.8. Only the lower part of the wheels shows, as if they turned below the floor.
QImage chapter09() // the keeper at his table with the great bronze seal before him
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(109);
    room(p, QColor(0x2A, 0x32, 0x36), QColor(0x22, 0x22, 0x24), H * 0.64);
    // The sluice wheels turning under the floor, seen through the boards.
    for (int i = 0; i < 3; ++i)
        wheel(p, QPointF(W * (0.18 + i * 0.32), H * 0.92), H * 0.12, QColor(0x3A, 0x4A, 0x4A));
    p.fillRect(QRectF(0, H * 0.8, W, H * 0.04), QColor(0x1A, 0x18, 0x16));
    // A window onto the dark lake.
    p.fillRect(QRectF(W * 0.7, H * 0.16, W * 0.18, H * 0.26), QColor(0x1A, 0x2A, 0x3A));
    table(p, QRectF(W * 0.2, H * 0.62, W * 0.6, H * 0.04), QColor(0x6A, 0x4A, 0x30));
    // Taren behind the table, the seal before him.
    person(p, QPointF(W * 0.5, H * 0.64), H * 0.44, QColor(0x2A, 0x3A, 0x30), Pose::Sitting,
           QColor(0xA7, 0xB6, 0x6D));
    // The seal comes after the figure so that it lies in front of the cloak. Its lower edge
    // reaches into the tabletop, which spans 0.62 to 0.66 of the height.
    sealWheel(p, QPointF(W * 0.5, H * 0.58), W * 0.045);
    // Liora's lantern on the table's edge.
    lantern(p, QPointF(W * 0.26, H * 0.57), W * 0.02);
    finish(p, rng, lampLight, 20);
    return image;
}

// The ford: flat stones across the middle of the river, banks either side.
void ford(QPainter &p, Rng &rng, const QColor &skyTop, const QColor &skyBottom)
{
    // A complete background for chapter10, chapter19 and sceneHandover: it starts with the sky and
    // covers the canvas. The callers add banks, crowds and figures afterwards, placing feet near
    // 0.62 to 0.64 of the height, where the stones lie.
    sky(p, skyTop, skyBottom, shade(skyBottom, 0.5));
    land(p, rng, H * 0.42, H * 0.1, 12, false, QColor(0x22, 0x2A, 0x2A));
    water(p, rng, QRectF(0, H * 0.45, W, H * 0.55), QColor(0x0C, 0x16, 0x1E),
          QColor(0x3A, 0x5A, 0x6A));
    for (int i = 0; i < 7; ++i) {
        // t leads from the left bank to the right. The stones shrink from 90 to 70 px in width on
        // the way, and the sine bends their line: it is level at the start, 24 px lower in the
        // middle and about 3 px lower at the end.
        const double t = i / 6.0;
        stoneBlock(p,
                   QRectF(W * (0.3 + t * 0.32) - 40 + t * 20, H * (0.6 + std::sin(t * 3) * 0.03),
                          90 - t * 20, 30),
                   QColor(0x7A, 0x74, 0x6E));
    }
    Q_UNUSED(rng);
}

QImage
chapter10() // the whole valley at the ford: upper farms on one bank, the village on the other
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(110);
    ford(p, rng, QColor(0x3A, 0x4A, 0x6A), QColor(0xC8, 0xA8, 0x7A));
    // Crowds on both banks.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2A, 0x30, 0x26));
    // The banks are large ellipses that run beyond the side and bottom edges, so only their inner
    // curve is seen. They reach in to 0.26 and 0.74 of the width, and the crowds, at up to 0.22
    // and from 0.78, stay on them.
    p.drawEllipse(QRectF(-W * 0.1, H * 0.55, W * 0.36, H * 0.6));
    p.drawEllipse(QRectF(W * 0.74, H * 0.55, W * 0.36, H * 0.6));
    for (int i = 0; i < 12; ++i) {
        person(p, QPointF(W * rng.range(0.0, 0.22), H * rng.range(0.7, 0.98)),
               H * rng.range(0.14, 0.22), QColor(0x3A, 0x44, 0x2E));
        person(p, QPointF(W * rng.range(0.78, 1.0), H * rng.range(0.7, 0.98)),
               H * rng.range(0.14, 0.22), QColor(0x5A, 0x3A, 0x2A));
    }
    // The judge and the keeper on the stones.
    person(p, QPointF(W * 0.46, H * 0.62), H * 0.2, QColor(0xB8, 0x8A, 0x3A), Pose::Standing,
           QColor(0xFF, 0xD8, 0x79));
    person(p, QPointF(W * 0.56, H * 0.63), H * 0.19, QColor(0x2A, 0x3A, 0x30));
    finish(p, rng, QColor(0xFF, 0xF0, 0xD0), 20, 0.65);
    return image;
}

// The terraces are painted from the farthest down to the nearest. Each skyline fills to the
// bottom, so the next tier covers it and leaves only a strip of about 0.12 of the height.
QImage chapter11() // the silent quarry: a wall of pale stone and a ramp into the old cut
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(111);
    sky(p, QColor(0x6A, 0x7A, 0x8A), QColor(0xC8, 0xC0, 0xB0), QColor(0x9A, 0x90, 0x80));
    // Terraced pale walls.
    for (int tier = 0; tier < 5; ++tier) {
        const double y = H * (0.15 + tier * 0.12);
        p.setPen(Qt::NoPen);
        // The stone darkens from 1.0 to 0.52 of its colour over the five tiers, which separates
        // them although they share one colour.
        p.setBrush(shade(QColor(0xD8, 0xD0, 0xC0), 1.0 - tier * 0.12));
        p.drawPath(skyline(rng, y + H * 0.05, H * 0.03, 20, true));
        p.setPen(QPen(QColor(0, 0, 0, 40), 2));
        for (int i = 0; i < 14; ++i) {
            const double x = rng.range(0, W);
            // A crack ends 0.14 of the height below the tier's y, and the next tier's edge starts
            // at 0.12 + 0.02 = 0.14 at the highest. The cracks thus run down to the next terrace
            // without crossing it, and it is painted later in any case.
            p.drawLine(QPointF(x, y + H * 0.04), QPointF(x + rng.range(-6, 6), y + H * 0.14));
        }
    }
    // The ramp down into the dark cut.
    QPainterPath cut;
    cut.moveTo(W * 0.3, H);
    cut.lineTo(W * 0.44, H * 0.62);
    cut.lineTo(W * 0.62, H * 0.62);
    cut.lineTo(W * 0.78, H);
    cut.closeSubpath();
    QLinearGradient dark(0, H * 0.62, 0, H);
    dark.setColorAt(0, QColor(0x0A, 0x08, 0x08));
    dark.setColorAt(1, QColor(0x3A, 0x34, 0x30));
    p.setPen(Qt::NoPen);
    p.setBrush(dark);
    p.drawPath(cut);
    // The ramp comes after the dark cut and reaches into it, so it reads as leading down from the
    // left edge into the hole.
    QPainterPath ramp;
    ramp.moveTo(W * 0.1, H * 0.9);
    ramp.lineTo(W * 0.5, H * 0.66);
    ramp.lineTo(W * 0.52, H * 0.68);
    ramp.lineTo(W * 0.16, H * 0.96);
    ramp.closeSubpath();
    p.setBrush(QColor(0xB8, 0xB0, 0xA0));
    p.drawPath(ramp);
    // An idle crane and a cart without a driver.
    p.setPen(QPen(QColor(0x3A, 0x2E, 0x24), 8));
    p.drawLine(QPointF(W * 0.85, H * 0.7), QPointF(W * 0.85, H * 0.2));
    p.drawLine(QPointF(W * 0.85, H * 0.22), QPointF(W * 0.68, H * 0.3));
    cart(p, QPointF(W * 0.86, H * 0.88), W * 0.14, true, QColor(0x6A, 0x4A, 0x30));
    person(p, QPointF(W * 0.2, H * 0.92), H * 0.24, QColor(0x3A, 0x2A, 0x3A));
    person(p, QPointF(W * 0.26, H * 0.9), H * 0.19, QColor(0x5A, 0x6A, 0x8A));
    finish(p, rng, QColor(0xFF, 0xFF, 0xF0), 40, 0.6);
    return image;
}

// A sheet of paper lying on a table, rotated by angle degrees.
void sheet(QPainter &p, Rng &rng, QPointF centre, QSizeF size, double angle, const QColor &paper,
           const QColor &ink)
{
    // Moving the origin to the centre and turning there tilts the shadow, the paper and the
    // writing as one piece. The restore undoes this, so a caller that wants to draw on the sheet
    // has to repeat the move and the turn, as sceneCancellation does.
    p.save();
    p.translate(centre);
    p.rotate(angle);
    const QRectF page(-size.width() / 2, -size.height() / 2, size.width(), size.height());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 80));
    // The shadow is offset before the turn, so its direction turns slightly with the sheet.
    p.drawRect(page.translated(6, 8));
    p.setBrush(paper);
    p.drawRect(page);
    // The writing keeps margins of 8 percent at the sides, 4 at the top and 10 at the bottom, and
    // its pitch is 7 percent of the width. The first sheet of chapter12 is about 322 x 480 px,
    // which gives a pitch near 23 and 17 rows.
    writing(p, rng,
            page.adjusted(size.width() * 0.08, size.height() * 0.04, -size.width() * 0.08,
                          -size.height() * 0.1),
            ink, size.width() * 0.07);
    p.restore();
}

QImage chapter12() // under the lamp: the forged page beside a bill of sale in the same hand
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(112);
    // The tabletop is brightest near the lamp and darkens with distance. The radius is 868 px,
    // more than the distance from the gradient's centre to a corner, so the edges do not quite
    // reach the darkest tone.
    QRadialGradient wood(W * 0.5, H * 0.45, W * 0.7);
    wood.setColorAt(0, QColor(0x6A, 0x48, 0x2E));
    wood.setColorAt(1, QColor(0x12, 0x0C, 0x08));
    p.fillRect(QRectF(0, 0, W, H), wood);
    p.setPen(QPen(QColor(0, 0, 0, 40), 2));
    // The boards slope by 10 px over the width, so the table does not look like ruled paper.
    for (double y = 20; y < H; y += 46)
        p.drawLine(QPointF(0, y), QPointF(W, y + 10));
    softGlow(p, QPointF(W * 0.5, H * 0.4), W * 0.4, withAlpha(lampLight, 0.4));
    sheet(p, rng, QPointF(W * 0.36, H * 0.55), QSizeF(W * 0.26, H * 0.6), -6,
          QColor(0xE0, 0xD0, 0xA8), QColor(0x2A, 0x1E, 0x3A));
    sheet(p, rng, QPointF(W * 0.64, H * 0.56), QSizeF(W * 0.24, H * 0.5), 5,
          QColor(0xD8, 0xC8, 0xB0), QColor(0x2A, 0x1E, 0x3A));
    // The same loop circled on both.
    p.setPen(QPen(QColor(0xC8, 0x3A, 0x2A, 220), 4));
    // No brush, so that the rings surround the writing and do not cover it. Rings and dashed line
    // have fixed positions, chosen for the two sheets above; moving a sheet means moving these
    // too.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(W * 0.34, H * 0.44), 40, 26);
    p.drawEllipse(QPointF(W * 0.66, H * 0.7), 40, 26);
    p.setPen(QPen(QColor(0xC8, 0x3A, 0x2A, 160), 3, Qt::DashLine));
    p.drawLine(QPointF(W * 0.37, H * 0.46), QPointF(W * 0.63, H * 0.68));
    // The lamp and a magnifying glass.
    lantern(p, QPointF(W * 0.5, H * 0.14), W * 0.03);
    p.setPen(QPen(QColor(0x8A, 0x6A, 0x3A), 8));
    p.drawEllipse(QPointF(W * 0.82, H * 0.3), 46, 46);
    p.drawLine(QPointF(W * 0.85, H * 0.36), QPointF(W * 0.9, H * 0.5));
    finish(p, rng, lampLight, 15);
    return image;
}

// The box is the chest without its lid. The open lid stands another 0.7 of the height above it and
// narrows by 5 percent on both sides, as if it leaned back. The closed chest shows a lock plate
// instead. The iron bands are 12 px wide whatever the size of the chest.
void strongbox(QPainter &p, const QRectF &box, bool open)
{
    p.setPen(QPen(QColor(0x1A, 0x14, 0x10), 3));
    p.setBrush(QColor(0x5A, 0x3A, 0x22));
    p.drawRect(box);
    p.setBrush(QColor(0x6A, 0x6A, 0x72));
    for (double x : {0.15, 0.5, 0.85})
        p.drawRect(QRectF(box.left() + box.width() * x - 6, box.top(), 12, box.height()));
    if (open) {
        QPainterPath lid;
        lid.moveTo(box.topLeft());
        lid.lineTo(box.topLeft() + QPointF(box.width() * 0.05, -box.height() * 0.7));
        lid.lineTo(box.topRight() + QPointF(-box.width() * 0.05, -box.height() * 0.7));
        lid.lineTo(box.topRight());
        lid.closeSubpath();
        p.setBrush(QColor(0x3A, 0x26, 0x16));
        p.drawPath(lid);
    } else {
        p.setBrush(QColor(0xC9, 0xA3, 0x62));
        p.drawRect(QRectF(box.center().x() - 10, box.top() + box.height() * 0.2, 20, 26));
    }
}

// Things rest on each other here by matching numbers: the table starts at 0.62 of the height, the
// chest spans 0.48 to 0.62 and the captain sits at 0.5, just below the top of the chest.
QImage
chapter13() // the gatehouse: a strongbox between two torches behind a grille, a captain on it
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(113);
    room(p, QColor(0x3A, 0x34, 0x30), QColor(0x26, 0x22, 0x20), H * 0.66);
    p.setPen(QPen(QColor(0, 0, 0, 60), 3));
    for (double y = 30; y < H * 0.66; y += 40)
        for (double x = (int(y / 40) % 2) * 40; x < W; x += 80)
            p.drawRect(QRectF(x, y, 80, 40));
    // The torches reuse the brazier with its foot at the top of a thick wall bracket, which runs
    // from 0.38 down to 0.5 of the height.
    for (int side = 0; side < 2; ++side) {
        const double x = side == 0 ? W * 0.28 : W * 0.72;
        p.setPen(QPen(QColor(0x2A, 0x20, 0x18), 8));
        p.drawLine(QPointF(x, H * 0.38), QPointF(x, H * 0.5));
        brazier(p, QPointF(x, H * 0.38), 26);
    }
    table(p, QRectF(W * 0.3, H * 0.62, W * 0.4, H * 0.04), QColor(0x5A, 0x40, 0x2A));
    strongbox(p, QRectF(W * 0.4, H * 0.48, W * 0.2, H * 0.14), false);
    person(p, QPointF(W * 0.5, H * 0.5), H * 0.32, QColor(0x4A, 0x1E, 0x1A), Pose::Sitting,
           QColor(0xF4, 0x7E, 0x42));
    // The iron grille in front.
    p.setPen(QPen(QColor(0x1A, 0x1A, 0x1E), 12));
    // Eleven bars at a spacing of 0.093 run from 0.04 to 0.97 of the width. The grille is the last
    // thing before finish(), because it stands between the viewer and the room.
    for (int i = 0; i < 11; ++i)
        p.drawLine(QPointF(W * (0.04 + i * 0.093), 0), QPointF(W * (0.04 + i * 0.093), H));
    p.drawLine(QPointF(0, H * 0.2), QPointF(W, H * 0.2));
    p.drawLine(QPointF(0, H * 0.82), QPointF(W, H * 0.82));
    finish(p, rng, QColor(0xFF, 0xA0, 0x50), 30);
    return image;
}

// Length is the height of the glass, and its width is 0.24 of that. The gradient is slightly wider
// than the glass, so the sides do not quite reach the two end tones and the middle appears to
// shine.
void stormglass(QPainter &p, QPointF centre, double length, const QColor &glow)
{
    softGlow(p, centre, length * 1.6, withAlpha(glow, 0.55));
    QLinearGradient crystal(centre - QPointF(length * 0.15, 0), centre + QPointF(length * 0.15, 0));
    crystal.setColorAt(0, shade(glow, 0.7));
    crystal.setColorAt(0.5, shade(glow, 1.4));
    crystal.setColorAt(1, shade(glow, 0.6));
    p.setPen(QPen(colours::deepGold, 3));
    p.setBrush(crystal);
    p.drawRoundedRect(
        QRectF(centre.x() - length * 0.12, centre.y() - length / 2, length * 0.24, length),
        length * 0.1, length * 0.1);
}

// The lightning is painted after the peaks, so the bolts pass in front of them. The water then
// covers the lower half, and the reeds and figures come on top of it.
QImage chapter14() // the high lake at night: reeds in the wind, lightning on the peaks, the glass
                   // glowing gold
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(114);
    sky(p, QColor(0x06, 0x08, 0x14), QColor(0x1A, 0x22, 0x3A), QColor(0x08, 0x0A, 0x12));
    land(p, rng, H * 0.46, H * 0.2, 16, true, QColor(0x14, 0x16, 0x22));
    // Lightning on the far peaks.
    p.setPen(QPen(QColor(0xE8, 0xF0, 0xFF), 3));
    for (int bolt = 0; bolt < 2; ++bolt) {
        QPointF at(W * (0.62 + bolt * 0.2), 0);
        QPainterPath path;
        path.moveTo(at);
        for (int i = 0; i < 8; ++i) {
            // Eight steps of 0.045 bring the bolt down to 0.36 of the height, 288 px, which is
            // among the peaks at 0.26 to 0.46. Sideways each step moves at most 26 px. After the
            // loop, at holds the point of impact, and the glow is placed there.
            at += QPointF(rng.range(-26, 26), H * 0.045);
            path.lineTo(at);
        }
        softGlow(p, at, W * 0.08, QColor(0xB8, 0xD0, 0xFF, 100));
        // The bolt is an open path and must not be filled. The reeds further down are open curves
        // too and depend on this same setting, which water() does not change.
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    water(p, rng, QRectF(0, H * 0.5, W, H * 0.5), QColor(0x04, 0x06, 0x0C),
          QColor(0x22, 0x2E, 0x48));
    // Reeds bent by the wind.
    p.setPen(QPen(QColor(0x2A, 0x2E, 0x1E), 3));
    for (int i = 0; i < 70; ++i) {
        // Even reeds grow in the left 40 percent of the picture, odd ones are moved by 0.6 to the
        // right 40 percent. The middle stays free for the two figures.
        const double x = rng.range(0, W * 0.4) + (i % 2) * W * 0.6;
        const double y = H * rng.range(0.78, 1.0);
        QPainterPath reed;
        reed.moveTo(x, y);
        // Roots stay upright for a moment and the tips lean 30 to 60 px to the right, so the whole
        // stand bends the same way, as in one wind.
        reed.quadTo(x + 10, y - 60, x + rng.range(30, 60), y - rng.range(90, 140));
        p.drawPath(reed);
    }
    person(p, QPointF(W * 0.42, H * 0.9), H * 0.3, QColor(0x5A, 0x2A, 0x1A));
    person(p, QPointF(W * 0.56, H * 0.91), H * 0.29, QColor(0x2A, 0x4A, 0x5A));
    // The glass is painted after both figures and hangs between them, so that its glow falls over
    // their cloaks.
    stormglass(p, QPointF(W * 0.47, H * 0.6), H * 0.1, QColor(0xFF, 0xC8, 0x50));
    finish(p, rng, QColor(0xB8, 0xC8, 0xFF), 25, 0.8);
    return image;
}

// Hills, water and shingle follow in bands: the water spans 0.42 to 0.6 of the height and the
// shingle takes the rest. The hills end at 0.4 but are filled downwards, so their colour shows in
// the narrow strip before the water.
QImage chapter15() // the shingle shore under a grey sky: elders sitting on their bundles
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(115);
    sky(p, QColor(0x6A, 0x70, 0x7A), QColor(0xA8, 0xAC, 0xB0), QColor(0x7A, 0x7E, 0x84));
    land(p, rng, H * 0.4, H * 0.12, 10, true, QColor(0x5A, 0x60, 0x6A));
    water(p, rng, QRectF(0, H * 0.42, W, H * 0.18), QColor(0x3A, 0x4A, 0x5A),
          QColor(0x8A, 0x9A, 0xA8));
    QLinearGradient shingle(0, H * 0.6, 0, H);
    shingle.setColorAt(0, QColor(0x8A, 0x84, 0x7A));
    shingle.setColorAt(1, QColor(0x3A, 0x36, 0x30));
    p.fillRect(QRectF(0, H * 0.6, W, H * 0.4), shingle);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 300; ++i) {
        // The largest values are 90 + 59, 86 + 49 and 80 + 39, well within the 255 that QColor
        // allows. The three channels vary on their own, so the pebbles differ a little in tint and
        // not only in brightness.
        p.setBrush(QColor(0x5A + rng.below(60), 0x56 + rng.below(50), 0x50 + rng.below(40)));
        p.drawEllipse(QPointF(rng.range(0, W), H * rng.range(0.62, 1.0)), rng.range(2, 6),
                      rng.range(1.5, 4));
    }
    // Elders on their bundles, hands folded.
    for (int i = 0; i < 7; ++i) {
        const double x = W * (0.14 + i * 0.12);
        // Neighbours alternate between 0.86 and 0.91 of the height, which breaks up the row.
        // Bundle and elder both hang on this y: the bundle's top is at y - 36 and the figure sits
        // at y - 30, slightly sunk into it.
        const double y = H * (0.86 + (i % 2) * 0.05);
        p.setBrush(mix(QColor(0x8A, 0x6A, 0x4A), QColor(0x5A, 0x5A, 0x6A), rng.unit()));
        p.drawRoundedRect(QRectF(x - 36, y - 36, 72, 40), 14, 14);
        person(p, QPointF(x, y - 30), H * 0.3,
               mix(QColor(0x4A, 0x3A, 0x2E), QColor(0x3A, 0x4A, 0x3A), rng.unit()), Pose::Sitting);
    }
    // A boat drawn up behind them.
    QPainterPath hull;
    hull.moveTo(W * 0.72, H * 0.6);
    hull.lineTo(W * 0.96, H * 0.6);
    hull.quadTo(W * 0.94, H * 0.66, W * 0.9, H * 0.66);
    hull.lineTo(W * 0.76, H * 0.66);
    hull.closeSubpath();
    p.setBrush(QColor(0x3A, 0x2A, 0x1E));
    p.drawPath(hull);
    finish(p, rng, QColor(0xFF, 0xFF, 0xFF), 0, 0.6);
    return image;
}

// The two sides are built by one loop and mirrored by a sign, but they get different goods and
// cloaks. The strip between them widens from 0.06 of the width at the top to 0.24 at the bottom.
QImage chapter16() // the ember market split in two, a strip of bare ground nobody crosses
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(116);
    sky(p, QColor(0x08, 0x06, 0x10), QColor(0x2A, 0x14, 0x1A), QColor(0x14, 0x0C, 0x0C));
    QLinearGradient ground(0, H * 0.5, 0, H);
    ground.setColorAt(0, QColor(0x2A, 0x1C, 0x16));
    ground.setColorAt(1, QColor(0x10, 0x0A, 0x08));
    p.fillRect(QRectF(0, H * 0.5, W, H * 0.5), ground);
    // The bare strip down the middle.
    QPainterPath strip;
    strip.moveTo(W * 0.47, H * 0.5);
    strip.lineTo(W * 0.53, H * 0.5);
    strip.lineTo(W * 0.62, H);
    strip.lineTo(W * 0.38, H);
    strip.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4A, 0x3A, 0x2E));
    p.drawPath(strip);
    for (int side = 0; side < 2; ++side) {
        const double sign = side == 0 ? -1 : 1;
        for (int i = 0; i < 4; ++i) {
            // Stalls move outwards, down and grow with i, from 0.12 to 0.42 of the width away from
            // the centre. That keeps them clear of the strip, which is only 0.12 to either side at
            // its widest.
            const double x = W * 0.5 + sign * W * (0.12 + i * 0.1);
            const double y = H * (0.62 + i * 0.09);
            brazier(p, QPointF(x, y), 16 + i * 4);
            // The left side gets a bench-high board above the brazier's foot, the right side a
            // coloured cloth lying below it. Both widen with i like the rest. Only the cloth takes
            // a random draw for its colour.
            if (side == 0) {
                p.setBrush(QColor(0x5A, 0x3A, 0x22));
                p.drawRect(QRectF(x - 50 - i * 10, y - 50 - i * 8, 80 + i * 14, 12));
            } else {
                p.setBrush(mix(QColor(0x8A, 0x3A, 0x2A), QColor(0x3A, 0x5A, 0x6A), rng.unit()));
                p.drawRect(QRectF(x - 10, y + 6, 90 + i * 14, 14 + i * 3));
            }
            // The sign puts the figure on the outer side of its brazier, so that nobody stands
            // towards the bare strip.
            person(p, QPointF(x + sign * 50, y + 40), H * (0.16 + i * 0.05),
                   side == 0 ? QColor(0x3A, 0x2A, 0x1E) : QColor(0x2A, 0x2E, 0x3A), Pose::Standing,
                   QColor(0xFF, 0x9A, 0x4A));
        }
    }
    finish(p, rng, QColor(0xFF, 0x9A, 0x40), 90, 0.7);
    return image;
}

// The room is layered from top to bottom: strings over the wall, then the table, the clay on it,
// and the figures last.
QImage chapter17() // the map room: a web of strings, the valley in clay, a blind man's hands
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(117);
    room(p, QColor(0x3A, 0x36, 0x40), QColor(0x2A, 0x24, 0x22), H * 0.55);
    // Strings and pins overhead.
    p.setPen(QPen(QColor(0xE8, 0xD8, 0xB0, 150), 1.5));
    // Strings start in the top 12 percent and end between 20 and 40 percent of the height, so they
    // hang like a web overhead. The pins are scattered over the same zone on their own and are not
    // tied to the ends of the strings.
    for (int i = 0; i < 40; ++i)
        p.drawLine(QPointF(rng.range(0, W), rng.range(0, H * 0.12)),
                   QPointF(rng.range(0, W), rng.range(H * 0.2, H * 0.4)));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 30; ++i) {
        p.setBrush(schoolColour(QStringLiteral("light")));
        p.drawEllipse(QPointF(rng.range(0, W), rng.range(H * 0.15, H * 0.38)), 3, 3);
    }
    // The clay valley on the table.
    table(p, QRectF(W * 0.12, H * 0.74, W * 0.76, H * 0.04), QColor(0x5A, 0x40, 0x2A));
    QPainterPath clay;
    clay.moveTo(W * 0.14, H * 0.74);
    for (int i = 0; i <= 20; ++i) {
        const double x = W * (0.14 + i * 0.036);
        // The clay is high at both ends and low in the middle. For i = 0 hill is 1 and the surface
        // lies 0.14 of the height above the table; for i = 10 it is 0 and only the random bumps of
        // up to 0.03 remain. The river is drawn in that dip.
        const double hill = std::abs(i - 10) / 10.0;
        clay.lineTo(x, H * (0.74 - 0.14 * hill - rng.range(0, 0.03)));
    }
    // The last points lie on the table's upper edge at 0.74 of the height, so that the model
    // stands flat on it.
    clay.lineTo(W * 0.86, H * 0.74);
    clay.closeSubpath();
    QLinearGradient earth(0, H * 0.58, 0, H * 0.74);
    earth.setColorAt(0, QColor(0xB8, 0x8A, 0x5A));
    earth.setColorAt(1, QColor(0x7A, 0x54, 0x34));
    p.setBrush(earth);
    p.drawPath(clay);
    p.setPen(QPen(QColor(0x59, 0xB9, 0xDD), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(W * 0.5, H * 0.72), QPointF(W * 0.52, H * 0.745));
    // The blind master's hands over it.
    p.setPen(Qt::NoPen);
    p.setBrush(skinTone);
    p.drawEllipse(QPointF(W * 0.42, H * 0.67), 34, 18);
    p.drawEllipse(QPointF(W * 0.58, H * 0.66), 34, 18);
    person(p, QPointF(W * 0.5, H * 0.72), H * 0.5, QColor(0x4A, 0x46, 0x50), Pose::Sitting);
    person(p, QPointF(W * 0.8, H * 0.95), H * 0.34, QColor(0x4A, 0x5A, 0x8A));
    finish(p, rng, QColor(0xFF, 0xF0, 0xD0), 40);
    return image;
}

QImage chapter18() // the mirror vault: shelves repeating in mirrors, a candle in every reflection
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(118);
    p.fillRect(QRectF(0, 0, W, H), QColor(0x0C, 0x0C, 0x14));
    // Nested frames receding to a vanishing point.
    const QPointF vanish(W * 0.5, H * 0.45);
    // Counts down because the deepest reflection has to be painted first; each nearer frame lies
    // around the ones before it and is drawn over them.
    for (int depth = 10; depth >= 0; --depth) {
        // Each reflection is 0.78 times the size of the one before it. The nearest has scale 1,
        // the one at depth 10 about 0.083, so its frame is roughly 99 px wide.
        const double scale = std::pow(0.78, depth);
        const QRectF frame(vanish.x() - W * 0.48 * scale, vanish.y() - H * 0.44 * scale,
                           W * 0.96 * scale, H * 0.9 * scale);
        p.setPen(
            QPen(withAlpha(QColor(0xC8, 0xD0, 0xE8), 0.25 + 0.05 * (10 - depth)), 3 * scale + 1));
        // The fill lets 40 percent of what lies beneath through. One frame in, a reflection is
        // dimmed once, two frames in it keeps 16 percent, and so on, which makes the row of
        // mirrors sink into the dark.
        p.setBrush(withAlpha(QColor(0x1A, 0x1C, 0x2A), 0.6));
        p.drawRect(frame);
        // Shelves at either side of this frame.
        p.setPen(Qt::NoPen);
        for (int side = 0; side < 2; ++side) {
            // The shelves keep 0.04 of the frame's width free on both sides. On the right that is
            // 0.16 from the edge, because the shelf's own width of 0.12 has to be added.
            const double x = side == 0 ? frame.left() + frame.width() * 0.04
                                       : frame.right() - frame.width() * 0.16;
            for (int shelf = 0; shelf < 4; ++shelf) {
                p.setBrush(QColor(0x4A, 0x34, 0x24));
                p.drawRect(QRectF(x, frame.top() + frame.height() * (0.2 + shelf * 0.18),
                                  frame.width() * 0.12, frame.height() * 0.02));
                p.setBrush(QColor(0x7A, 0x5A, 0x3A));
                p.drawRect(QRectF(x + 4 * scale,
                                  frame.top() + frame.height() * (0.13 + shelf * 0.18),
                                  frame.width() * 0.1, frame.height() * 0.07));
            }
        }
        // The candle in this reflection.
        const QPointF flame(vanish.x(), frame.bottom() - frame.height() * 0.18);
        // The constants added to the scaled sizes are minimum sizes. At depth 10 the candle would
        // otherwise be less than 1 px wide; with them it is almost 3 px, and the flame stays
        // visible.
        softGlow(p, flame, 60 * scale + 6, QColor(0xFF, 0xC8, 0x70, 160));
        p.setBrush(QColor(0xF0, 0xE8, 0xD8));
        p.drawRect(QRectF(flame.x() - 5 * scale - 1, flame.y(), 10 * scale + 2, 30 * scale + 2));
        p.setBrush(QColor(0xFF, 0xE0, 0x90));
        p.drawEllipse(flame - QPointF(0, 6 * scale), 4 * scale + 1, 9 * scale + 1);
    }
    person(p, QPointF(W * 0.2, H * 0.98), H * 0.5, QColor(0x2A, 0x22, 0x3A), Pose::Standing,
           QColor(0xAD, 0x77, 0xDC));
    person(p, QPointF(W * 0.8, H * 0.98), H * 0.5, QColor(0xD8, 0xC8, 0x8A), Pose::Standing,
           QColor(0xFF, 0xD8, 0x79));
    finish(p, rng, QColor(0xE0, 0xE8, 0xFF), 50);
    return image;
}

// The same ford as in chapter10 with an evening sky and without crowds. The sun's glow is added
// after the ford, so it also lies over hills and water.
QImage chapter19() // the ford court at evening: the judge alone on the flat stones
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(119);
    ford(p, rng, QColor(0x1A, 0x1A, 0x3A), QColor(0xD8, 0x7A, 0x4A));
    softGlow(p, QPointF(W * 0.5, H * 0.42), W * 0.3, QColor(0xFF, 0x9A, 0x50, 80));
    // Spray about the stones.
    for (int i = 0; i < 60; ++i) {
        p.setPen(Qt::NoPen);
        // The alpha runs from 30 to 109, so the spray remains a thin veil. It is scattered around
        // the height of the stones and painted before the figure.
        p.setBrush(QColor(0xE8, 0xF0, 0xFF, rng.below(80) + 30));
        p.drawEllipse(QPointF(W * rng.range(0.3, 0.7), H * rng.range(0.56, 0.66)), 2, 2);
    }
    person(p, QPointF(W * 0.5, H * 0.62), H * 0.2, QColor(0x6A, 0x4A, 0x2A), Pose::Sitting,
           QColor(0xFF, 0xD8, 0x79));
    // The judge's chain glinting.
    p.setPen(QPen(colours::gold, 3));
    p.setBrush(Qt::NoBrush);
    // The arc starts at nine o'clock and runs anticlockwise through six to three, in sixteenths of
    // a degree, so it is the lower half: a chain that hangs. It lies at the shoulders of a figure
    // of 0.2 of the height sitting at 0.62; changing the figure means moving the chain.
    p.drawArc(QRectF(W * 0.49, H * 0.51, W * 0.02, H * 0.03), 180 * 16, 180 * 16);
    finish(p, rng, QColor(0xFF, 0xC8, 0x90), 20, 0.7);
    return image;
}

// The front wall of the building runs from 0.18 to 0.54 of the height, and the yard starts exactly
// there. The eight windows are set into the wall at even distances.
QImage chapter20() // the counting house yard: the open ledger on a trestle beside broken carts
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(120);
    sky(p, QColor(0x7A, 0x9A, 0xB8), QColor(0xD8, 0xD0, 0xB8), QColor(0xA8, 0x98, 0x7A));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x8A, 0x7A, 0x66));
    p.drawRect(QRectF(0, H * 0.18, W, H * 0.36));
    for (int i = 0; i < 8; ++i)
        p.fillRect(QRectF(W * (0.05 + i * 0.12), H * 0.26, W * 0.05, H * 0.14),
                   QColor(0x3A, 0x30, 0x2A));
    QLinearGradient yard(0, H * 0.54, 0, H);
    yard.setColorAt(0, QColor(0xA8, 0x98, 0x80));
    yard.setColorAt(1, QColor(0x5A, 0x4E, 0x40));
    p.fillRect(QRectF(0, H * 0.54, W, H * 0.46), yard);
    // The ledger on its trestle.
    table(p, QRectF(W * 0.08, H * 0.66, W * 0.34, H * 0.03), QColor(0x6A, 0x4A, 0x30));
    // The book is seen from above although the trestle is seen from the side. It reaches over the
    // tabletop, so it has to be painted after the table.
    book(p, rng, QPointF(W * 0.25, H * 0.6), W * 0.26, QColor(0x6A, 0x1E, 0x1A));
    // The carts with their wheels off, the wheels leaning beside them.
    for (int i = 0; i < 3; ++i) {
        // Passing false puts the cart on blocks. The three carts get larger and lower to the
        // right, 0.12 to 0.16 of the width, and each has one loose wheel to its left that moves by
        // the same steps.
        cart(p, QPointF(W * (0.56 + i * 0.15), H * (0.7 + i * 0.06)), W * (0.12 + i * 0.02), false,
             QColor(0x7A, 0x5A, 0x3A));
        wheel(p, QPointF(W * (0.5 + i * 0.15), H * (0.8 + i * 0.06)), W * 0.03,
              QColor(0x5A, 0x3E, 0x26));
    }
    person(p, QPointF(W * 0.45, H * 0.95), H * 0.3, QColor(0x3A, 0x2A, 0x36));
    person(p, QPointF(W * 0.1, H * 0.97), H * 0.28, QColor(0xD8, 0xC8, 0x8A));
    finish(p, rng, QColor(0xFF, 0xFF, 0xF0), 20, 0.55);
    return image;
}

QImage
chapter21() // sunrise on the dam road: the seal in an open box on a lantern cart, a crow on the rim
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(121);
    sky(p, QColor(0x3A, 0x4A, 0x7A), QColor(0xFF, 0xB0, 0x7A), QColor(0xC8, 0x7A, 0x5A));
    // The sun's glow comes before the hills and the dam, which then cover its lower part, so it
    // seems to stand behind them.
    softGlow(p, QPointF(W * 0.78, H * 0.45), W * 0.3, QColor(0xFF, 0xD0, 0x90, 180));
    land(p, rng, H * 0.5, H * 0.08, 10, false, QColor(0x4A, 0x3A, 0x44));
    damWall(p, H * 0.5, H * 0.62, QColor(0x8A, 0x76, 0x6A));
    QLinearGradient road(0, H * 0.62, 0, H);
    road.setColorAt(0, QColor(0x9A, 0x80, 0x6A));
    road.setColorAt(1, QColor(0x4A, 0x3A, 0x30));
    p.fillRect(QRectF(0, H * 0.62, W, H * 0.38), road);
    // The cart with its lanterns and the open box.
    cart(p, QPointF(W * 0.48, H * 0.86), W * 0.4, true, QColor(0x6A, 0x4A, 0x3A));
    for (int i = 0; i < 4; ++i)
        lantern(p, QPointF(W * (0.32 + i * 0.045), H * 0.74), 12);
    // The box goes first, then the seal, centred on its rim at 0.7 of the height, then the crow,
    // whose feet are on the same rim near the right corner. The open lid, drawn with the box, ends
    // up behind both.
    strongbox(p, QRectF(W * 0.5, H * 0.7, W * 0.14, H * 0.08), true);
    sealWheel(p, QPointF(W * 0.57, H * 0.7), W * 0.03);
    perchedCrow(p, QPointF(W * 0.63, H * 0.7), 40);
    person(p, QPointF(W * 0.2, H * 0.96), H * 0.34, QColor(0x5A, 0x7A, 0x9A), Pose::Standing,
           QColor(0xFF, 0xD0, 0x90));
    finish(p, rng, QColor(0xFF, 0xE0, 0xB0), 30, 0.6);
    return image;
}

// A mountain pass: switchbacks climbing into cloud.
void passRoad(QPainter &p, Rng &rng, double top, const QColor &road)
{
    // The path starts at the bottom centre and climbs in seven equal stages, the last one ending
    // at top. From 800 to 144, as in chapter22, that is about 94 px per stage.
    QPainterPath path;
    path.moveTo(W * 0.5, H);
    double x = W * 0.5;
    for (int turn = 0; turn < 7; ++turn) {
        const double y = H - (H - top) * (turn + 1) / 7.0;
        // Even turns lie on the left, at 0.28 to 0.33 of the width, odd ones on the right, at 0.63
        // to 0.68. The jitter always points inwards, so the bends stay on the mountain.
        x = turn % 2 == 0 ? W * (0.28 + rng.range(0, 0.05)) : W * (0.68 - rng.range(0, 0.05));
        path.lineTo(x, y);
    }
    // Round joins keep the sharp bends from ending in long points, which a mitred stroke of this
    // width could produce.
    p.setPen(QPen(road, 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

QImage
chapter22() // long shadow pass: switchbacks under rockfall, the fort below, the mountain's shadow
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(122);
    sky(p, QColor(0x8A, 0x9A, 0xB0), QColor(0xD0, 0xD4, 0xD8), QColor(0x8A, 0x8A, 0x8A));
    QPainterPath peak;
    peak.moveTo(-10, H);
    peak.lineTo(W * 0.2, H * 0.3);
    peak.lineTo(W * 0.45, H * 0.05);
    peak.lineTo(W * 0.7, H * 0.28);
    peak.lineTo(W * 1.02, H * 0.5);
    peak.lineTo(W * 1.02, H);
    peak.closeSubpath();
    QLinearGradient rock(0, 0, W, 0);
    rock.setColorAt(0, QColor(0x6A, 0x66, 0x6A));
    rock.setColorAt(1, QColor(0x3A, 0x38, 0x3E));
    p.setPen(Qt::NoPen);
    p.setBrush(rock);
    p.drawPath(peak);
    passRoad(p, rng, H * 0.18, QColor(0x9A, 0x90, 0x84));
    // Rockfall over the road.
    for (int i = 0; i < 40; ++i)
        stoneBlock(p,
                   QRectF(W * rng.range(0.25, 0.7), H * rng.range(0.2, 0.7), rng.range(14, 36),
                          rng.range(10, 26)),
                   QColor(0x7A, 0x74, 0x70));
    // Cloud at the top, the shadow across the road.
    for (int i = 0; i < 10; ++i) {
        QRadialGradient puff(QPointF(W * rng.range(0.2, 0.8), H * rng.range(0.05, 0.2)), W * 0.15);
        puff.setColorAt(0, QColor(0xF0, 0xF0, 0xF4, 170));
        puff.setColorAt(1, QColor(0xF0, 0xF0, 0xF4, 0));
        p.setBrush(puff);
        p.drawRect(QRectF(0, 0, W, H * 0.4));
    }
    // The shadow starts at the summit, the same point as the peak's highest vertex, and spreads to
    // the lower right. Being translucent, it darkens rock, road and fallen stones alike, so it has
    // to come after them.
    QPainterPath shadow;
    shadow.moveTo(W * 0.45, H * 0.05);
    shadow.lineTo(W * 1.02, H * 0.4);
    shadow.lineTo(W * 1.02, H);
    shadow.lineTo(W * 0.3, H);
    shadow.closeSubpath();
    p.setBrush(QColor(0x0A, 0x0A, 0x1A, 110));
    p.drawPath(shadow);
    // The fort and its gate at the foot.
    p.setBrush(QColor(0x3A, 0x32, 0x2E));
    p.drawRect(QRectF(W * 0.36, H * 0.8, W * 0.28, H * 0.2));
    // Six battlements of 0.03 at a spacing of 0.05 run from 0.36 to 0.64 of the width, exactly the
    // width of the fort, and stand on its top edge at 0.8.
    for (int i = 0; i < 6; ++i)
        p.drawRect(QRectF(W * (0.36 + i * 0.05), H * 0.77, W * 0.03, H * 0.03));
    p.setBrush(QColor(0x1A, 0x1A, 0x1E));
    p.drawRect(QRectF(W * 0.47, H * 0.86, W * 0.06, H * 0.14));
    person(p, QPointF(W * 0.24, H * 0.98), H * 0.26, QColor(0x4A, 0x2A, 0x1E), Pose::Standing,
           QColor(0xF4, 0x7E, 0x42));
    finish(p, rng, QColor(0xFF, 0xFF, 0xFF), 0, 0.6);
    return image;
}

QImage chapter23() // the inn: a map of the pass across two tables, weighted with mugs, every chair
                   // round it
{
    // The map is drawn as if tilted up from the tabletop: its far edge is shorter than the near
    // one, which lies along the table's upper edge at 0.6 of the height.
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(123);
    innRoom(p, rng);
    table(p, QRectF(W * 0.15, H * 0.6, W * 0.7, H * 0.05), QColor(0x7A, 0x54, 0x36));
    // The map.
    QPainterPath map;
    map.moveTo(W * 0.2, H * 0.48);
    map.lineTo(W * 0.8, H * 0.46);
    map.lineTo(W * 0.84, H * 0.6);
    map.lineTo(W * 0.16, H * 0.61);
    map.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE0, 0xD0, 0xA8));
    p.drawPath(map);
    p.setPen(QPen(QColor(0x6A, 0x4A, 0x2A), 3));
    p.setBrush(Qt::NoBrush);
    // The route moves right in eight steps. Odd steps are raised by 0.05 of the height, and the
    // line climbs by another 0.005 per step, so it is a zigzag that ends at 0.77 of the width and
    // slightly higher than it started.
    QPainterPath route;
    route.moveTo(W * 0.25, H * 0.58);
    for (int i = 1; i <= 8; ++i)
        route.lineTo(W * (0.25 + i * 0.065), H * (0.58 - (i % 2) * 0.05 - i * 0.005));
    p.drawPath(route);
    for (int i = 0; i < 3; ++i) {
        QPainterPath peak;
        peak.moveTo(W * (0.4 + i * 0.1), H * 0.53);
        peak.lineTo(W * (0.43 + i * 0.1), H * 0.49);
        peak.lineTo(W * (0.46 + i * 0.1), H * 0.53);
        p.drawPath(peak);
    }
    // Mugs on the corners.
    p.setPen(Qt::NoPen);
    // Each point is where a mug stands: the body goes from 30 px above it to 2 px below. The
    // points lie near the four corners of the map and have to follow if the map changes.
    for (const QPointF at : {QPointF(W * 0.2, H * 0.46), QPointF(W * 0.79, H * 0.44),
                             QPointF(W * 0.16, H * 0.58), QPointF(W * 0.83, H * 0.57)}) {
        p.setBrush(QColor(0x6A, 0x6A, 0x72));
        p.drawRoundedRect(QRectF(at.x() - 14, at.y() - 30, 28, 32), 4, 4);
    }
    // Everyone round it.
    for (int i = 0; i < 9; ++i) {
        // The nine guests sit on the near side of the table and are painted over it. They do not
        // hide the map: the tallest, 0.4 of the height and sitting at 0.94, reaches up to 0.94 -
        // 0.288, about 0.65, the lower edge of the tabletop.
        const double x = W * (0.08 + i * 0.105);
        person(p, QPointF(x, H * (0.98 - (i % 2) * 0.04)), H * rng.range(0.3, 0.4),
               mix(QColor(0x3A, 0x2A, 0x22), QColor(0x2A, 0x3A, 0x4A), rng.unit()), Pose::Sitting,
               lampLight);
    }
    finish(p, rng, lampLight, 20, 0.7);
    return image;
}

// Both books have the same size and lie mirrored around the centre, at 0.33 and 0.67 of the width.
// With their covers they are about 0.276 wide, which leaves a gap of roughly 0.064 between them.
QImage chapter24() // the dry archive: the old copy and the new side by side on a stone table
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(124);
    room(p, QColor(0x3A, 0x3E, 0x44), QColor(0x4A, 0x48, 0x44), H * 0.62);
    // River light moving over the walls.
    p.save();
    // Screen turns the pale strokes into light on the wall. Their alpha is between 20 and 69, so
    // only crossings become bright. The restore brings back normal painting before the table.
    p.setCompositionMode(QPainter::CompositionMode_Screen);
    for (int i = 0; i < 30; ++i) {
        p.setPen(QPen(QColor(0x8A, 0xC8, 0xE0, rng.below(50) + 20), rng.range(2, 6)));
        const double y = rng.range(0, H * 0.6);
        const double x = rng.range(0, W);
        p.drawLine(QPointF(x, y), QPointF(x + rng.range(40, 120), y + rng.range(-6, 6)));
    }
    p.restore();
    // The stone table.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x6A, 0x66, 0x60));
    p.drawRect(QRectF(W * 0.14, H * 0.66, W * 0.72, H * 0.06));
    p.setBrush(QColor(0x4A, 0x46, 0x42));
    p.drawRect(QRectF(W * 0.2, H * 0.72, W * 0.08, H * 0.28));
    p.drawRect(QRectF(W * 0.72, H * 0.72, W * 0.08, H * 0.28));
    // The glow lies behind the books and over the table, since it comes between the two.
    softGlow(p, QPointF(W * 0.5, H * 0.58), W * 0.3, QColor(0xB8, 0xE0, 0xF0, 90));
    book(p, rng, QPointF(W * 0.33, H * 0.6), W * 0.26, QColor(0x4A, 0x3A, 0x2A)); // the old copy
    book(p, rng, QPointF(W * 0.67, H * 0.6), W * 0.26, QColor(0x2A, 0x4A, 0x6A)); // the new copy
    finish(p, rng, QColor(0xC8, 0xE8, 0xFF), 40);
    return image;
}

// --------------------------------------------------------------------------------------------
// Scene pictures

QImage sceneBeds() // cots in every room, on the landing and along the bar, everyone dry and asleep
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(205);
    innRoom(p, rng);
    // A translucent dark layer over the floor of the shared inn room dims it for the night, from
    // the floor line down, while the wall and the lanterns keep their light.
    p.fillRect(QRectF(0, H * 0.6, W, H * 0.4), QColor(0x2A, 0x1E, 0x16, 160));
    for (int row = 0; row < 4; ++row) {
        for (int i = 0; i < 6; ++i) {
            // Four rows of six cots, painted from the back to the front. The scale grows from 0.6
            // to 1.05, and each row lies 0.1 of the height lower. Cots start about 205 px apart
            // and are at most 158 px long, so neighbours do not touch.
            const double s = 0.6 + row * 0.15;
            // Odd rows are moved right by 0.06 of the width, so the cots do not stand in straight
            // columns.
            const double x = W * (0.03 + i * 0.165) + (row % 2) * W * 0.06;
            const double y = H * (0.6 + row * 0.1);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x5A, 0x44, 0x2E));
            p.drawRect(QRectF(x, y, 150 * s, 12 * s));
            p.setBrush(mix(QColor(0x8A, 0x3A, 0x2A), QColor(0x3A, 0x5A, 0x7A), rng.unit()));
            p.drawRoundedRect(QRectF(x + 4 * s, y - 16 * s, 120 * s, 20 * s), 8 * s, 8 * s);
            p.setBrush(mix(QColor(0xC8, 0x98, 0x70), QColor(0x8A, 0x5A, 0x3A), rng.unit()));
            p.drawEllipse(QPointF(x + 134 * s, y - 8 * s), 11 * s, 10 * s);
        }
    }
    // The landing above with more cots.
    p.fillRect(QRectF(0, H * 0.36, W * 0.5, H * 0.04), QColor(0x3A, 0x28, 0x1C));
    // The four cots end at 0.36 of the height, the upper edge of the landing painted just before.
    for (int i = 0; i < 4; ++i) {
        p.setBrush(QColor(0x6A, 0x5A, 0x3A));
        p.drawRoundedRect(QRectF(W * (0.03 + i * 0.11), H * 0.33, W * 0.09, H * 0.03), 6, 6);
    }
    person(p, QPointF(W * 0.86, H * 0.62), H * 0.3, QColor(0x6A, 0x5A, 0x3A), Pose::Standing,
           lampLight);
    finish(p, rng, lampLight, 15, 0.7);
    return image;
}

// Lake, dam and meadow are layered as in chapter06, but here the crest is at 0.36 and the water
// bursts through the middle. The torrent comes after the dam, because it has to cover the wall
// below the gate.
QImage sceneSpillway() // the spillway gate open, a white wall of water over the meadows
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(206);
    sky(p, QColor(0x1A, 0x20, 0x2A), QColor(0x4A, 0x52, 0x5A), QColor(0x2A, 0x2E, 0x34));
    water(p, rng, QRectF(0, H * 0.2, W, H * 0.16), QColor(0x4A, 0x3A, 0x26),
          QColor(0x6A, 0x5A, 0x40));
    damWall(p, H * 0.36, H * 0.6, QColor(0x6A, 0x66, 0x62));
    // The torrent through the open gate.
    QPainterPath torrent;
    torrent.moveTo(W * 0.4, H * 0.38);
    torrent.lineTo(W * 0.6, H * 0.38);
    // The right bank of the torrent bends outwards and leaves the picture at 0.9 of the height.
    // The left bank further down uses the same control points mirrored, x against 1 - x, in
    // reverse order, so a change to one side needs the same change on the other.
    torrent.cubicTo(W * 0.64, H * 0.6, W * 0.8, H * 0.8, W * 1.02, H * 0.9);
    torrent.lineTo(W * 1.02, H);
    torrent.lineTo(-W * 0.02, H);
    torrent.lineTo(-W * 0.02, H * 0.9);
    torrent.cubicTo(W * 0.2, H * 0.8, W * 0.36, H * 0.6, W * 0.4, H * 0.38);
    torrent.closeSubpath();
    QLinearGradient foam(0, H * 0.38, 0, H);
    foam.setColorAt(0, QColor(0xE8, 0xF0, 0xF4));
    foam.setColorAt(0.5, QColor(0xC8, 0xD8, 0xE0));
    foam.setColorAt(1, QColor(0x6A, 0x8A, 0x9A));
    p.setPen(Qt::NoPen);
    p.setBrush(foam);
    p.drawPath(torrent);
    for (int i = 0; i < 200; ++i) {
        // The alpha goes from 60 to 179. Drops are spread over the middle half of the picture and
        // over nearly the full fall, which softens the hard edges of the torrent.
        p.setBrush(QColor(255, 255, 255, rng.below(120) + 60));
        p.drawEllipse(QPointF(W * rng.range(0.25, 0.75), H * rng.range(0.4, 0.95)), rng.range(2, 9),
                      rng.range(2, 6));
    }
    // The raised gate and the wheel with two figures hauling it.
    p.setBrush(QColor(0x8A, 0x4A, 0x26));
    // The raised gate is slightly wider than the opening, 0.39 to 0.61 against 0.4 to 0.6, and
    // hangs above the crest. The two figures next to it have their feet on the crest line at 0.36.
    p.drawRect(QRectF(W * 0.39, H * 0.16, W * 0.22, H * 0.06));
    wheel(p, QPointF(W * 0.72, H * 0.3), W * 0.04, QColor(0x7A, 0x4A, 0x2A));
    person(p, QPointF(W * 0.68, H * 0.36), H * 0.16, QColor(0x2A, 0x3A, 0x36));
    person(p, QPointF(W * 0.77, H * 0.36), H * 0.15, QColor(0x6A, 0x2A, 0x1A));
    finish(p, rng, QColor(0xE8, 0xF0, 0xFF), 40, 0.65);
    return image;
}

QImage
sceneRelease() // the village walking uphill by lantern light; at dawn the gates let the lake down
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(207);
    sky(p, QColor(0x12, 0x18, 0x34), QColor(0x8A, 0x6A, 0x7A), QColor(0xE8, 0xA8, 0x7A));
    // The dam in the distance with its gates running.
    damWall(p, H * 0.3, H * 0.42, QColor(0x5A, 0x56, 0x5A));
    for (int i = 0; i < 3; ++i) {
        // The jets fade to zero alpha at 0.5 of the height, so they end in mist. The hillside
        // comes later and covers what lies behind it.
        QLinearGradient jet(0, H * 0.36, 0, H * 0.5);
        jet.setColorAt(0, QColor(0xE8, 0xF0, 0xF4));
        jet.setColorAt(1, QColor(0x8A, 0xA8, 0xB8, 0));
        p.fillRect(QRectF(W * (0.4 + i * 0.08), H * 0.36, W * 0.03, H * 0.14), jet);
    }
    // The hillside and the path up it.
    land(p, rng, H * 0.58, H * 0.1, 10, false, QColor(0x1A, 0x1E, 0x26));
    QPainterPath path;
    path.moveTo(W * 0.05, H);
    path.cubicTo(W * 0.3, H * 0.8, W * 0.6, H * 0.78, W * 0.92, H * 0.56);
    p.setPen(QPen(QColor(0x4A, 0x44, 0x40), 18, Qt::SolidLine, Qt::RoundCap));
    // The path is stroked here and then used again to place the procession, so it must be drawn
    // without a fill, which would colour the area under the curve.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    // The procession with lanterns, carts and goats.
    for (int i = 0; i < 16; ++i) {
        // t goes from 0.05 to 0.92 and so stays within the 0 to 1 that pointAtPercent() accepts.
        // The same t sets the size: about 155 px at the start of the path and 64 px near its upper
        // end, so the line seems to climb into the distance.
        const double t = 0.05 + i * 0.058;
        const QPointF at = path.pointAtPercent(t);
        const double size = H * (0.2 - t * 0.13);
        // True for i = 3, 8 and 13, so three carts roll among 13 walkers. The cart ends this pass
        // of the loop, because figure and lantern belong to the walkers only.
        if (i % 5 == 3) {
            cart(p, at, size * 0.9, true, QColor(0x5A, 0x40, 0x2A));
            continue;
        }
        person(p, at, size, QColor(0x1A, 0x1A, 0x22), Pose::Standing, lampLight);
        // The lantern is held beside the body at just over half its height. Its size has a fixed
        // part of 4 px, so the farthest ones remain points of light.
        lantern(p, at + QPointF(size * 0.2, -size * 0.55), 4 + size * 0.05);
    }
    finish(p, rng, lampLight, 25, 0.7);
    return image;
}

void foldedDeed(QPainter &p, QPointF centre, double width, double angle, const QColor &seal)
{
    // Everything is drawn around the origin and then moved and turned, so that the paper, the fold
    // and the seal stay together. The restore makes it possible to call this repeatedly with
    // different angles.
    p.save();
    p.translate(centre);
    p.rotate(angle);
    p.setPen(QPen(QColor(0x6A, 0x52, 0x34), 2));
    QLinearGradient paper(-width / 2, 0, width / 2, 0);
    paper.setColorAt(0, QColor(0xC8, 0xB0, 0x84));
    // The brightest stop is in the middle, the same place as the fold line at x = 0, so the two
    // halves seem to bend away from the crease.
    paper.setColorAt(0.5, QColor(0xE8, 0xD8, 0xB0));
    paper.setColorAt(1, QColor(0xA8, 0x8A, 0x5E));
    p.setBrush(paper);
    p.drawRect(QRectF(-width / 2, -width * 0.3, width, width * 0.6));
    p.drawLine(QPointF(0, -width * 0.3), QPointF(0, width * 0.3));
    p.setPen(Qt::NoPen);
    p.setBrush(seal);
    p.drawEllipse(QPointF(width * 0.2, width * 0.08), width * 0.09, width * 0.09);
    p.restore();
}

// The open chest comes before the deeds, so that they lie over its front edge and in front of the
// raised lid. The glow is painted earlier still and shines from behind it.
QImage sceneOriginals() // the strongbox open on forty-one folded deeds, each with its family's seal
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(213);
    room(p, QColor(0x3A, 0x34, 0x30), QColor(0x26, 0x22, 0x20), H * 0.7);
    brazier(p, QPointF(W * 0.12, H * 0.5), 30);
    brazier(p, QPointF(W * 0.88, H * 0.5), 30);
    softGlow(p, QPointF(W * 0.5, H * 0.56), W * 0.3, QColor(0xFF, 0xD0, 0x80, 120));
    strongbox(p, QRectF(W * 0.28, H * 0.5, W * 0.44, H * 0.34), true);
    // The deeds inside and spilling over its rim.
    for (int i = 0; i < 22; ++i) {
        // The 22 deeds are scattered around the rim of the chest at half the height, from 0.46 to
        // 0.56. Sideways they keep to 0.32 to 0.68 of the width, within the chest's 0.28 to 0.72.
        // One large deed is then shown upright in front of the lid.
        const QPointF at(W * rng.range(0.32, 0.68), H * rng.range(0.46, 0.56));
        foldedDeed(p, at, W * 0.07, rng.range(-25, 25),
                   mix(QColor(0xA8, 0x1E, 0x1A), QColor(0x2A, 0x4A, 0x8A), rng.unit()));
    }
    foldedDeed(p, QPointF(W * 0.5, H * 0.3), W * 0.14, -4, QColor(0xA8, 0x1E, 0x1A));
    finish(p, rng, QColor(0xFF, 0xD8, 0x90), 40);
    return image;
}

QImage sceneCancellation() // forged pages stamped one by one in red: VOID
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(214);
    QRadialGradient wood(W * 0.5, H * 0.45, W * 0.7);
    wood.setColorAt(0, QColor(0x5A, 0x40, 0x2A));
    wood.setColorAt(1, QColor(0x10, 0x0A, 0x08));
    p.fillRect(QRectF(0, 0, W, H), wood);
    for (int i = 0; i < 4; ++i) {
        // The sheets are 0.2 wide at a spacing of 0.16, so each covers the right edge of the one
        // before it. That is why the stamp is painted inside the loop: a stamp also has to slip
        // under the next sheet.
        const QPointF centre(W * (0.26 + i * 0.16), H * (0.52 + (i % 2) * 0.04));
        const double angle = rng.range(-8, 8);
        sheet(p, rng, centre, QSizeF(W * 0.2, H * 0.56), angle, QColor(0xE0, 0xD4, 0xB4),
              QColor(0x2A, 0x1E, 0x3A));
        p.save();
        p.translate(centre);
        // sheet() has restored the painter, so the centre and the angle are applied again. The
        // stamp gets the sheet's own angle and another 18 degrees anticlockwise, so it stays
        // slanted in relation to the page.
        p.rotate(angle - 18);
        p.setPen(QPen(QColor(0xC8, 0x1E, 0x1A, 220), 6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(-W * 0.075, -H * 0.05, W * 0.15, H * 0.1), 10, 10);
        QFont font(QStringLiteral("Cormorant"));
        // A pixel size ties the letters to the picture and not to a screen resolution: 0.07 * 800
        // gives 56 px, inside the 80 px high frame. If the font is not installed Qt picks a
        // substitute, and the word then looks different.
        font.setPixelSize(int(H * 0.07));
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(-W * 0.075, -H * 0.05, W * 0.15, H * 0.1), Qt::AlignCenter,
                   QStringLiteral("VOID"));
        p.setPen(QPen(QColor(0xC8, 0x1E, 0x1A, 150), 5));
        p.drawLine(QPointF(-W * 0.09, H * 0.24), QPointF(W * 0.09, -H * 0.24));
        p.restore();
    }
    // The stamp raised over the last page.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4A, 0x2E, 0x1A));
    p.drawRoundedRect(QRectF(W * 0.8, H * 0.08, W * 0.06, H * 0.16), 12, 12);
    p.setBrush(QColor(0xC8, 0x1E, 0x1A));
    p.drawRect(QRectF(W * 0.79, H * 0.24, W * 0.08, H * 0.03));
    finish(p, rng, lampLight, 0, 0.7);
    return image;
}

// The distant range is jagged and grey, the near hills soft and green. The road then crosses the
// picture from edge to edge, and the people are placed on its curve.
QImage
sceneDelegation() // the delegation crossing the border stone into Ostle, a lantern at its head
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(215);
    sky(p, QColor(0x6A, 0x78, 0x8A), QColor(0xE0, 0xC8, 0x9A), QColor(0x8A, 0x7A, 0x66));
    land(p, rng, H * 0.42, H * 0.14, 10, true, QColor(0x5A, 0x60, 0x6A));
    land(p, rng, H * 0.6, H * 0.06, 8, false, QColor(0x6A, 0x72, 0x4A));
    QPainterPath road;
    road.moveTo(W * 0.0, H * 0.9);
    road.cubicTo(W * 0.3, H * 0.7, W * 0.6, H * 0.72, W * 1.0, H * 0.62);
    // The road is 40 px wide and the curve runs along its middle. The figures are put 12 px lower
    // than the curve, which keeps their feet on the near half of the road.
    p.setPen(QPen(QColor(0xB8, 0xA8, 0x88), 40, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(road);
    stoneBlock(p, QRectF(W * 0.46, H * 0.56, W * 0.05, H * 0.14), QColor(0x8A, 0x84, 0x7A),
               QStringLiteral("ring"));
    for (int i = 0; i < 12; ++i) {
        // t goes from 0.35 to 0.9, within the allowed range of 0 to 1, and the size falls from
        // 0.24 to about 0.16 of the height with it. The figure with the lantern has its own place
        // at 0.3 and is slightly larger, and it is painted after the others.
        const double t = 0.35 + i * 0.05;
        const QPointF at = road.pointAtPercent(t);
        const double size = H * (0.24 - (t - 0.35) * 0.15);
        person(p, at + QPointF(0, 12), size,
               mix(QColor(0x6A, 0x4A, 0x2E), QColor(0x3A, 0x4A, 0x5A), rng.unit()), Pose::Standing,
               QColor(0xFF, 0xE0, 0xB0));
    }
    const QPointF head = road.pointAtPercent(0.3);
    person(p, head + QPointF(0, 12), H * 0.26, QColor(0x2A, 0x4A, 0x6A), Pose::Standing,
           QColor(0x8F, 0x9B, 0xFF));
    lantern(p, head + QPointF(22, -H * 0.16), 14);
    finish(p, rng, QColor(0xFF, 0xF0, 0xD0), 20, 0.55);
    return image;
}

// The bank covers the canvas from 0.6 of the height, slightly above the water's lower end at 0.62,
// so there is no gap between them.
QImage scenePriority() // a long line on the bank, claims on scraps of paper, elders first, by
                       // lantern light
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(219);
    sky(p, QColor(0x10, 0x10, 0x2A), QColor(0x5A, 0x3A, 0x4A), QColor(0x1A, 0x14, 0x1A));
    water(p, rng, QRectF(0, H * 0.46, W, H * 0.16), QColor(0x0C, 0x12, 0x1E),
          QColor(0x3A, 0x3A, 0x5A));
    QLinearGradient bank(0, H * 0.6, 0, H);
    bank.setColorAt(0, QColor(0x3A, 0x34, 0x2A));
    bank.setColorAt(1, QColor(0x14, 0x12, 0x0E));
    p.fillRect(QRectF(0, H * 0.6, W, H * 0.4), bank);
    // The queue winding back along the bank.
    QPainterPath line;
    line.moveTo(W * 0.9, H * 0.95);
    line.cubicTo(W * 0.6, H * 0.8, W * 0.4, H * 0.75, W * 0.05, H * 0.66);
    for (int i = 0; i < 22; ++i) {
        // With 22 people and a divisor of 21, t covers exactly 0 to 1, which is the full range
        // pointAtPercent() accepts; another count needs another divisor. The size falls from 0.34
        // to 0.1 of the height towards the far end.
        const double t = i / 21.0;
        const QPointF at = line.pointAtPercent(t);
        const double size = H * (0.34 - t * 0.24);
        // The first four are the nearest and largest, and only their lighter cloak sets the elders
        // apart.
        const bool elder = i < 4;
        person(p, at, size, elder ? QColor(0x6A, 0x5A, 0x4A) : QColor(0x2A, 0x26, 0x2E),
               Pose::Standing, lampLight);
        if (i % 3 == 0)
            lantern(p, at + QPointF(size * 0.2, -size * 0.55), 3 + size * 0.05);
        // Needed in each pass, since the lantern of some people leaves its pen set and the scrap
        // of paper would then get an outline. Every third person has one, eight in all.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE8, 0xDC, 0xC0));
        p.drawRect(QRectF(at.x() - size * 0.2, at.y() - size * 0.5, size * 0.12, size * 0.08));
    }
    // The court's stones ahead of them.
    stoneBlock(p, QRectF(W * 0.78, H * 0.5, W * 0.1, H * 0.05), QColor(0x7A, 0x74, 0x6E));
    finish(p, rng, lampLight, 30);
    return image;
}

// The stone fills the right half and the ledger the left, so the same names appear in two places.
// Both are painted over the hills, and the people come near the edges.
QImage sceneNamesFirst() // names written back into the ledger and cut again into the memorial stone
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(220);
    sky(p, QColor(0x7A, 0x9A, 0xB8), QColor(0xE0, 0xD8, 0xC0), QColor(0x9A, 0x8A, 0x70));
    land(p, rng, H * 0.6, H * 0.06, 8, false, QColor(0x6A, 0x7A, 0x4A));
    // The memorial stone with rows of names.
    QPainterPath stone;
    stone.moveTo(W * 0.5, H * 0.82);
    stone.lineTo(W * 0.52, H * 0.18);
    stone.quadTo(W * 0.7, H * 0.1, W * 0.88, H * 0.18);
    stone.lineTo(W * 0.9, H * 0.82);
    stone.closeSubpath();
    QLinearGradient face(W * 0.5, 0, W * 0.9, 0);
    face.setColorAt(0, QColor(0xA8, 0xA4, 0x9C));
    face.setColorAt(1, QColor(0x6A, 0x66, 0x60));
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawPath(stone);
    p.setPen(QPen(QColor(0x3A, 0x36, 0x32), 3, Qt::SolidLine, Qt::RoundCap));
    for (int row = 0; row < 14; ++row) {
        const double y = H * (0.24 + row * 0.04);
        for (int col = 0; col < 3; ++col) {
            const double x = W * (0.56 + col * 0.11);
            // The marks are 0.05 to 0.09 of the width long at a column spacing of 0.11, so two
            // columns never run together. The last one ends at 0.78 + 0.09 = 0.87 at the most,
            // still on the stone.
            p.drawLine(QPointF(x, y), QPointF(x + W * rng.range(0.05, 0.09), y));
        }
    }
    person(p, QPointF(W * 0.94, H * 0.96), H * 0.3, QColor(0x4A, 0x5A, 0x3A));
    // The copyist and the ledger before the stone.
    table(p, QRectF(W * 0.06, H * 0.7, W * 0.38, H * 0.03), QColor(0x6A, 0x4A, 0x30));
    // The book is larger than the tabletop is high, so it is painted after the table and the
    // copyist after both.
    book(p, rng, QPointF(W * 0.25, H * 0.64), W * 0.28, QColor(0x2A, 0x4A, 0x6A));
    person(p, QPointF(W * 0.1, H * 0.98), H * 0.4, QColor(0xD8, 0xC8, 0x8A), Pose::Standing,
           QColor(0xFF, 0xD8, 0x79));
    for (int i = 0; i < 5; ++i)
        p.fillRect(QRectF(W * (0.58 + i * 0.07), H * 0.84, 8, 14), QColor(0xE8, 0x80, 0x90));
    finish(p, rng, QColor(0xFF, 0xFF, 0xF0), 20, 0.55);
    return image;
}

// The forge takes the left 30 percent and the carts start beside it and move away to the right.
// Fire and sparks are painted over the dark building.
QImage sceneCartsFirst() // the forge ringing, carts rolling out on new wheels with ploughs and seed
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(221);
    sky(p, QColor(0x8A, 0xA8, 0xC8), QColor(0xE8, 0xD0, 0xA8), QColor(0xA8, 0x8A, 0x6A));
    land(p, rng, H * 0.55, H * 0.08, 10, false, QColor(0x7A, 0x7A, 0x4A));
    // The forge on the left.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3A, 0x30, 0x2A));
    p.drawRect(QRectF(0, H * 0.3, W * 0.3, H * 0.5));
    softGlow(p, QPointF(W * 0.16, H * 0.62), W * 0.14, QColor(0xFF, 0x8A, 0x30, 200));
    p.setBrush(QColor(0xFF, 0xA0, 0x40));
    p.drawRect(QRectF(W * 0.1, H * 0.56, W * 0.12, H * 0.1));
    for (int i = 0; i < 20; ++i) {
        p.setBrush(QColor(0xFF, 0xD0, 0x70, 220));
        p.drawEllipse(QPointF(W * rng.range(0.1, 0.3), H * rng.range(0.4, 0.6)), 2, 2);
    }
    // Carts rolling off with ploughs and sacks.
    for (int i = 0; i < 3; ++i) {
        const QPointF base(W * (0.45 + i * 0.2), H * (0.78 - i * 0.06));
        // The carts get smaller and higher with i: their widths are 248, about 205 and 161 px.
        // Sacks and drivers are measured by the cart's width, so each group shrinks as a whole.
        const double width = W * (0.2 - i * 0.035);
        cart(p, base, width, true, QColor(0x9A, 0x70, 0x44));
        for (int sack = 0; sack < 3; ++sack) {
            // cart() and person() end differently: the cart leaves its own pen, while the person
            // restores the painter. Clearing the pen here keeps the sacks without an outline.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xC8, 0xB0, 0x80));
            // Three sacks at a spacing of 0.25 of the cart's width. Their lower edge is at 0.2
            // above the base and the bed's upper edge at 0.22, so they sink slightly into the cart
            // and do not float.
            p.drawRoundedRect(QRectF(base.x() - width * 0.4 + sack * width * 0.25,
                                     base.y() - width * 0.42, width * 0.22, width * 0.22),
                              8, 8);
        }
        person(p, base + QPointF(width * 0.75, width * 0.25), width * 0.9,
               QColor(0x4A, 0x3A, 0x2E));
    }
    person(p, QPointF(W * 0.32, H * 0.9), H * 0.36, QColor(0x3A, 0x2A, 0x36), Pose::Standing,
           QColor(0xFF, 0xA0, 0x50));
    finish(p, rng, QColor(0xFF, 0xF0, 0xD0), 20, 0.55);
    return image;
}

// The crowds are drawn first and kept to the outer fifths of the picture. The people on the stones
// stand in a row at 0.64 of the height between them.
QImage sceneHandover() // at the ford the seal passes from hand to hand before the whole valley
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(222);
    ford(p, rng, QColor(0x4A, 0x6A, 0x9A), QColor(0xF0, 0xC8, 0x8A));
    for (int i = 0; i < 14; ++i) {
        person(p, QPointF(W * rng.range(0.0, 0.2), H * rng.range(0.72, 1.0)),
               H * rng.range(0.14, 0.22), QColor(0x3A, 0x44, 0x2E));
        person(p, QPointF(W * rng.range(0.8, 1.0), H * rng.range(0.72, 1.0)),
               H * rng.range(0.14, 0.22), QColor(0x5A, 0x3A, 0x2A));
    }
    // Keeper, courier and the three councillors on the stones.
    person(p, QPointF(W * 0.36, H * 0.64), H * 0.26, QColor(0x2A, 0x3A, 0x30), Pose::Standing,
           QColor(0xA7, 0xB6, 0x6D));
    person(p, QPointF(W * 0.47, H * 0.64), H * 0.25, QColor(0x14, 0x12, 0x18), Pose::Standing,
           QColor(0xAD, 0x77, 0xDC));
    for (int i = 0; i < 3; ++i)
        person(p, QPointF(W * (0.58 + i * 0.05), H * 0.64), H * 0.24,
               mix(QColor(0x4A, 0x6A, 0x3A), QColor(0x6A, 0x3A, 0x2A), i / 2.0));
    // The seal hangs at hand height between the figure at 0.47 and the first councillor at 0.58 of
    // the width, and is painted last so that no cloak covers it.
    sealWheel(p, QPointF(W * 0.53, H * 0.49), W * 0.025);
    finish(p, rng, QColor(0xFF, 0xF0, 0xD0), 20, 0.6);
    return image;
}

// Travellers on the pass road: a small roped party at the thaw, or a long summer caravan.
QImage journey(bool small)
{
    // The flag changes seed, palette, number of travellers, how they are drawn and the foreground,
    // while the land and the road keep the same shape parameters. That makes the two pictures read
    // as the same pass in two seasons.
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(small ? 224 : 225);
    if (small)
        sky(p, QColor(0xA8, 0xC0, 0xD8), QColor(0xE8, 0xE8, 0xE0), QColor(0xB8, 0xB8, 0xB0));
    else
        sky(p, QColor(0x5A, 0x8A, 0xC8), QColor(0xF0, 0xD8, 0xA0), QColor(0xC8, 0xA8, 0x7A));
    land(p, rng, H * 0.3, H * 0.24, 14, true,
         small ? QColor(0xD8, 0xDC, 0xE0) : QColor(0x7A, 0x6E, 0x66));
    land(p, rng, H * 0.55, H * 0.1, 10, false,
         small ? QColor(0xA8, 0xAC, 0xB0) : QColor(0x6A, 0x7A, 0x4A));
    QPainterPath road;
    road.moveTo(W * 0.1, H);
    road.cubicTo(W * 0.5, H * 0.8, W * 0.3, H * 0.55, W * 0.8, H * 0.35);
    p.setPen(QPen(small ? QColor(0x8A, 0x84, 0x7A) : QColor(0xC8, 0xB0, 0x88), 30, Qt::SolidLine,
                  Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(road);
    const int count = small ? 6 : 40;
    for (int i = 0; i < count; ++i) {
        // The small party starts at 0.12 and keeps 0.09 between riders, ending at 0.57. The
        // caravan goes from 0.04 to 0.976. Both stay below 1, the limit for pointAtPercent(); more
        // travellers need a smaller step.
        const double t = small ? 0.12 + i * 0.09 : 0.04 + i * 0.024;
        const QPointF at = road.pointAtPercent(t);
        // Size falls with t, so the road seems to lead away. The first rider has about 187 px and
        // the last about 108; at the far end of the caravan a walker is only about 36 px tall.
        const double size = H * (0.26 - t * 0.22);
        if (small) {
            // A mule under each rider, roped to the next.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x5A, 0x48, 0x3A));
            p.drawEllipse(
                QRectF(at.x() - size * 0.3, at.y() - size * 0.45, size * 0.6, size * 0.25));
            p.drawRect(
                QRectF(at.x() - size * 0.25, at.y() - size * 0.25, size * 0.06, size * 0.25));
            p.drawRect(QRectF(at.x() + size * 0.2, at.y() - size * 0.25, size * 0.06, size * 0.25));
            // The rider sits 0.35 of the size above the road, on the back of the mule whose body
            // spans 0.2 to 0.45. The figure is scaled to 0.8 to match the animal.
            person(p, at - QPointF(0, size * 0.35), size * 0.8, QColor(0x6A, 0x3A, 0x2A),
                   Pose::Sitting);
            // The first rider has nobody ahead of him in the loop. For the others t - 0.09 gives
            // the place of the one before, so this number has to equal the spacing used above. The
            // rope runs from the left end of this mule to the right end of the previous one.
            if (i > 0) {
                p.setPen(QPen(QColor(0x3A, 0x2A, 0x1A), 2));
                p.drawLine(at - QPointF(size * 0.3, size * 0.3),
                           road.pointAtPercent(t - 0.09) - QPointF(-size * 0.3, size * 0.3));
            }
        } else if (i % 6 == 2) {
            // A cart comes at i = 2, 8, 14 and so on up to 38, which makes 7 carts and 33 people
            // out of 40.
            cart(p, at, size * 1.1, true, QColor(0x8A, 0x64, 0x40));
        } else {
            person(p, at, size,
                   mix(QColor(0x7A, 0xA8, 0xD0), QColor(0x8A, 0x4A, 0x2A), rng.unit()));
        }
    }
    if (small) {
        // Snow still on the ground, and thaw water running.
        p.setPen(Qt::NoPen);
        // The patches of snow come after the riders and lie only in the lower 40 percent of the
        // picture.
        for (int i = 0; i < 120; ++i) {
            p.setBrush(QColor(255, 255, 255, 160));
            p.drawEllipse(QPointF(rng.range(0, W), H * rng.range(0.6, 1.0)), rng.range(4, 16),
                          rng.range(2, 5));
        }
    } else {
        // Five banners stand along the same road, at t from 0.1 to 0.78. The pole starts at the
        // road and is 0.12 of the height long, and the cloth hangs to the right of its top. Odd
        // and even ones alternate their colours.
        for (int i = 0; i < 5; ++i) {
            p.setPen(
                QPen(schoolColour(i % 2 ? QStringLiteral("air") : QStringLiteral("light")), 3));
            const QPointF at = road.pointAtPercent(0.1 + i * 0.17);
            p.drawLine(at, at + QPointF(0, -H * 0.12));
            p.fillRect(QRectF(at.x(), at.y() - H * 0.12, 24, 14),
                       schoolColour(i % 2 ? QStringLiteral("water") : QStringLiteral("fire")));
        }
    }
    finish(p, rng, QColor(0xFF, 0xFF, 0xF8), 20, 0.5);
    return image;
}

QImage
sceneGarden() // a garden where the meadows were mud: a bench under lanterns, children and beans
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(226);
    sky(p, QColor(0x5A, 0x7A, 0xB0), QColor(0xF0, 0xC8, 0x98), QColor(0xA8, 0xA0, 0x6A));
    softGlow(p, QPointF(W * 0.2, H * 0.4), W * 0.3, QColor(0xFF, 0xD8, 0x90, 120));
    land(p, rng, H * 0.5, H * 0.08, 10, false, QColor(0x5A, 0x7A, 0x3A));
    QLinearGradient beds(0, H * 0.55, 0, H);
    beds.setColorAt(0, QColor(0x6A, 0x4E, 0x30));
    beds.setColorAt(1, QColor(0x3A, 0x2A, 0x1A));
    p.fillRect(QRectF(0, H * 0.58, W, H * 0.42), beds);
    // Rows of beans on poles.
    for (int row = 0; row < 3; ++row) {
        // Three rows of nine poles. Each row lies 0.1 of the height lower, has taller poles and is
        // moved by 14 px, so the nearer beans stand in front and between the farther ones. The
        // last pole is at about 0.54 of the width, which leaves the right side to the bench.
        for (int i = 0; i < 9; ++i) {
            const double x = W * (0.06 + i * 0.06) + row * 14;
            const double base = H * (0.66 + row * 0.1);
            const double height = H * (0.14 + row * 0.04);
            p.setPen(QPen(QColor(0x6A, 0x4A, 0x2A), 3));
            p.drawLine(QPointF(x, base), QPointF(x, base - height));
            p.setPen(Qt::NoPen);
            for (int leaf = 0; leaf < 6; ++leaf) {
                p.setBrush(mix(QColor(0x4A, 0x8A, 0x3A), QColor(0x8A, 0xB8, 0x5A), rng.unit()));
                // Leaves stay within 10 px of the pole and between a tenth of its height and the
                // top, so the foot of the pole remains bare.
                p.drawEllipse(QPointF(x + rng.range(-10, 10), base - height * rng.range(0.1, 1)), 8,
                              5);
            }
        }
    }
    // The bench under a string of lanterns.
    p.setPen(QPen(QColor(0x3A, 0x2A, 0x1A), 3));
    QPainterPath wire;
    wire.moveTo(W * 0.6, H * 0.3);
    wire.quadTo(W * 0.78, H * 0.42, W * 0.98, H * 0.3);
    // The wire is an open curve, so it is drawn without a brush. Its ends are at 0.3 of the height
    // and its lowest point at 0.36, halfway to the control point.
    p.setBrush(Qt::NoBrush);
    p.drawPath(wire);
    for (int i = 0; i < 6; ++i)
        lantern(p, wire.pointAtPercent(0.08 + i * 0.17) + QPointF(0, 14), 12);
    // The lanterns have left their pen set; the bench is filled without an outline. Its legs start
    // at 0.73 of the height, the lower edge of the seat.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x7A, 0x54, 0x34));
    p.drawRect(QRectF(W * 0.66, H * 0.7, W * 0.24, H * 0.03));
    p.drawRect(QRectF(W * 0.68, H * 0.73, W * 0.015, H * 0.08));
    p.drawRect(QRectF(W * 0.87, H * 0.73, W * 0.015, H * 0.08));
    // Children arguing over the watering can.
    person(p, QPointF(W * 0.6, H * 0.92), H * 0.2, QColor(0xC8, 0x5A, 0x3A));
    person(p, QPointF(W * 0.67, H * 0.93), H * 0.18, QColor(0x3A, 0x6A, 0x9A));
    // The can is painted after the two children and lies between them, so it is seen in front of
    // their cloaks.
    p.setBrush(QColor(0x8A, 0x9A, 0xA8));
    p.drawRoundedRect(QRectF(W * 0.62, H * 0.82, W * 0.04, H * 0.05), 6, 6);
    finish(p, rng, QColor(0xFF, 0xF0, 0xC0), 40, 0.5);
    return image;
}

// The window, the large book and the writing hand are in the middle of the picture, and the pupil
// with his small desk is at the lower left edge. The cover crops may cut into him, but not into
// the main subject.
QImage
sceneNextCopy() // the new ledger signed by the Witness; the next copyist already learning the hand
{
    QImage image = canvas(W, H);
    QPainter p(&image);
    setup(p);
    Rng rng(227);
    room(p, QColor(0x4A, 0x40, 0x3A), QColor(0x3A, 0x2E, 0x24), H * 0.6);
    // A window onto morning.
    const QRectF window(W * 0.36, H * 0.08, W * 0.28, H * 0.34);
    QLinearGradient dawn(0, window.top(), 0, window.bottom());
    dawn.setColorAt(0, QColor(0x8A, 0xB8, 0xE8));
    dawn.setColorAt(1, QColor(0xFF, 0xD8, 0xA0));
    p.fillRect(window, dawn);
    p.setPen(QPen(QColor(0x2A, 0x20, 0x18), 8));
    p.drawLine(QPointF(window.center().x(), window.top()),
               QPointF(window.center().x(), window.bottom()));
    p.drawLine(QPointF(window.left(), window.center().y()),
               QPointF(window.right(), window.center().y()));
    // The glow is centred below the window and reaches over the wall, but the table and the book
    // are painted after it and keep their own colours.
    softGlow(p, window.center() + QPointF(0, H * 0.2), W * 0.45, QColor(0xFF, 0xE0, 0xB0, 110));
    table(p, QRectF(W * 0.1, H * 0.7, W * 0.8, H * 0.04), QColor(0x7A, 0x54, 0x36));
    book(p, rng, QPointF(W * 0.5, H * 0.62), W * 0.42, QColor(0x2A, 0x4A, 0x6A));
    // The signature and the pen.
    p.setPen(QPen(QColor(0x1A, 0x14, 0x3A), 4, Qt::SolidLine, Qt::RoundCap));
    // The signature lies on the right page, which spans about 0.50 to 0.71 of the width. It is
    // painted after the book, whose rows of writing are already there. The pen starts just to the
    // right of its end.
    QPainterPath signature;
    signature.moveTo(W * 0.56, H * 0.68);
    signature.cubicTo(W * 0.58, H * 0.62, W * 0.6, H * 0.7, W * 0.62, H * 0.64);
    signature.cubicTo(W * 0.64, H * 0.6, W * 0.66, H * 0.7, W * 0.68, H * 0.66);
    p.setBrush(Qt::NoBrush);
    p.drawPath(signature);
    p.setPen(QPen(QColor(0xE8, 0xE0, 0xD0), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(W * 0.7, H * 0.65), QPointF(W * 0.8, H * 0.48));
    // The young copyist at a small desk, practising.
    table(p, QRectF(W * 0.02, H * 0.78, W * 0.14, H * 0.03), QColor(0x6A, 0x4A, 0x30));
    // The same sheet() as in the forged papers, at a small scale and without a turn. It is about
    // 99 x 48 px, which leaves room for five rows of writing.
    sheet(p, rng, QPointF(W * 0.09, H * 0.76), QSizeF(W * 0.08, H * 0.06), 0,
          QColor(0xE8, 0xDC, 0xC0), QColor(0x3A, 0x2A, 0x22));
    person(p, QPointF(W * 0.14, H * 0.98), H * 0.3, QColor(0x4A, 0x6A, 0x8A), Pose::Sitting,
           QColor(0xFF, 0xE0, 0xB0));
    finish(p, rng, QColor(0xFF, 0xF0, 0xD0), 40, 0.6);
    return image;
}

} // namespace

std::vector<Job> storyJobs()
{
    using Painter = QImage (*)();
    // The position in the list decides the chapter: chapters[n - 1] belongs to chapter n. The
    // bound of 24 is fixed here and in the loop below, so a new chapter needs both raised. A
    // missing entry would compile and leave a null pointer at the end.
    static const Painter chapters[24] = {
        chapter01, chapter02, chapter03, chapter04, chapter05, chapter06, chapter07, chapter08,
        chapter09, chapter10, chapter11, chapter12, chapter13, chapter14, chapter15, chapter16,
        chapter17, chapter18, chapter19, chapter20, chapter21, chapter22, chapter23, chapter24};
    std::vector<Job> jobs;
    for (int n = 1; n <= 24; ++n)
        jobs.push_back({ui::pictures::storyChapter(n), chapters[n - 1]});
    // Unlike the chapters these are found by name. The first part is handed to storyScene() and
    // the second paints the picture. std::function is used because the two journeys are lambdas
    // that pass different arguments to one painter, next to plain functions.
    const std::vector<std::pair<QString, std::function<QImage()>>> scenes = {
        {QStringLiteral("scene-05-beds"), sceneBeds},
        {QStringLiteral("scene-06-spillway"), sceneSpillway},
        {QStringLiteral("scene-06-release"), sceneRelease},
        {QStringLiteral("scene-13-originals"), sceneOriginals},
        {QStringLiteral("scene-13-cancellation"), sceneCancellation},
        {QStringLiteral("scene-15-delegation"), sceneDelegation},
        {QStringLiteral("scene-19-priority"), scenePriority},
        {QStringLiteral("scene-20-names-first"), sceneNamesFirst},
        {QStringLiteral("scene-20-carts-first"), sceneCartsFirst},
        {QStringLiteral("scene-21-handover"), sceneHandover},
        {QStringLiteral("scene-24-journey-small"), [] { return journey(true); }},
        {QStringLiteral("scene-24-journey-joint"), [] { return journey(false); }},
        {QStringLiteral("scene-24-garden"), sceneGarden},
        {QStringLiteral("scene-24-next-copy"), sceneNextCopy},
    };
    // Appended after the chapters, in the order of the list. Only the functions are handed over
    // here.
    for (const auto &[key, paint] : scenes)
        jobs.push_back({ui::pictures::storyScene(key), paint});
    return jobs;
}

} // namespace artgen
