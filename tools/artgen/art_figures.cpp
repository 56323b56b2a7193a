// Card art, per school and index.
#include "art_common.h"

#include "app/kit/pictures.h"

#include <QPainterPathStroker>

#include <cmath>

namespace artgen {

namespace {

// Returns the area the stroke covers as an outline that can be filled, united or subtracted, which
// an open line cannot. The width is the full one, half of it on either side of the path, and the
// round caps reach past the ends of an open line by that half.
QPainterPath strokeOf(const QPainterPath &path, double width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

// The texture is built on the first call and kept for the rest of the run, so the cards share it
// and the noise is computed once. Its seed is fixed, so it takes nothing from a card's own Rng.
const QImage &grain()
{
    static const QImage texture = noise(QSize(512, 512), 8080, 64, 5);
    return texture;
}

// The atmosphere behind card art: school-coloured haze, grain and a vignette.
void cardBackdrop(QPainter &p, int size, const QColor &colour, Rng &rng)
{
    // The haze ends at 0.75 of the size from its centre. On a 512 card that is 384 pixels, while
    // the lower corners lie about 392 away; the gradient's default padding carries its last,
    // near-black colour out to them.
    QRadialGradient haze(QPointF(size * 0.5, size * 0.42), size * 0.75);
    haze.setColorAt(0, shade(colour, 0.75));
    haze.setColorAt(0.45, shade(colour, 0.32));
    haze.setColorAt(1, QColor(0x0C, 0x0B, 0x12));
    p.fillRect(QRect(0, 0, size, size), haze);
    // The opacity and the overlay mode are meant for the grain alone. Without the restore, the
    // rings and whatever is painted later would be faint and blended as well.
    p.save();
    p.setOpacity(0.22);
    p.setCompositionMode(QPainter::CompositionMode_Overlay);
    p.drawImage(QRectF(0, 0, size, size), grain());
    p.restore();
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(withAlpha(shade(colour, 1.3), 0.12), size * 0.004));
        p.setBrush(Qt::NoBrush);
        // Each ring draws two numbers, its radius and then its flattening, so the backdrop takes
        // six values from the card's generator before the subject is painted. A different ring
        // count would also shift the random details of the subject.
        const double r = size * rng.range(0.3, 0.5);
        p.drawEllipse(QPointF(size * 0.5, size * 0.45), r, r * rng.range(0.4, 0.7));
    }
}

// A figure lit from above-left with a rim of the school's colour.
void litFigure(QPainter &p, const QPainterPath &body, const QColor &colour, int size)
{
    // The shadow is laid before the fill so that the body covers its inner part. On a 512 card it
    // is shifted about 5 pixels right and 15 down, away from the light.
    dropShadow(p, body, QPointF(size * 0.01, size * 0.03), size * 0.02, QColor(0, 0, 0, 200),
               QSize(size, size));
    const QRectF box = body.boundingRect();
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, mix(QColor(0x5A, 0x50, 0x60), colour, 0.35));
    fill.setColorAt(0.5, QColor(0x26, 0x20, 0x2C));
    fill.setColorAt(1, QColor(0x0E, 0x0C, 0x12));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(body);
    p.save();
    // The rim is a stroke centred on the outline, and the clip keeps its inner half: about 4.6 of
    // 9.2 pixels on a 512 card. It follows inner contours too, so grooves cut into a body are lit
    // as well. Screen blending can brighten the fill but not darken it.
    p.setClipPath(body);
    p.setCompositionMode(QPainter::CompositionMode_Screen);
    QPainterPath rim = strokeOf(body, size * 0.018);
    // This gradient runs across the diagonal of the fill's, strongest at the top right and gone at
    // the bottom left, so the rim also separates the darker side of the body from the backdrop.
    QLinearGradient rimLight(box.topRight(), box.bottomLeft());
    rimLight.setColorAt(0, withAlpha(shade(colour, 1.3), 0.95));
    rimLight.setColorAt(0.6, withAlpha(colour, 0.35));
    rimLight.setColorAt(1, withAlpha(colour, 0));
    p.fillPath(rim, rimLight);
    p.restore();
}

// Adds light on top of what is there, so it has to follow litFigure, whose opaque fill would cover
// it. For an eye radius of 6 the glow reaches 30 pixels and the eye itself is an ellipse with
// radii 8.4 and 4.8. Where the glows of a close pair overlap, they add up.
void glowingEyes(QPainter &p, const QList<QPointF> &eyes, double radius, const QColor &colour)
{
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    for (const QPointF &eye : eyes) {
        softGlow(p, eye, radius * 5, withAlpha(colour, 0.55));
        p.setPen(Qt::NoPen);
        p.setBrush(shade(colour, 1.7));
        p.drawEllipse(eye, radius * 1.4, radius * 0.8);
    }
    p.restore();
}

// Holds canvas pixels, not fractions of the box: creature() has already mapped the outline and the
// eyes. The eye radius follows the box width, so a figure keeps its proportions at any scale.
struct Creature
{
    QPainterPath body;
    QList<QPointF> eyes;
    double eyeRadius = 0;
};

// Chooses the outline by school name; a name that matches no branch gets the last one, the owl.
// The parts are joined into one path because litFigure fills it and traces its rim as a whole.
Creature creature(const QString &school, const QRectF &box)
{
    Creature c;
    const double w = box.width();
    const double h = box.height();
    // Maps fractions of the box to canvas pixels, with v growing downward. In a box at (82, 61)
    // that is 348 wide and high, at(0.5, 0.3) is about (256, 165). Fractions outside 0 to 1 are
    // accepted and land outside the box.
    auto at = [&](double u, double v) { return QPointF(box.left() + u * w, box.top() + v * h); };
    // An alias, so assigning to b in the branches replaces the body that is returned.
    QPainterPath &b = c.body;
    if (school == QLatin1String("fire")) {
        // A drake rearing, head to the left, horns swept back.
        b.moveTo(at(0.95, 1.0));
        b.cubicTo(at(0.9, 0.7), at(0.75, 0.45), at(0.55, 0.32));
        b.lineTo(at(0.62, 0.12));
        b.lineTo(at(0.5, 0.26));
        b.lineTo(at(0.44, 0.08));
        b.lineTo(at(0.38, 0.24));
        b.cubicTo(at(0.28, 0.22), at(0.14, 0.26), at(0.04, 0.34));
        b.lineTo(at(0.2, 0.38));
        b.lineTo(at(0.06, 0.44));
        b.cubicTo(at(0.2, 0.46), at(0.32, 0.44), at(0.4, 0.46));
        b.cubicTo(at(0.52, 0.6), at(0.56, 0.8), at(0.5, 1.0));
        b.closeSubpath();
        QPainterPath wing;
        wing.moveTo(at(0.7, 0.62));
        wing.lineTo(at(0.98, 0.18));
        wing.lineTo(at(0.92, 0.42));
        wing.lineTo(at(1.0, 0.38));
        wing.lineTo(at(0.9, 0.6));
        wing.closeSubpath();
        // A union, not a second subpath: under the path's default odd-even rule the overlap of
        // wing and body would become a hole, and the rim would run along edges that belong inside
        // the figure.
        b = b.united(wing);
        c.eyes = {at(0.3, 0.33)};
        c.eyeRadius = w * 0.018;
    } else if (school == QLatin1String("water")) {
        // A sea serpent rising in an S, finned head.
        QPainterPath spine;
        // An open centre line that gets its thickness from the stroke, 0.13 of the box width
        // throughout. The two curves meet at (0.72, 0.5) in nearly the same direction; moving a
        // control point beside that joint without the other puts a kink in the neck.
        spine.moveTo(at(0.15, 1.0));
        spine.cubicTo(at(0.2, 0.7), at(0.8, 0.8), at(0.72, 0.5));
        spine.cubicTo(at(0.66, 0.3), at(0.36, 0.36), at(0.42, 0.18));
        b = strokeOf(spine, w * 0.13);
        QPainterPath head;
        head.moveTo(at(0.3, 0.2));
        head.cubicTo(at(0.34, 0.06), at(0.56, 0.04), at(0.64, 0.14));
        head.lineTo(at(0.5, 0.24));
        head.closeSubpath();
        QPainterPath fin;
        fin.moveTo(at(0.5, 0.08));
        // The tip lies slightly above the box, about 7 pixels for a box 348 high, so the box is a
        // guide for the figure and not a hard limit.
        fin.lineTo(at(0.62, -0.02));
        fin.lineTo(at(0.58, 0.12));
        fin.closeSubpath();
        b = b.united(head).united(fin);
        c.eyes = {at(0.47, 0.13)};
        c.eyeRadius = w * 0.016;
    } else if (school == QLatin1String("earth")) {
        // A stone golem, shoulders of boulders.
        b.addRoundedRect(QRectF(at(0.3, 0.3), QSizeF(w * 0.4, h * 0.45)), w * 0.06, w * 0.06);
        b.addRoundedRect(QRectF(at(0.4, 0.12), QSizeF(w * 0.2, h * 0.2)), w * 0.04, w * 0.04);
        b.addEllipse(QRectF(at(0.12, 0.26), QSizeF(w * 0.26, h * 0.22)));
        b.addEllipse(QRectF(at(0.62, 0.26), QSizeF(w * 0.26, h * 0.22)));
        b.addRoundedRect(QRectF(at(0.1, 0.44), QSizeF(w * 0.16, h * 0.42)), w * 0.05, w * 0.05);
        b.addRoundedRect(QRectF(at(0.74, 0.44), QSizeF(w * 0.16, h * 0.42)), w * 0.05, w * 0.05);
        b.addRect(QRectF(at(0.32, 0.72), QSizeF(w * 0.14, h * 0.28)));
        b.addRect(QRectF(at(0.54, 0.72), QSizeF(w * 0.14, h * 0.28)));
        b = b.simplified();
        // The crack is cut out of the body, not painted on it, so what lies behind shows through
        // and the rim light picks out its edges.
        QPainterPath cracks;
        cracks.moveTo(at(0.45, 0.36));
        cracks.lineTo(at(0.5, 0.5));
        cracks.lineTo(at(0.44, 0.62));
        b = b.subtracted(strokeOf(cracks, w * 0.012));
        c.eyes = {at(0.46, 0.21), at(0.54, 0.21)};
        c.eyeRadius = w * 0.014;
    } else if (school == QLatin1String("air")) {
        // A hawk with spread wings.
        b.addEllipse(QRectF(at(0.42, 0.3), QSizeF(w * 0.16, h * 0.4)));
        b.addEllipse(QRectF(at(0.43, 0.18), QSizeF(w * 0.14, h * 0.16)));
        QPainterPath beak;
        beak.moveTo(at(0.47, 0.3));
        beak.lineTo(at(0.5, 0.38));
        beak.lineTo(at(0.53, 0.3));
        beak.closeSubpath();
        b = b.united(beak);
        for (int side = 0; side < 2; ++side) {
            QPainterPath wing;
            const double s = side == 0 ? -1 : 1;
            // Mirrors a distance from the middle line: wx(0.48) is 0.02 for the left wing and 0.98
            // for the right, so one set of numbers shapes both.
            auto wx = [&](double u) { return 0.5 + s * u; };
            wing.moveTo(at(wx(0.05), 0.36));
            wing.cubicTo(at(wx(0.2), 0.16), at(wx(0.36), 0.1), at(wx(0.48), 0.14));
            // Cuts the feathered trailing edge from the tip inwards. Each step moves 0.07 towards
            // the body and 0.07 down, and its second point sits 0.02 higher than its first, which
            // makes the notch: (0.46, 0.22) then (0.42, 0.2), up to (0.18, 0.5) then (0.14, 0.48).
            for (int f = 0; f < 5; ++f) {
                wing.lineTo(at(wx(0.46 - f * 0.07), 0.22 + f * 0.07));
                wing.lineTo(at(wx(0.42 - f * 0.07), 0.2 + f * 0.07));
            }
            wing.lineTo(at(wx(0.06), 0.56));
            wing.closeSubpath();
            b = b.united(wing);
        }
        QPainterPath tail;
        tail.moveTo(at(0.44, 0.66));
        tail.lineTo(at(0.4, 0.86));
        tail.lineTo(at(0.6, 0.86));
        tail.lineTo(at(0.56, 0.66));
        tail.closeSubpath();
        b = b.united(tail);
        c.eyes = {at(0.475, 0.25), at(0.525, 0.25)};
        c.eyeRadius = w * 0.011;
    } else if (school == QLatin1String("light")) {
        // A stag's head with branching antlers.
        b.moveTo(at(0.38, 0.4));
        b.lineTo(at(0.62, 0.4));
        b.lineTo(at(0.58, 0.66));
        b.lineTo(at(0.53, 0.82));
        b.lineTo(at(0.47, 0.82));
        b.lineTo(at(0.42, 0.66));
        b.closeSubpath();
        b.addEllipse(QRectF(at(0.24, 0.38), QSizeF(w * 0.16, h * 0.07)));
        b.addEllipse(QRectF(at(0.6, 0.38), QSizeF(w * 0.16, h * 0.07)));
        // Both antlers are gathered as open lines in one path. Each moveTo starts a separate line,
        // so a tine is not joined to the end of the beam before it, and the stroke below gives
        // them all the same thickness.
        QPainterPath antlers;
        for (int side = 0; side < 2; ++side) {
            const double s = side == 0 ? -1 : 1;
            auto ax = [&](double u) { return 0.5 + s * u; };
            antlers.moveTo(at(ax(0.06), 0.4));
            antlers.cubicTo(at(ax(0.12), 0.26), at(ax(0.26), 0.2), at(ax(0.34), 0.04));
            antlers.moveTo(at(ax(0.12), 0.28));
            antlers.lineTo(at(ax(0.08), 0.14));
            antlers.moveTo(at(ax(0.2), 0.2));
            antlers.lineTo(at(ax(0.2), 0.06));
            antlers.moveTo(at(ax(0.28), 0.12));
            antlers.lineTo(at(ax(0.4), 0.1));
        }
        b = b.united(strokeOf(antlers, w * 0.03));
        b.addRect(QRectF(at(0.4, 0.8), QSizeF(w * 0.2, h * 0.2)));
        b = b.simplified();
        c.eyes = {at(0.44, 0.5), at(0.56, 0.5)};
        c.eyeRadius = w * 0.012;
    } else if (school == QLatin1String("dark")) {
        // A wolf's head, ears up.
        b.moveTo(at(0.5, 0.86));
        b.lineTo(at(0.38, 0.7));
        b.lineTo(at(0.24, 0.62));
        b.lineTo(at(0.2, 0.4));
        b.lineTo(at(0.26, 0.08));
        b.lineTo(at(0.4, 0.28));
        b.lineTo(at(0.6, 0.28));
        b.lineTo(at(0.74, 0.08));
        b.lineTo(at(0.8, 0.4));
        b.lineTo(at(0.76, 0.62));
        b.lineTo(at(0.62, 0.7));
        b.closeSubpath();
        // The notch of the ruff at v 0.76 lies above the chin at 0.86, so the two shapes overlap
        // and the union leaves no gap between head and neck.
        QPainterPath ruff;
        ruff.moveTo(at(0.14, 1.0));
        ruff.lineTo(at(0.22, 0.6));
        ruff.lineTo(at(0.5, 0.76));
        ruff.lineTo(at(0.78, 0.6));
        ruff.lineTo(at(0.86, 1.0));
        ruff.closeSubpath();
        b = b.united(ruff);
        c.eyes = {at(0.4, 0.46), at(0.6, 0.46)};
        c.eyeRadius = w * 0.016;
    } else {
        // An owl of the mind school: round, ear tufts, great eyes.
        b.addEllipse(QRectF(at(0.28, 0.24), QSizeF(w * 0.44, h * 0.62)));
        QPainterPath tufts;
        tufts.moveTo(at(0.3, 0.34));
        tufts.lineTo(at(0.3, 0.14));
        tufts.lineTo(at(0.42, 0.28));
        tufts.lineTo(at(0.58, 0.28));
        tufts.lineTo(at(0.7, 0.14));
        tufts.lineTo(at(0.7, 0.34));
        tufts.closeSubpath();
        b = b.united(tufts);
        // Circles of radius 0.085 with centres 0.18 apart do not touch, but the grooves cut along
        // them reach out to 0.092 and so run together between the eyes. The eyes use the same two
        // centres and must move with the discs.
        QPainterPath discs;
        discs.addEllipse(at(0.41, 0.4), w * 0.085, w * 0.085);
        discs.addEllipse(at(0.59, 0.4), w * 0.085, w * 0.085);
        b = b.subtracted(strokeOf(discs, w * 0.014));
        c.eyes = {at(0.41, 0.4), at(0.59, 0.4)};
        c.eyeRadius = w * 0.028;
    }
    return c;
}

// Paints from back to front: aura, body, eyes. The box places and scales the creature, while size
// is the side of the whole canvas and sets the shadow and rim, so a small creature gets a rim as
// wide as a large one. The generator is used only for the aura.
void paintCreature(QPainter &p, const QString &school, const QRectF &box, int size, bool aura,
                   Rng &rng)
{
    const QColor colour = schoolColour(school);
    if (aura) {
        softGlow(p, box.center(), box.width() * 0.75, withAlpha(colour, 0.55));
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        // Each flare is a thin wedge of 0.08 radians, about 4.6 degrees, starting at the middle of
        // the box, where the body painted later hides its root. In a box 430 wide the longest
        // reach 258 pixels and are about 21 wide at the end.
        for (int i = 0; i < 18; ++i) {
            const double angle = rng.range(0, 2 * M_PI);
            const double r = box.width() * rng.range(0.35, 0.6);
            QPainterPath flare;
            const QPointF c = box.center();
            flare.moveTo(c);
            flare.lineTo(c + QPointF(std::cos(angle - 0.04) * r, std::sin(angle - 0.04) * r));
            flare.lineTo(c + QPointF(std::cos(angle + 0.04) * r, std::sin(angle + 0.04) * r));
            flare.closeSubpath();
            // The fade is made to the length of its own flare, so short and long ones alike reach
            // zero at the tip and show no cut edge.
            QRadialGradient fade(c, r);
            fade.setColorAt(0, withAlpha(colour, 0.35));
            fade.setColorAt(1, withAlpha(colour, 0));
            p.fillPath(flare, fade);
        }
        p.restore();
    }
    const Creature c = creature(school, box);
    litFigure(p, c.body, colour, size);
    glowingEyes(p, c.eyes, c.eyeRadius, colour);
}

// The radius is a base measure, not the outer limit: the rings go out to 1.46 times it when
// strong, and the motes fill a square reaching 2 times it to each side. A strong spell has a third
// ring, 14 streaks for 8, twice the motes and a brighter glow.
void paintSpell(QPainter &p, const QString &school, QPointF centre, double radius, int size,
                bool strong, Rng &rng)
{
    const QColor colour = schoolColour(school);
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    softGlow(p, centre, radius * 1.8, withAlpha(colour, strong ? 0.6 : 0.4));
    // Rune rings.
    p.setBrush(Qt::NoBrush);
    for (int ring = 0; ring < (strong ? 3 : 2); ++ring) {
        // Going outwards, the rings lie at 0.9, 1.18 and 1.46 of the radius with alpha 0.75, 0.57
        // and 0.39.
        const double r = radius * (0.9 + ring * 0.28);
        p.setPen(QPen(withAlpha(shade(colour, 1.4), 0.75 - ring * 0.18), size * 0.006));
        p.drawEllipse(centre, r, r);
        for (int i = 0; i < 24; ++i) {
            // The 24 ticks stand 15 degrees apart, and each further ring is turned by another 0.2
            // radians so that its ticks do not line up with those inside it. Every third tick
            // reaches out further, eight to a ring.
            const double angle = i * M_PI / 12 + ring * 0.2;
            const double inner = r - size * 0.012;
            const double outer = r + size * (i % 3 == 0 ? 0.02 : 0.01);
            p.drawLine(centre + QPointF(std::cos(angle) * inner, std::sin(angle) * inner),
                       centre + QPointF(std::cos(angle) * outer, std::sin(angle) * outer));
        }
    }
    // Streaks of energy spiralling in.
    for (int i = 0; i < (strong ? 14 : 8); ++i) {
        QPainterPath streak;
        const double start = rng.range(0, 2 * M_PI);
        const double r0 = radius * rng.range(1.3, 2.0);
        // A streak starts 1.3 to 2 radii out and turns through 1.4 radians, about 80 degrees, to
        // end at half the radius. That is inside the orb, which reaches 0.62, so its inner end is
        // lost in the light.
        streak.moveTo(centre + QPointF(std::cos(start) * r0, std::sin(start) * r0));
        streak.quadTo(
            centre + QPointF(std::cos(start + 0.8) * r0 * 0.8, std::sin(start + 0.8) * r0 * 0.8),
            centre
                + QPointF(std::cos(start + 1.4) * radius * 0.5,
                          std::sin(start + 1.4) * radius * 0.5));
        p.setPen(QPen(withAlpha(shade(colour, 1.5), rng.range(0.3, 0.7)),
                      size * rng.range(0.003, 0.008), Qt::SolidLine, Qt::RoundCap));
        p.drawPath(streak);
    }
    // The orb.
    QRadialGradient orb(centre - QPointF(radius * 0.2, radius * 0.25), radius * 0.8);
    // The gradient's centre sits up and to the left of the orb's. The upper left edge is therefore
    // still bright, at about 0.37 of the gradient, while the lower right edge lies beyond its end
    // and fades to nothing.
    orb.setColorAt(0, QColor(255, 255, 255, 255));
    orb.setColorAt(0.3, shade(colour, 1.4));
    orb.setColorAt(0.8, withAlpha(colour, 0.8));
    orb.setColorAt(1, withAlpha(colour, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(orb);
    p.drawEllipse(centre, radius * 0.62, radius * 0.62);
    p.restore();
    // The symbol is drawn after the restore because its dark outline needs normal blending; added
    // light cannot darken the orb. Its square has half the orb's width and shares its centre.
    const double symbol = radius * 0.62;
    const QPainterPath mark = schoolSymbol(
        school, QRectF(centre.x() - symbol / 2, centre.y() - symbol / 2, symbol, symbol));
    p.setPen(QPen(withAlpha(shade(colour, 0.3), 0.9), size * 0.004));
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawPath(mark);
    motes(p, rng, QRectF(centre.x() - radius * 2, centre.y() - radius * 2, radius * 4, radius * 4),
          strong ? 40 : 20, colour, size * 0.006);
}

void paintHeal(QPainter &p, const QString &school, int size, Rng &rng)
{
    const QColor colour = schoolColour(school);
    const QPointF c(size * 0.5, size * 0.46);
    softGlow(p, c, size * 0.45, withAlpha(mix(colour, QColor(180, 255, 200), 0.35), 0.6));
    // A chalice: cup, stem and foot.
    QPainterPath chalice;
    // One line runs down the left side, along the foot and up the right side, and closing it draws
    // the lip. The right half repeats the left with x negated, so a change to one side must be
    // made to the other.
    chalice.moveTo(c + QPointF(-size * 0.16, -size * 0.12));
    chalice.cubicTo(c + QPointF(-size * 0.16, size * 0.06), c + QPointF(-size * 0.06, size * 0.1),
                    c + QPointF(-size * 0.025, size * 0.12));
    chalice.lineTo(c + QPointF(-size * 0.025, size * 0.22));
    chalice.lineTo(c + QPointF(-size * 0.11, size * 0.27));
    chalice.lineTo(c + QPointF(size * 0.11, size * 0.27));
    chalice.lineTo(c + QPointF(size * 0.025, size * 0.22));
    chalice.lineTo(c + QPointF(size * 0.025, size * 0.12));
    chalice.cubicTo(c + QPointF(size * 0.06, size * 0.1), c + QPointF(size * 0.16, size * 0.06),
                    c + QPointF(size * 0.16, -size * 0.12));
    chalice.closeSubpath();
    dropShadow(p, chalice, QPointF(0, size * 0.02), size * 0.015, QColor(0, 0, 0, 190),
               QSize(size, size));
    p.setPen(QPen(QColor(50, 32, 12), size * 0.004));
    // The gold runs straight across from left to right, which makes the flat outline look round.
    p.setBrush(goldBrush(chalice.boundingRect().topLeft(), chalice.boundingRect().topRight()));
    p.drawPath(chalice);
    // Light welling up from the cup.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    QPainterPath column;
    column.moveTo(c + QPointF(-size * 0.14, -size * 0.12));
    column.lineTo(c + QPointF(-size * 0.06, -size * 0.42));
    column.lineTo(c + QPointF(size * 0.06, -size * 0.42));
    column.lineTo(c + QPointF(size * 0.14, -size * 0.12));
    column.closeSubpath();
    // The gradient has the same two heights as the column, so the light is gone exactly at the
    // column's top edge and no hard end shows.
    QLinearGradient beam(c + QPointF(0, -size * 0.12), c + QPointF(0, -size * 0.42));
    beam.setColorAt(0, withAlpha(shade(colour, 1.5), 0.85));
    beam.setColorAt(1, withAlpha(colour, 0));
    p.fillPath(column, beam);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(shade(colour, 1.6), 0.95));
    // This disc of light is a little narrower than the lip, 0.15 against 0.16 to each side, and
    // gives the flat top edge the look of an opening.
    p.drawEllipse(c + QPointF(0, -size * 0.12), size * 0.15, size * 0.03);
    p.restore();
    // A small cross of light above.
    QPainterPath cross;
    cross.addRoundedRect(
        QRectF(c.x() - size * 0.012, c.y() - size * 0.38, size * 0.024, size * 0.1), 4, 4);
    cross.addRoundedRect(
        QRectF(c.x() - size * 0.04, c.y() - size * 0.345, size * 0.08, size * 0.024), 4, 4);
    // Only the brush is set here: the restore has brought back the thin brown pen of the chalice,
    // and it outlines the cross.
    p.setBrush(QColor(255, 255, 240, 235));
    p.drawPath(cross.simplified());
    motes(p, rng, QRectF(c.x() - size * 0.3, c.y() - size * 0.45, size * 0.6, size * 0.5), 30,
          mix(colour, QColor(200, 255, 210), 0.4), size * 0.007);
}

void paintCancel(QPainter &p, const QString &school, int size, Rng &rng)
{
    const QColor colour = schoolColour(school);
    const QPointF c(size * 0.5, size * 0.46);
    const double r = size * 0.26;
    softGlow(p, c, size * 0.4, withAlpha(colour, 0.35));
    // A seal of the school, broken along a crack and pushed apart.
    QPainterPath seal;
    seal.addEllipse(c, r, r);
    QPainterPath inner;
    inner.addEllipse(c, r * 0.82, r * 0.82);
    // Taking out the inner disc leaves a ring 0.18 r thick. The symbol's square, 1.1 r wide, has
    // its corners 0.78 r from the centre, so it fits inside the ring's inner edge at 0.82 r.
    seal = seal.subtracted(inner);
    seal = seal.united(
        schoolSymbol(school, QRectF(c.x() - r * 0.55, c.y() - r * 0.55, r * 1.1, r * 1.1)));
    QPainterPath crack;
    crack.moveTo(c + QPointF(-r * 0.3, -r * 1.2));
    crack.lineTo(c + QPointF(r * 0.08, -r * 0.35));
    crack.lineTo(c + QPointF(-r * 0.12, r * 0.1));
    crack.lineTo(c + QPointF(r * 0.2, r * 0.5));
    crack.lineTo(c + QPointF(-r * 0.05, r * 1.2));
    QPainterPath leftHalf;
    // The polygon's right edge repeats the five points of the crack, so the cut and the flash
    // follow the same line; change them together. The crack's ends at 1.2 r and the left corners
    // at 2 r lie outside the seal, so the cut goes right through it.
    leftHalf.addPolygon(QPolygonF({c + QPointF(-r * 2, -r * 2), c + QPointF(-r * 0.3, -r * 1.2),
                                   c + QPointF(r * 0.08, -r * 0.35),
                                   c + QPointF(-r * 0.12, r * 0.1), c + QPointF(r * 0.2, r * 0.5),
                                   c + QPointF(-r * 0.05, r * 1.2), c + QPointF(-r * 2, r * 2)}));
    leftHalf.closeSubpath();
    // Intersecting and subtracting with one shape gives two pieces that match along the break.
    // They then move apart by 0.18 r, about 24 pixels on a 512 card, and slip 0.06 r past each
    // other, while the crack stays in the middle of the gap.
    const QPainterPath left = seal.intersected(leftHalf).translated(-r * 0.09, r * 0.03);
    const QPainterPath right = seal.subtracted(leftHalf).translated(r * 0.09, -r * 0.03);
    for (const QPainterPath &piece : {left, right}) {
        dropShadow(p, piece, QPointF(0, size * 0.015), size * 0.012, QColor(0, 0, 0, 200),
                   QSize(size, size));
        p.setPen(QPen(QColor(40, 26, 10), size * 0.004));
        p.setBrush(goldBrush(piece.boundingRect().topLeft(), piece.boundingRect().bottomRight()));
        p.drawPath(piece);
    }
    // A white flash along the break and shards flying out.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setPen(QPen(QColor(255, 250, 235, 220), size * 0.008, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(crack);
    softGlow(p, c, r * 0.5, QColor(255, 255, 255, 120));
    p.restore();
    for (int i = 0; i < 14; ++i) {
        const double angle = rng.range(0, 2 * M_PI);
        // The shards start beyond the seal's edge at r, between 1.1 r and 1.7 r from the centre.
        const double distance = r * rng.range(1.1, 1.7);
        const QPointF at = c + QPointF(std::cos(angle) * distance, std::sin(angle) * distance);
        const double s = size * rng.range(0.008, 0.02);
        QPainterPath shard;
        shard.moveTo(at + QPointF(0, -s));
        shard.lineTo(at + QPointF(s * 0.6, s * 0.3));
        shard.lineTo(at + QPointF(-s * 0.5, s * 0.6));
        shard.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(mix(colours::gold, colour, 0.3), 0.9));
        p.drawPath(shard);
    }
    // The X of negation.
    p.setPen(
        QPen(withAlpha(QColor(0xFF, 0x60, 0x60), 0.7), size * 0.012, Qt::SolidLine, Qt::RoundCap));
    // Just the four ends of the X are drawn, from 1.05 r to 1.25 r along both axes. On the
    // diagonal that is about 1.5 r to 1.8 r from the centre, so the strokes frame the seal and do
    // not cross it.
    p.drawLine(c + QPointF(-r * 1.25, -r * 1.25), c + QPointF(-r * 1.05, -r * 1.05));
    p.drawLine(c + QPointF(r * 1.25, r * 1.25), c + QPointF(r * 1.05, r * 1.05));
    p.drawLine(c + QPointF(r * 1.25, -r * 1.25), c + QPointF(r * 1.05, -r * 1.05));
    p.drawLine(c + QPointF(-r * 1.25, r * 1.25), c + QPointF(-r * 1.05, r * 1.05));
}

// Paints one card in a fixed order: backdrop, subject, vignette. The index picks the kind of
// subject and the school its colour and shapes.
QImage cardArt(const QString &school, int index)
{
    const int size = 512;
    QImage image = canvas(size, size, colours::ink);
    QPainter p(&image);
    setup(p);
    // School and index together make the seed, so the cards of one school differ in their random
    // details. The same generator serves the backdrop and then the subject, so an added draw
    // changes what follows it.
    Rng rng(hashOf(school) + std::uint64_t(index) * 7919);
    const QColor colour = schoolColour(school);
    cardBackdrop(p, size, colour, rng);
    const bool strongCreature = school == QLatin1String("fire") || school == QLatin1String("mind");
    const bool smallCreature = school == QLatin1String("earth") || school == QLatin1String("light")
                               || school == QLatin1String("dark");
    switch (index) {
    case 1:
        paintHeal(p, school, size, rng);
        break;
    case 2:
        paintCancel(p, school, size, rng);
        break;
    case 3:
        paintCreature(p, school, QRectF(size * 0.16, size * 0.12, size * 0.68, size * 0.68), size,
                      false, rng);
        break;
    case 4:
        paintSpell(p, school, QPointF(size * 0.5, size * 0.45), size * 0.17, size, false, rng);
        break;
    // Any index other than 1 to 4 comes here, and the school decides: fire and mind get a large
    // creature with an aura, earth, light and dark a small one, water a strong spell, and the rest
    // a small spell.
    default:
        if (strongCreature)
            paintCreature(p, school, QRectF(size * 0.08, size * 0.06, size * 0.84, size * 0.8),
                          size, true, rng);
        else if (smallCreature)
            paintCreature(p, school, QRectF(size * 0.3, size * 0.3, size * 0.4, size * 0.4), size,
                          false, rng);
        else if (school == QLatin1String("water"))
            paintSpell(p, school, QPointF(size * 0.5, size * 0.45), size * 0.22, size, true, rng);
        else
            paintSpell(p, school, QPointF(size * 0.5, size * 0.45), size * 0.11, size, false, rng);
        break;
    }
    // The vignette goes on last so that it darkens the edges of the subject along with the
    // backdrop.
    vignette(p, QRectF(0, 0, size, size), 0.7);
    return image;
}

} // namespace

// Lists the work without painting: a picture is made when its job's paint is called.
std::vector<Job> cardJobs()
{
    std::vector<Job> jobs;
    // Each job copies its school and index, because it outlives the loop variables. Of the two
    // functions named cardArt, the one in ui::pictures gives the path and the local one paints.
    for (const QString &school : ui::pictures::schools()) {
        for (int index = 1; index <= ui::pictures::cardArtCount; ++index)
            jobs.push_back({ui::pictures::cardArt(school, index),
                            [school, index] { return cardArt(school, index); }});
    }
    return jobs;
}

} // namespace artgen
