// The teaching pictures of the rules and lessons: 3:2 diagrams of the duel's moments in the game's
// colours (slate, gold and the schools), without words, so they serve every language.
#include "art_common.h"

#include <QtMath>

#include <cmath>

namespace artgen {

namespace {

// The picture functions place things with absolute coordinates meant for this 1200 by 800 area, so
// a new size would mean moving those numbers too. The shadows are also given this size.
constexpr int pictureWidth = 1200;
constexpr int pictureHeight = 800;

enum class CardKind { Creature, Spell, Heal, Cancel };

// The switch names every kind and has no default, so a compiler that warns about missing cases can
// point at a newly added one. The gold after it serves only a value outside the enum.
QColor kindColour(CardKind kind)
{
    switch (kind) {
    case CardKind::Creature:
        return QColor(0xD8, 0x6A, 0x3C);
    case CardKind::Spell:
        return QColor(0x9E, 0x6B, 0xFF);
    case CardKind::Heal:
        return QColor(0x59, 0xC9, 0x7A);
    case CardKind::Cancel:
        return QColor(0x8A, 0x98, 0xB0);
    }
    return colours::gold;
}

// The slate backdrop every teaching picture shares.
void backdrop(QPainter &p, std::uint64_t seed)
{
    // Painting goes from back to front: gradient, glow, motes, then the vignette over them all.
    // The generator is local and built from the caller's seed, so the motes do not depend on which
    // pictures were painted before.
    const QRectF box(0, 0, pictureWidth, pictureHeight);
    QLinearGradient fill(0, 0, 0, pictureHeight);
    fill.setColorAt(0, QColor(0x24, 0x27, 0x38));
    fill.setColorAt(1, QColor(0x11, 0x13, 0x1D));
    p.fillRect(box, fill);
    softGlow(p, QPointF(pictureWidth * 0.5, pictureHeight * 0.42), pictureWidth * 0.55,
             QColor(0x6A, 0x5A, 0x9A, 70));
    Rng rng(seed);
    motes(p, rng, box, 26, colours::gold, 3.0);
    vignette(p, box, 0.55);
}

// The path walks 2 * points corners and takes the outer radius on even steps and the inner one on
// odd steps.
QPainterPath star(QPointF centre, double outer, double inner, int points)
{
    QPainterPath path;
    for (int i = 0; i < points * 2; ++i) {
        // Starting at -90 degrees puts the first tip straight up, as y grows downwards. With 6
        // points a step is 30 degrees: corner 0 is an outer tip at -90, corner 1 an inner corner
        // at -60.
        const double angle = -M_PI / 2 + i * M_PI / points;
        const double radius = i % 2 == 0 ? outer : inner;
        const QPointF at = centre + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
        if (i == 0)
            path.moveTo(at);
        else
            path.lineTo(at);
    }
    path.closeSubpath();
    return path;
}

// Two mirrored curves, first up the left side from the bottom tip to the notch, then back down the
// right. The curves do not reach their control points, so the shape is only about 0.83 of size
// wide, and it reaches from about 0.66 s above centre to 0.95 s below it.
QPainterPath heart(QPointF centre, double size)
{
    QPainterPath path;
    const double s = size / 2;
    path.moveTo(centre + QPointF(0, s * 0.95));
    path.cubicTo(centre + QPointF(-s * 1.35, s * 0.05), centre + QPointF(-s * 0.85, -s * 1.15),
                 centre + QPointF(0, -s * 0.45));
    path.cubicTo(centre + QPointF(s * 0.85, -s * 1.15), centre + QPointF(s * 1.35, s * 0.05),
                 centre + QPointF(0, s * 0.95));
    return path;
}

// The mark of a card kind, fitted in a square around centre.
QPainterPath kindMark(CardKind kind, QPointF centre, double size)
{
    // Each case builds its mark around centre within a half size of s. The fill rule is part of
    // the returned path, so a caller that copies the outline into another path has to carry the
    // rule over.
    QPainterPath path;
    const double s = size / 2;
    switch (kind) {
    case CardKind::Creature: {
        // Three claw strokes.
        for (int i = -1; i <= 1; ++i) {
            // A claw is two curves between the same end points, bent by different amounts: the way
            // down bulges to x + 0.25 s, the way back only to x + 0.05 s. The difference between
            // the two gives the stroke its thickness.
            QPainterPath claw;
            const double x = i * s * 0.5;
            claw.moveTo(centre + QPointF(x - s * 0.22, -s * 0.85));
            claw.quadTo(centre + QPointF(x + s * 0.25, 0), centre + QPointF(x - s * 0.05, s * 0.9));
            claw.quadTo(centre + QPointF(x + s * 0.05, 0),
                        centre + QPointF(x - s * 0.22, -s * 0.85));
            path.addPath(claw);
        }
        break;
    }
    case CardKind::Spell:
        path = star(centre, s, s * 0.42, 6);
        break;
    case CardKind::Heal:
        path.addRoundedRect(QRectF(centre.x() - s * 0.25, centre.y() - s * 0.85, s * 0.5, s * 1.7),
                            s * 0.12, s * 0.12);
        path.addRoundedRect(QRectF(centre.x() - s * 0.85, centre.y() - s * 0.25, s * 1.7, s * 0.5),
                            s * 0.12, s * 0.12);
        // The two bars overlap in the middle. Under the default odd-even rule that shared square
        // would count twice and become a hole, while winding keeps the cross solid.
        path.setFillRule(Qt::WindingFill);
        break;
    case CardKind::Cancel: {
        path.addEllipse(centre, s * 0.9, s * 0.9);
        path.addEllipse(centre, s * 0.62, s * 0.62);
        QPainterPath bar;
        // The bar is built around the origin because it has to turn about its own middle. The
        // transform below applies the rotation first and the move to centre second.
        bar.addRect(QRectF(-s * 0.8, -s * 0.14, s * 1.6, s * 0.28));
        path.addPath(QTransform().translate(centre.x(), centre.y()).rotate(-45).map(bar));
        // The ring needs odd-even filling: between the two circles one outline encloses a point,
        // inside the smaller one two do, which leaves it hollow. The bar adds a third there and so
        // shows as filled. Winding would give a plain disc.
        path.setFillRule(Qt::OddEvenFill);
        break;
    }
    }
    return path;
}

// The pictures fill this by position in braces, so the order of the fields matters. To set glow, a
// caller must also write angle and dim, as in {kind, school, 4, 7, 0, colour}.
struct CardLook
{
    CardKind kind = CardKind::Creature;
    QString school = QStringLiteral("fire");
    // Drawn as this many pips; zero draws none.
    int power = 0;
    // Positive angles turn the card clockwise, as y grows downwards.
    double angle = 0; // degrees
    double dim = 0;   // 0..1 darkening (a fallen card)
    // An alpha of zero, the default, means that no glow is painted behind the card.
    QColor glow = Qt::transparent;
};

// A card of the duel, standing in box (portrait 1:1.4), turned about its centre.
void card(QPainter &p, const QRectF &box, const CardLook &look)
{
    // The card is laid out around the origin, so rotating the painter after moving it to the box's
    // centre turns the card about its middle. All sizes below are fractions of the box, which lets
    // one layout serve cards from 110 to 230 wide.
    const QRectF local(-box.width() / 2, -box.height() / 2, box.width(), box.height());
    const double radius = box.width() * 0.08;
    QPainterPath shape;
    shape.addRoundedRect(local, radius, radius);
    if (look.glow.alpha() > 0)
        softGlow(p, box.center(), box.height() * 0.75, look.glow);
    // The shadow in the picture's own coordinates, before the card is turned.
    const QTransform placed =
        QTransform().translate(box.center().x(), box.center().y()).rotate(look.angle);
    // The outline is already turned, but the offset is not, so the shadow falls straight down at
    // any card angle.
    dropShadow(p, placed.map(shape), QPointF(0, box.height() * 0.03), box.width() * 0.06,
               QColor(0, 0, 0, 170), QSize(pictureWidth, pictureHeight));
    // From here to the last restore the painter works in card coordinates. The matching restore
    // gives the caller back its own transform, pen and brush.
    p.save();
    p.translate(box.center());
    p.rotate(look.angle);
    const QColor school = schoolColour(look.school);
    QLinearGradient body(local.topLeft(), local.bottomRight());
    body.setColorAt(0, mix(school, QColor(0x20, 0x1C, 0x2C), 0.35));
    body.setColorAt(1, mix(school, QColor(0x0C, 0x0C, 0x14), 0.75));
    p.fillPath(shape, body);
    // The school's symbol faint behind the kind's mark.
    p.save();
    // The symbol and the glow may reach past the rounded corners, so both are clipped to the card.
    // The inner restore lifts the clip again before the mark and the rim are drawn.
    p.setClipPath(shape);
    const double art = box.width() * 0.78;
    const QPainterPath symbol =
        schoolSymbol(look.school, QRectF(-art / 2, -box.height() * 0.36, art, art));
    p.fillPath(symbol, withAlpha(shade(school, 1.4), 0.22));
    softGlow(p, QPointF(0, -box.height() * 0.1), box.width() * 0.55,
             withAlpha(kindColour(look.kind), 0.55));
    p.restore();
    const QPainterPath mark =
        kindMark(look.kind, QPointF(0, -box.height() * 0.08), box.width() * 0.46);
    // The lower limit of 1.5 keeps the outline visible on small cards: at a width of 110 the
    // fraction alone would give 1.32.
    p.setPen(QPen(QColor(30, 20, 10), std::max(1.5, box.width() * 0.012)));
    // Heal and Cancel keep their own colour, lightened with pale gold, while Creature and Spell
    // get the gold gradient.
    p.setBrush(look.kind == CardKind::Heal || look.kind == CardKind::Cancel
                   ? QBrush(mix(kindColour(look.kind), colours::paleGold, 0.35))
                   : QBrush(goldBrush(QPointF(-art / 2, -art / 2), QPointF(art / 2, art / 2))));
    p.drawPath(mark);
    // The kind's band and the power as pips.
    const QRectF band(local.left() + box.width() * 0.1, local.bottom() - box.height() * 0.24,
                      box.width() * 0.8, box.height() * 0.07);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(kindColour(look.kind), 0.85));
    p.drawRoundedRect(band, band.height() / 2, band.height() / 2);
    // Pips stand 1.35 pip widths apart, and the row is centred on the card. For a width of 230 and
    // power 5 a pip is 19.55 and the row 131.96, so the centres run from about -52.7 to 52.9. The
    // 0.68 is close to half a step, which is what centres them.
    const double pip = box.width() * 0.085;
    const double pipsWidth = look.power * pip * 1.35;
    for (int i = 0; i < look.power; ++i) {
        const QPointF at(-pipsWidth / 2 + pip * 0.68 + i * pip * 1.35,
                         local.bottom() - box.height() * 0.1);
        QPainterPath diamond;
        diamond.moveTo(at + QPointF(0, -pip * 0.55));
        diamond.lineTo(at + QPointF(pip * 0.5, 0));
        diamond.lineTo(at + QPointF(0, pip * 0.55));
        diamond.lineTo(at + QPointF(-pip * 0.5, 0));
        diamond.closeSubpath();
        p.fillPath(diamond, goldBrush(at - QPointF(pip, pip), at + QPointF(pip, pip)));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(goldBrush(local.topLeft(), local.bottomRight()), box.width() * 0.04));
    // The pen is 0.04 of the width and the outline is inset by half of that, so the outer edge of
    // the rim meets the card's edge instead of spilling over it.
    p.drawRoundedRect(local.adjusted(box.width() * 0.02, box.width() * 0.02, -box.width() * 0.02,
                                     -box.width() * 0.02),
                      radius, radius);
    // The veil comes last so that it darkens the mark, the pips and the rim alike. A dim of 0.45
    // gives an alpha of 114; values above 1 would leave the valid range of QColor.
    if (look.dim > 0)
        p.fillPath(shape, QColor(8, 8, 14, int(255 * look.dim)));
    p.restore();
}

// The height is 1.4 times the width, half of it on each side of centre. A width of 150 at y 220
// gives a box 210 high, from 115 to 325.
QRectF cardBox(QPointF centre, double width)
{
    return QRectF(centre.x() - width / 2, centre.y() - width * 0.7, width, width * 1.4);
}

// A gold arrow along a quadratic curve, dashed or solid, with its head at the end.
void arrow(QPainter &p, QPointF from, QPointF control, QPointF to, double width, bool dashed)
{
    QPainterPath path;
    path.moveTo(from);
    path.quadTo(control, to);
    // Dash lengths are in units of the pen width, and the round caps add half a width at both
    // ends. At width 7 a dash of 11.2 and a gap of 12.6 leave about 5.6 visibly open.
    QPen pen(withAlpha(colours::paleGold, 0.9), width, Qt::SolidLine, Qt::RoundCap);
    if (dashed)
        pen.setDashPattern({1.6, 1.8});
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(pen);
    // Stop short of the head.
    const double length = path.length();
    QPainterPath body;
    // The curve is redrawn as 48 short straight pieces, because the part to draw ends 3.2 widths
    // before the tip. The head is about 3.8 widths deep, so the line's end is hidden beneath it.
    // The curve has to be longer than 3.2 widths for this to work.
    const int steps = 48;
    for (int i = 0; i <= steps; ++i) {
        const QPointF at =
            path.pointAtPercent(path.percentAtLength(length - width * 3.2) * i / steps);
        if (i == 0)
            body.moveTo(at);
        else
            body.lineTo(at);
    }
    p.drawPath(body);
    // A quadratic curve arrives at its end along the line from the control point, so that line
    // gives the head its direction. The control point must therefore differ from the end point.
    const double angle = std::atan2(to.y() - control.y(), to.x() - control.x());
    const double head = width * 4.2;
    QPainterPath tip;
    tip.moveTo(to);
    // The two back corners lie 0.45 radians, about 26 degrees, to either side of the arrow's
    // direction.
    tip.lineTo(to - QPointF(std::cos(angle - 0.45) * head, std::sin(angle - 0.45) * head));
    tip.lineTo(to - QPointF(std::cos(angle + 0.45) * head, std::sin(angle + 0.45) * head));
    tip.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(tip, colours::paleGold);
    p.restore();
}

// The battlefield: a glowing gold-rimmed oval.
void battlefield(QPainter &p, const QRectF &oval)
{
    softGlow(p, oval.center(), oval.width() * 0.55, QColor(0x9E, 0x37, 0xFF, 60));
    // The gradient is a circle with half the oval's width as its radius. In a 700 by 300 oval the
    // top and bottom edges are only 150 of 350 away from the centre, so they stay lighter than the
    // two ends.
    QRadialGradient floor(oval.center(), oval.width() / 2);
    floor.setColorAt(0, QColor(0x3A, 0x34, 0x52));
    floor.setColorAt(1, QColor(0x1A, 0x18, 0x28));
    p.setPen(QPen(goldBrush(oval.topLeft(), oval.bottomRight()), 5));
    p.setBrush(floor);
    p.drawEllipse(oval);
    // The painter's state is not saved here, so this pen and the empty brush stay set on return.
    // Callers choose their own before they draw on.
    p.setPen(QPen(withAlpha(colours::gold, 0.35), 2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(oval.adjusted(26, 14, -26, -14));
}

// A champion's health as a row of segments, full up to filled.
void healthBar(QPainter &p, const QRectF &box, int filled, int total, const QColor &colour)
{
    // There is one gap fewer than there are segments, and the cells exactly fill the box. For 440
    // wide and 14 segments the gap is 5.28 and a segment about 26.5. The total must be at least 1,
    // as it is the divisor.
    const double gap = box.width() * 0.012;
    const double segment = (box.width() - gap * (total - 1)) / total;
    for (int i = 0; i < total; ++i) {
        const QRectF cell(box.left() + i * (segment + gap), box.top(), segment, box.height());
        p.setPen(QPen(withAlpha(colours::gold, 0.6), 1.5));
        p.setBrush(i < filled ? QBrush(colour) : QBrush(QColor(0x1A, 0x1C, 0x28)));
        p.drawRoundedRect(cell, 3, 3);
    }
}

// The gradient runs over twice the heart's size, so the rim shows only the middle part of the gold
// range.
void goldHeart(QPainter &p, QPointF centre, double size, const QColor &fill)
{
    const QPainterPath path = heart(centre, size);
    dropShadow(p, path, QPointF(0, size * 0.05), size * 0.05, QColor(0, 0, 0, 160),
               QSize(pictureWidth, pictureHeight));
    p.setPen(
        QPen(goldBrush(centre - QPointF(size, size), centre + QPointF(size, size)), size * 0.06));
    p.setBrush(fill);
    p.drawPath(path);
}

// Each picture function makes its own canvas and painter and takes no input, so it can stand in
// the job list by itself. Whatever is painted later covers what came before.
QImage dragPicture()
{
    QImage image = canvas(pictureWidth, pictureHeight, Qt::black);
    QPainter p(&image);
    setup(p);
    backdrop(p, 101);
    const QRectF oval(250, 70, 700, 300);
    battlefield(p, oval);
    // Where the card lands: a ghost outline.
    const QRectF landing = cardBox(QPointF(600, 220), 150);
    // The outline takes its box from cardBox as the cards do, and so has a card's proportions.
    p.setPen(QPen(withAlpha(colours::paleGold, 0.55), 3, Qt::DashLine));
    p.setBrush(withAlpha(colours::gold, 0.08));
    p.drawRoundedRect(landing, 12, 12);
    // The hand: one card rests, the other is lifted on its way.
    card(p, cardBox(QPointF(430, 630), 170), {CardKind::Spell, QStringLiteral("water"), 3, -8});
    card(p, cardBox(QPointF(760, 520), 170),
         {CardKind::Creature, QStringLiteral("fire"), 4, 7, 0, QColor(0xFF, 0xD0, 0x7A, 120)});
    // The arrow ends at x 690, just right of the ghost outline's edge at 675, and so points at the
    // place without covering it.
    arrow(p, QPointF(780, 400), QPointF(760, 250), QPointF(690, 230), 7, true);
    // The pointer holding the card.
    softGlow(p, QPointF(800, 560), 60, QColor(0xFF, 0xF0, 0xC8, 150));
    // The ring at (800, 560) lies within the lifted card's box, 675 to 845 by 401 to 639, and has
    // to be painted after that card to be seen.
    p.setPen(QPen(colours::paleGold, 4));
    p.setBrush(withAlpha(colours::paleGold, 0.35));
    p.drawEllipse(QPointF(800, 560), 22, 22);
    return image;
}

QImage typesPicture()
{
    QImage image = canvas(pictureWidth, pictureHeight, Qt::black);
    QPainter p(&image);
    setup(p);
    backdrop(p, 102);
    // The three arrays are read with the same index, so an entry must stand at the same place in
    // each. Another kind would also need a higher loop limit and a new spacing.
    const CardKind kinds[] = {CardKind::Creature, CardKind::Spell, CardKind::Heal,
                              CardKind::Cancel};
    const char *schools[] = {"fire", "mind", "light", "water"};
    const int powers[] = {4, 3, 3, 0};
    for (int i = 0; i < 4; ++i) {
        // The centres fall at x 165, 455, 745 and 1035. Cards 215 wide then leave 75 between them
        // and about 57 at the picture's edges, and alternate cards sit 14 higher or lower.
        const QPointF centre(165 + i * 290, 400 + (i % 2 == 0 ? -14 : 14));
        softGlow(p, centre + QPointF(0, 220), 120, withAlpha(kindColour(kinds[i]), 0.35));
        // The turn is spread evenly about zero: -4.5, -1.5, 1.5 and 4.5 degrees.
        card(p, cardBox(centre, 215),
             {kinds[i], QString::fromLatin1(schools[i]), powers[i], (i - 1.5) * 3.0});
        // The kind's colour as a gem under the card.
        p.setPen(QPen(goldBrush(centre, centre + QPointF(30, 30)), 3));
        p.setBrush(kindColour(kinds[i]));
        // The gem's top lies 189 below the card's centre, and the card's half height is 150.5, so
        // the two stay apart even with the small turn.
        p.drawEllipse(centre + QPointF(0, 205), 16, 16);
    }
    return image;
}

QImage clashPicture()
{
    QImage image = canvas(pictureWidth, pictureHeight, Qt::black);
    QPainter p(&image);
    setup(p);
    backdrop(p, 103);
    // The burst where they meet.
    softGlow(p, QPointF(600, 380), 300, QColor(0xFF, 0xB0, 0x50, 140));
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(QColor(0xFF, 0xE2, 0xA0), 0.9));
    // The star goes in before the cards. It reaches from x 480 to 720, and the cards, at about 495
    // and 705, cover its outermost side tips.
    p.drawPath(star(QPointF(600, 380), 120, 46, 9));
    card(p, cardBox(QPointF(380, 390), 230),
         {CardKind::Creature, QStringLiteral("water"), 5, 10, 0, QColor(0x5A, 0xB0, 0xFF, 110)});
    card(p, cardBox(QPointF(820, 410), 230),
         {CardKind::Creature, QStringLiteral("fire"), 3, -14, 0.45});
    // Cracks across the weaker card.
    p.setPen(QPen(QColor(0x10, 0x08, 0x04, 220), 6, Qt::SolidLine, Qt::RoundCap));
    // These points are in picture coordinates and do not turn with the card. If the card is moved
    // or given another angle, they have to be moved by hand.
    p.drawPolyline(QPolygonF{QPointF(760, 270), QPointF(800, 340), QPointF(780, 400),
                             QPointF(840, 470), QPointF(825, 540)});
    // The survivor strikes on.
    arrow(p, QPointF(380, 190), QPointF(520, 60), QPointF(700, 90), 8, false);
    goldHeart(p, QPointF(760, 96), 70, QColor(0xC0, 0x30, 0x40));
    return image;
}

QImage healingPicture()
{
    QImage image = canvas(pictureWidth, pictureHeight, Qt::black);
    QPainter p(&image);
    setup(p);
    backdrop(p, 104);
    // Left: health run out, a broken heart.
    healthBar(p, QRectF(70, 150, 440, 46), 0, 14, QColor(0xC0, 0x30, 0x40));
    // The heart is drawn directly and not through goldHeart, which leaves out the shadow and the
    // bright rim and makes it look lifeless beside the one on the right.
    const QPainterPath broken = heart(QPointF(290, 420), 230);
    p.setPen(QPen(withAlpha(colours::gold, 0.5), 8));
    p.setBrush(QColor(0x3A, 0x16, 0x20));
    p.drawPath(broken);
    p.setPen(QPen(QColor(0x10, 0x08, 0x0A), 12, Qt::SolidLine, Qt::RoundCap));
    p.drawPolyline(
        QPolygonF{QPointF(290, 330), QPointF(265, 390), QPointF(310, 440), QPointF(280, 520)});
    // Right: a heal card lifts a heart and the health comes back.
    healthBar(p, QRectF(690, 150, 440, 46), 11, 14, QColor(0x59, 0xC9, 0x7A));
    softGlow(p, QPointF(910, 480), 260, QColor(0x59, 0xC9, 0x7A, 130));
    card(p, cardBox(QPointF(850, 520), 190),
         {CardKind::Heal, QStringLiteral("light"), 4, -6, 0, QColor(0x80, 0xFF, 0xA0, 90)});
    goldHeart(p, QPointF(1010, 330), 130, QColor(0xD8, 0x40, 0x52));
    arrow(p, QPointF(930, 420), QPointF(980, 400), QPointF(995, 405), 6, false);
    // A divider between the two halves.
    p.setPen(QPen(withAlpha(colours::gold, 0.4), 3));
    // The line stands at half the picture's width. The left bar ends at 510 and the right one
    // starts at 690, so each keeps 90 away from it.
    p.drawLine(QPointF(600, 120), QPointF(600, 700));
    return image;
}

QImage exhaustionPicture()
{
    QImage image = canvas(pictureWidth, pictureHeight, Qt::black);
    QPainter p(&image);
    setup(p);
    backdrop(p, 105);
    // Three decks: full, half, none.
    const int heights[] = {14, 7, 0};
    for (int d = 0; d < 3; ++d) {
        const QPointF base(200 + d * 250, 560);
        // The empty deck gets an outline only. Leaving the loop step here also keeps the top
        // card's position below from being worked out with heights[d] - 1 at -1.
        if (heights[d] == 0) {
            p.setPen(QPen(withAlpha(colours::paleGold, 0.6), 4, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(cardBox(base - QPointF(0, 110), 150), 12, 12);
            continue;
        }
        // Each card lies 7 higher than the one before and is painted over it, so the deck is seen
        // from its top card. Fourteen cards rise by 91, seven by 42.
        for (int i = 0; i < heights[d]; ++i) {
            const QRectF back = cardBox(base - QPointF(0, 110 + i * 7), 150);
            p.setPen(QPen(goldBrush(back.topLeft(), back.bottomRight()), 3));
            p.setBrush(QColor(0x2C, 0x26, 0x40));
            p.drawRoundedRect(back, 12, 12);
        }
        // This is the same box as that of the last card in the loop, so the symbol lands on the
        // uppermost back.
        const QRectF top = cardBox(base - QPointF(0, 110 + (heights[d] - 1) * 7), 150);
        p.fillPath(schoolSymbol(QStringLiteral("mind"), top.adjusted(30, 50, -30, -50)),
                   withAlpha(colours::gold, 0.5));
    }
    arrow(p, QPointF(290, 330), QPointF(330, 250), QPointF(390, 290), 6, false);
    arrow(p, QPointF(540, 360), QPointF(580, 280), QPointF(640, 320), 6, false);
    // Ten rounds marked under the decks.
    for (int i = 0; i < 10; ++i) {
        p.setPen(QPen(colours::gold, 2));
        p.setBrush(withAlpha(colours::gold, 0.75));
        p.drawEllipse(QPointF(140 + i * 55, 700), 13, 13);
    }
    // The outcome: more health wins.
    goldHeart(p, QPointF(980, 300), 170, QColor(0xD8, 0x40, 0x52));
    // The losing heart is smaller and darker, and it has no crown.
    goldHeart(p, QPointF(1000, 560), 100, QColor(0x7A, 0x2A, 0x36));
    // The crown is centred on x 980 like the larger heart, so the two have to be moved together.
    QPainterPath crown;
    crown.moveTo(920, 190);
    crown.lineTo(930, 130);
    crown.lineTo(955, 165);
    crown.lineTo(980, 115);
    crown.lineTo(1005, 165);
    crown.lineTo(1030, 130);
    crown.lineTo(1040, 190);
    crown.closeSubpath();
    p.setPen(QPen(QColor(40, 26, 10), 3));
    p.setBrush(goldBrush(QPointF(920, 115), QPointF(1040, 190)));
    p.drawPath(crown);
    return image;
}

QImage timerPicture()
{
    QImage image = canvas(pictureWidth, pictureHeight, Qt::black);
    QPainter p(&image);
    setup(p);
    backdrop(p, 106);
    const QPointF centre(600, 390);
    const double radius = 270;
    softGlow(p, centre, radius * 1.35, QColor(0x9E, 0x37, 0xFF, 80));
    QRadialGradient face(centre, radius);
    face.setColorAt(0, QColor(0x30, 0x2C, 0x44));
    face.setColorAt(1, QColor(0x16, 0x15, 0x22));
    p.setPen(
        QPen(goldBrush(centre - QPointF(radius, radius), centre + QPointF(radius, radius)), 14));
    p.setBrush(face);
    p.drawEllipse(centre, radius, radius);
    // Time left: the last third of the round, as a lit wedge.
    QPainterPath wedge;
    // Qt measures arc angles in degrees, counter-clockwise from three o'clock. Starting at 90 and
    // sweeping 120 lights the part from twelve back to eight o'clock, which is five of the fifteen
    // seconds.
    wedge.moveTo(centre);
    wedge.arcTo(QRectF(centre.x() - radius * 0.86, centre.y() - radius * 0.86, radius * 1.72,
                       radius * 1.72),
                90, 120);
    wedge.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(QColor(0xFF, 0xC0, 0x60), 0.55));
    p.drawPath(wedge);
    // Fifteen ticks, one per second.
    for (int i = 0; i < 15; ++i) {
        // Here the angle goes clockwise, as y grows downwards, with 24 degrees between ticks. Tick
        // 0 stands at twelve o'clock and is drawn thicker.
        const double angle = -M_PI / 2 + i * 2 * M_PI / 15;
        const QPointF direction(std::cos(angle), std::sin(angle));
        p.setPen(QPen(colours::paleGold, i == 0 ? 12 : 7, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(centre + direction * radius * 0.74, centre + direction * radius * 0.9);
    }
    // The hand.
    const double hand = -M_PI / 2 - 2 * M_PI / 3;
    // The hand's angle is -210 degrees, the same direction as tick 10 at 150 degrees and as the
    // wedge's far edge. If the time shown changes, the hand and the wedge's sweep must change
    // together.
    p.setPen(QPen(colours::paleGold, 12, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, centre + QPointF(std::cos(hand), std::sin(hand)) * radius * 0.7);
    p.setPen(Qt::NoPen);
    // The hub is painted last to cover the hand's inner end.
    p.setBrush(goldBrush(centre - QPointF(24, 24), centre + QPointF(24, 24)));
    p.drawEllipse(centre, 24, 24);
    return image;
}

// A key cap with a mark drawn by paint in its face.
void key(QPainter &p, const QRectF &box, const std::function<void(const QRectF &)> &mark)
{
    // The shadow needs a path, so a lambda that is called on the spot builds one with the same
    // corners as the cap drawn below.
    dropShadow(
        p,
        [&] {
            QPainterPath path;
            path.addRoundedRect(box, 16, 16);
            return path;
        }(),
        QPointF(0, 8), 6, QColor(0, 0, 0, 170), QSize(pictureWidth, pictureHeight));
    QLinearGradient body(box.topLeft(), box.bottomLeft());
    body.setColorAt(0, QColor(0x3C, 0x3A, 0x52));
    body.setColorAt(1, QColor(0x1E, 0x1D, 0x2C));
    p.setPen(QPen(goldBrush(box.topLeft(), box.bottomRight()), 4));
    p.setBrush(body);
    p.drawRoundedRect(box, 16, 16);
    // The callback gets the middle half of the cap in both directions: a 130 by 130 key passes on
    // a 65 by 65 box. It runs after the cap is painted, so the mark lies on top.
    mark(box.adjusted(box.width() * 0.25, box.height() * 0.25, -box.width() * 0.25,
                      -box.height() * 0.25));
}

// The tip is at the middle of the side pointed to, and the opposite side is the flat base, so the
// triangle fills the box.
QPainterPath triangle(const QRectF &box, bool left)
{
    QPainterPath path;
    if (left) {
        path.moveTo(box.left(), box.center().y());
        path.lineTo(box.right(), box.top());
        path.lineTo(box.right(), box.bottom());
    } else {
        path.moveTo(box.right(), box.center().y());
        path.lineTo(box.left(), box.top());
        path.lineTo(box.left(), box.bottom());
    }
    path.closeSubpath();
    return path;
}

QImage inputPicture()
{
    QImage image = canvas(pictureWidth, pictureHeight, Qt::black);
    QPainter p(&image);
    setup(p);
    backdrop(p, 107);
    // Two hand cards, the right one picked.
    card(p, cardBox(QPointF(470, 230), 150), {CardKind::Spell, QStringLiteral("air"), 3, -5});
    card(p, cardBox(QPointF(730, 215), 150),
         {CardKind::Creature, QStringLiteral("earth"), 4, 5, 0, QColor(0xFF, 0xD0, 0x7A, 150)});
    // Keyboard: left, right and confirm.
    const auto fillMark = [&p](QPainterPath path) {
        // The lambda changes the shared painter's pen and brush and does not put them back. Code
        // that strokes a line after it must set its own pen.
        p.setPen(Qt::NoPen);
        p.setBrush(colours::paleGold);
        p.drawPath(path);
    };
    key(p, QRectF(90, 500, 130, 130), [&](const QRectF &b) { fillMark(triangle(b, true)); });
    key(p, QRectF(240, 500, 130, 130), [&](const QRectF &b) { fillMark(triangle(b, false)); });
    key(p, QRectF(390, 500, 170, 130), [&](const QRectF &b) {
        // The enter mark goes down the right side and then left, stopping at 0.3 of the width. The
        // head spans from 4 left of the box to about there, so the line's round end runs into its
        // base.
        QPainterPath enter;
        enter.moveTo(b.right(), b.top());
        enter.lineTo(b.right(), b.center().y());
        enter.lineTo(b.left() + b.width() * 0.3, b.center().y());
        p.setPen(QPen(colours::paleGold, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(enter);
        // This comes after the line is stroked, because fillMark takes away the pen.
        fillMark(triangle(QRectF(b.left() - 4, b.center().y() - 18, b.width() * 0.34, 36), true));
    });
    // Gamepad: body, pad and the confirm button lit.
    QPainterPath pad;
    // The corner radius of 110 is almost half the height of 230, which makes the body nearly a
    // pill.
    pad.addRoundedRect(QRectF(660, 470, 450, 230), 110, 110);
    dropShadow(p, pad, QPointF(0, 10), 8, QColor(0, 0, 0, 180), QSize(pictureWidth, pictureHeight));
    QLinearGradient body(660, 470, 660, 700);
    body.setColorAt(0, QColor(0x3A, 0x38, 0x50));
    body.setColorAt(1, QColor(0x1A, 0x19, 0x26));
    p.setPen(QPen(goldBrush(QPointF(660, 470), QPointF(1110, 700)), 5));
    p.setBrush(body);
    p.drawPath(pad);
    QPainterPath cross;
    cross.addRoundedRect(QRectF(735, 560, 110, 36), 6, 6);
    cross.addRoundedRect(QRectF(772, 523, 36, 110), 6, 6);
    // Both bars are centred on (790, 578) and overlap there, so winding is needed to keep the
    // middle filled.
    cross.setFillRule(Qt::WindingFill);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x12, 0x12, 0x1A));
    p.drawPath(cross);
    p.setBrush(colours::paleGold);
    p.drawPath(triangle(QRectF(742, 566, 22, 24), true));
    p.drawPath(triangle(QRectF(816, 566, 22, 24), false));
    const QPointF buttons(1000, 580);
    const QPointF offsets[] = {{0, -42}, {42, 0}, {-42, 0}};
    // The loop draws the top, right and left buttons dark. The bottom one is left out and painted
    // below, larger, green and over its own glow.
    for (const QPointF &offset : offsets) {
        p.setBrush(QColor(0x12, 0x12, 0x1A));
        p.drawEllipse(buttons + offset, 22, 22);
    }
    softGlow(p, buttons + QPointF(0, 42), 70, QColor(0x80, 0xFF, 0xA0, 140));
    p.setPen(QPen(colours::paleGold, 3));
    p.setBrush(QColor(0x59, 0xC9, 0x7A));
    p.drawEllipse(buttons + QPointF(0, 42), 24, 24);
    // The keys and the pad both lead to the picked card.
    arrow(p, QPointF(300, 480), QPointF(420, 380), QPointF(640, 320), 6, true);
    // The tip stops at y 350, below the picked card's box, which ends at 320.
    arrow(p, QPointF(800, 460), QPointF(790, 400), QPointF(750, 350), 6, true);
    return image;
}

QImage returnPicture()
{
    QImage image = canvas(pictureWidth, pictureHeight, Qt::black);
    QPainter p(&image);
    setup(p);
    backdrop(p, 108);
    // The duel, going on.
    battlefield(p, QRectF(60, 250, 480, 240));
    card(p, cardBox(QPointF(230, 360), 110), {CardKind::Creature, QStringLiteral("dark"), 4, -6});
    card(p, cardBox(QPointF(370, 365), 110), {CardKind::Spell, QStringLiteral("light"), 3, 6});
    // Home: a gold-roofed house.
    const QRectF house(810, 250, 280, 260);
    // The roof reaches 20 beyond the house on each side and 5 below the top of the walls. As it is
    // painted after them, it hides their upper edge.
    QPainterPath roof;
    roof.moveTo(house.left() - 20, house.top() + 110);
    roof.lineTo(house.center().x(), house.top());
    roof.lineTo(house.right() + 20, house.top() + 110);
    roof.closeSubpath();
    QPainterPath walls;
    walls.addRect(QRectF(house.left() + 20, house.top() + 105, house.width() - 40, 155));
    // Joining the two shapes gives one outline, so the house casts a single shadow and not two
    // overlapping ones.
    dropShadow(p, roof.united(walls), QPointF(0, 10), 8, QColor(0, 0, 0, 170),
               QSize(pictureWidth, pictureHeight));
    p.setPen(QPen(QColor(40, 26, 10), 4));
    p.setBrush(QColor(0x2E, 0x2A, 0x40));
    p.drawPath(walls);
    p.setBrush(goldBrush(roof.boundingRect().topLeft(), roof.boundingRect().bottomRight()));
    p.drawPath(roof);
    p.setBrush(withAlpha(QColor(0xFF, 0xD0, 0x7A), 0.85));
    // The door starts 175 down and is 85 high, so it ends at 260, level with the foot of the
    // walls.
    p.drawRoundedRect(QRectF(house.center().x() - 35, house.top() + 175, 70, 85), 8, 8);
    // Away from the duel, and back again.
    arrow(p, QPointF(540, 300), QPointF(670, 170), QPointF(790, 280), 8, false);
    // The way back is dashed, which sets it apart from the solid arrow leading away.
    arrow(p, QPointF(800, 560), QPointF(660, 690), QPointF(520, 520), 8, true);
    // The resume mark on the way back.
    softGlow(p, QPointF(660, 625), 70, QColor(0xFF, 0xD0, 0x7A, 120));
    // The curve's midpoint is (660, 615), so this disc at (660, 625) sits on the arrow. It has to
    // be painted after the arrow to cover the dashes behind the mark.
    p.setPen(QPen(colours::paleGold, 5));
    p.setBrush(QColor(0x24, 0x20, 0x34));
    p.drawEllipse(QPointF(660, 625), 44, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(colours::paleGold);
    // The triangle's box is centred 4 to the right of the disc, as a triangle's weight lies
    // towards its flat side and would otherwise look shifted to the left.
    p.drawPath(triangle(QRectF(645, 602, 38, 46), false));
    return image;
}

} // namespace

// Each entry pairs an output path with the function that paints it; nothing is painted while the
// list is built. Some paths and function names differ, such as tutorial_full with clashPicture and
// tutorial_death with healingPicture, so go by the pairing when changing a picture.
std::vector<Job> tutorialJobs()
{
    return {
        {QStringLiteral("tutorial/tutorial_drag_v1.webp"), dragPicture},
        {QStringLiteral("tutorial/tutorial_types.webp"), typesPicture},
        {QStringLiteral("tutorial/tutorial_full.webp"), clashPicture},
        {QStringLiteral("tutorial/tutorial_death.webp"), healingPicture},
        {QStringLiteral("tutorial/tutorial_exhaustion.webp"), exhaustionPicture},
        {QStringLiteral("tutorial/tutorial_timer.webp"), timerPicture},
        {QStringLiteral("tutorial/input_hint.webp"), inputPicture},
        {QStringLiteral("tutorial/tutorial_return.webp"), returnPicture},
    };
}

} // namespace artgen
