// Chrome: frames, plates, textures, icons, school emblems, the logo and the home tiles.
#include "art_common.h"

#include "app/kit/pictures.h"

#include <QFont>
#include <QFontDatabase>
#include <QPainterPathStroker>

#include <cmath>

namespace artgen {

namespace {

// Turns a line into the filled outline of that line, so it can be united, subtracted and filled
// like any other shape. The width is the full width: half of it falls on each side of the path.
QPainterPath stroked(const QPainterPath &path, double width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

// A rectangle with its corners cut at 45 degrees. The radius is the length cut from both sides at
// a corner, so it must stay within half the shorter side or the points would cross.
QPainterPath bevel(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.moveTo(rect.left() + radius, rect.top());
    path.lineTo(rect.right() - radius, rect.top());
    path.lineTo(rect.right(), rect.top() + radius);
    path.lineTo(rect.right(), rect.bottom() - radius);
    path.lineTo(rect.right() - radius, rect.bottom());
    path.lineTo(rect.left() + radius, rect.bottom());
    path.lineTo(rect.left(), rect.bottom() - radius);
    path.lineTo(rect.left(), rect.top() + radius);
    path.closeSubpath();
    return path;
}

// rx and ry are half extents, so 22 and 12 give a diamond 44 wide and 24 high.
QPainterPath diamond(QPointF centre, double rx, double ry)
{
    QPainterPath path;
    path.moveTo(centre + QPointF(0, -ry));
    path.lineTo(centre + QPointF(rx, 0));
    path.lineTo(centre + QPointF(0, ry));
    path.lineTo(centre + QPointF(-rx, 0));
    path.closeSubpath();
    return path;
}

// Fills path with gold, a dark edge and a bright top line: engraved metal.
void goldFill(QPainter &painter, const QPainterPath &path, double edge)
{
    // The gradient runs across the shape's own bounding box, so a small jewel shows the same run
    // of gold as a long band. The painter's pen and brush are put back afterwards, so callers can
    // mix this with their own drawing.
    const QRectF box = path.boundingRect();
    painter.save();
    painter.setPen(QPen(QColor(40, 26, 10, 200), edge));
    painter.setBrush(goldBrush(box.topLeft(), box.bottomRight()));
    painter.drawPath(path);
    painter.restore();
}

// A corner flourish of the thin frame, drawn for the top-left corner within size.
QPainterPath cornerOrnament(double size)
{
    // The measures are fractions of size, so one drawing serves both the 126 pixel corners of the
    // thin frame and the 70 pixel ones of the card frame.
    QPainterPath path;
    QPainterPath curl;
    curl.moveTo(size * 0.16, size * 0.95);
    curl.cubicTo(size * 0.16, size * 0.4, size * 0.4, size * 0.16, size * 0.95, size * 0.16);
    path = stroked(curl, size * 0.05);
    QPainterPath inner;
    inner.moveTo(size * 0.34, size * 0.95);
    inner.cubicTo(size * 0.32, size * 0.6, size * 0.6, size * 0.32, size * 0.95, size * 0.34);
    // The pieces are united into one outline. Drawn separately, the dark edge would also run
    // through the places where they cross.
    path = path.united(stroked(inner, size * 0.025));
    path = path.united(diamond(QPointF(size * 0.2, size * 0.2), size * 0.14, size * 0.14));
    QPainterPath dot;
    dot.addEllipse(QPointF(size * 0.45, size * 0.45), size * 0.06, size * 0.06);
    return path.united(dot);
}

QImage thinFrame()
{
    // Transparent inside: the frame is drawn over content, and its outline is reused as a glow.
    const int w = 1020, h = 1530;
    QImage image = canvas(w, h);
    QPainter p(&image);
    setup(p);
    const QRectF outer(18, 18, w - 36, h - 36);
    QPainterPath ring;
    ring.addRoundedRect(outer, 26, 26);
    QPainterPath hole;
    hole.addRoundedRect(outer.adjusted(14, 14, -14, -14), 16, 16);
    // Ring minus hole leaves a band 14 pixels wide, from 18 to 32 pixels in from the picture's
    // edge.
    const QPainterPath band = ring.subtracted(hole);
    // The dark stroke goes down first and reaches 7 pixels to either side of the band's edges. The
    // gold then covers its middle and leaves a soft border.
    p.fillPath(stroked(band, 14), QColor(0, 0, 0, 110));
    goldFill(p, band, 2.5);
    QPainterPath thin;
    thin.addRoundedRect(outer.adjusted(42, 42, -42, -42), 8, 8);
    goldFill(p, stroked(thin, 5), 1.2);
    // The corners go clockwise from the top left: 1 is top right, 2 is bottom right and 3 is
    // bottom left.
    for (int corner = 0; corner < 4; ++corner) {
        p.save();
        const bool right = corner == 1 || corner == 2;
        const bool bottom = corner >= 2;
        p.translate(right ? w : 0, bottom ? h : 0);
        // The origin moves to the corner first and the axes are flipped after that, so x becomes w
        // - x on the right. In the other order the ornament would land outside the picture.
        p.scale(right ? -1 : 1, bottom ? -1 : 1);
        goldFill(p, cornerOrnament(126), 1.5);
        p.restore();
    }
    // Small diamonds in the middle of each edge (inside the border band, stretched along it).
    goldFill(p, diamond(QPointF(w / 2.0, 25), 22, 12), 1.2);
    // The centres lie 25 pixels in, which is the middle of the band between 18 and 32.
    goldFill(p, diamond(QPointF(w / 2.0, h - 25), 22, 12), 1.2);
    goldFill(p, diamond(QPointF(25, h / 2.0), 12, 22), 1.2);
    goldFill(p, diamond(QPointF(w - 25, h / 2.0), 12, 22), 1.2);
    return image;
}

QImage cardFrame()
{
    const int w = 540, h = 800;
    QImage image = canvas(w, h);
    QPainter p(&image);
    setup(p);
    QPainterPath ring;
    ring.addRoundedRect(QRectF(6, 6, w - 12, h - 12), 26, 26);
    QPainterPath hole;
    hole.addRoundedRect(QRectF(30, 30, w - 60, h - 60), 14, 14);
    // The band is 24 pixels wide, from 6 to 30. The gold lines below are centred on its two edges,
    // so half of each lies outside the band.
    QPainterPath band = ring.subtracted(hole);
    p.fillPath(band, QColor(26, 22, 30));
    goldFill(p, stroked(ring, 5), 1);
    goldFill(p, stroked(hole, 4), 1);
    for (int corner = 0; corner < 4; ++corner) {
        p.save();
        // These corners go row by row: odd ones are on the right, and 2 and 3 are at the bottom.
        // That order differs from the one in thinFrame, but the move and flip work the same way.
        p.translate(corner % 2 ? w : 0, corner >= 2 ? h : 0);
        p.scale(corner % 2 ? -1 : 1, corner >= 2 ? -1 : 1);
        goldFill(p, cornerOrnament(70), 1);
        p.restore();
    }
    return image;
}

// A plate: bevelled slab with a vertical gradient, a gold rim and a soft top sheen.
void plate(QPainter &p, const QPainterPath &shape, const QColor &top, const QColor &bottom,
           double rim)
{
    // The gradients follow the shape's bounding box, so the shading fits a plate of any height.
    const QRectF box = shape.boundingRect();
    QLinearGradient body(box.topLeft(), box.bottomLeft());
    body.setColorAt(0, top);
    body.setColorAt(0.55, mix(top, bottom, 0.6));
    body.setColorAt(1, bottom);
    p.fillPath(shape, body);
    QLinearGradient sheen(box.topLeft(), box.bottomLeft());
    sheen.setColorAt(0, QColor(255, 255, 255, 46));
    sheen.setColorAt(0.45, QColor(255, 255, 255, 0));
    p.fillPath(shape, sheen);
    // Nothing is saved or restored here: the painter keeps the gold pen and the empty brush
    // afterwards. The inner line of secondaryButton relies on that empty brush to stay an outline.
    p.setPen(QPen(goldBrush(box.topLeft(), box.bottomRight()), rim));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

QImage primaryButton()
{
    // The slab fills nearly the whole height (the borders take most of a button's height at
    // divisor 2.8); the pointed caps and their jewels sit in the outer 150 pixels, so the rest of
    // each border looks like the stretched middle when a short label pulls the caps together.
    const int w = 1630, h = 402;
    QImage image = canvas(w, h);
    QPainter p(&image);
    setup(p);
    // The lower margin is 8 pixels larger than the upper one, as much as the shadow is moved down.
    // The slab runs from 22 to 372, with its points at 197.
    const double top = 22, bottom = h - 30, mid = (top + bottom) / 2;
    QPainterPath slab;
    slab.moveTo(130, top);
    slab.lineTo(w - 130, top);
    slab.lineTo(w - 16, mid);
    slab.lineTo(w - 130, bottom);
    slab.lineTo(130, bottom);
    slab.lineTo(16, mid);
    slab.closeSubpath();
    // The shadow has to be painted before the plate, which then hides all but the part that sticks
    // out.
    dropShadow(p, slab, QPointF(0, 8), 8, QColor(0, 0, 0, 190), image.size());
    plate(p, slab, QColor(0x56, 0x34, 0x7E), QColor(0x1E, 0x12, 0x30), 10);
    // A soft violet glow in the middle band, flat along the length so it stretches cleanly.
    QLinearGradient band(0, top, 0, bottom);
    band.setColorAt(0, QColor(200, 150, 255, 0));
    band.setColorAt(0.5, QColor(200, 150, 255, 34));
    band.setColorAt(1, QColor(200, 150, 255, 0));
    p.fillPath(slab, band);
    QPainterPath innerLine;
    // Follows the slab 26 pixels inside its long edges. The points move in by 38, from 16 to 54,
    // to keep the line clear of the slanted caps.
    innerLine.moveTo(140, top + 26);
    innerLine.lineTo(w - 140, top + 26);
    innerLine.lineTo(w - 54, mid);
    innerLine.lineTo(w - 140, bottom - 26);
    innerLine.lineTo(140, bottom - 26);
    innerLine.lineTo(54, mid);
    innerLine.closeSubpath();
    p.setPen(QPen(withAlpha(colours::gold, 0.6), 4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(innerLine);
    for (int side = 0; side < 2; ++side) {
        p.save();
        if (side == 1) {
            // The right cap is the left one mirrored, so the jewel at 92 lands at 1630 - 92 =
            // 1538. With a half width of 30 it ends 122 pixels from its edge, inside the part that
            // is not stretched.
            p.translate(w, 0);
            p.scale(-1, 1);
        }
        softGlow(p, QPointF(92, mid), 60, QColor(255, 215, 150, 110));
        goldFill(p, diamond(QPointF(92, mid), 30, 46), 2);
        p.restore();
    }
    return image;
}

QImage secondaryButton()
{
    const int w = 705, h = 176;
    QImage image = canvas(w, h);
    QPainter p(&image);
    setup(p);
    const QPainterPath shape = bevel(QRectF(14, 14, w - 28, h - 28), 34);
    dropShadow(p, shape, QPointF(0, 5), 7, QColor(0, 0, 0, 150), image.size());
    plate(p, shape, QColor(0x35, 0x3B, 0x4D), QColor(0x15, 0x19, 0x24), 5);
    p.setPen(QPen(withAlpha(colours::gold, 0.45), 2));
    // Only the pen is set for this inner line; the empty brush left by plate keeps it from being
    // filled.
    p.drawPath(bevel(QRectF(30, 30, w - 60, h - 60), 24));
    // The diamonds are symmetrical, so two positions are enough and no mirroring is needed.
    for (const double x : {62.0, w - 62.0})
        goldFill(p, diamond(QPointF(x, h / 2.0), 14, 20), 1);
    return image;
}

QImage parchment()
{
    const int w = 915, h = 171;
    QImage image = canvas(w, h);
    QPainter p(&image);
    setup(p);
    // Ragged ends within the first and last 150 pixels; straight long edges so it stretches.
    Rng rng(77);
    QPainterPath shape;
    shape.moveTo(60, 26);
    shape.lineTo(w - 60, 26);
    // The right end runs downwards in nine points, (171 - 52) / 8 = 14.875 pixels apart. Each
    // sticks out by 10 to 44 pixels, so at least 16 pixels remain to the picture's edge for the
    // shadow.
    for (int i = 0; i <= 8; ++i)
        shape.lineTo(w - 60 + rng.range(10, 44), 26 + i * (h - 52) / 8.0);
    shape.lineTo(w - 60, h - 26);
    shape.lineTo(60, h - 26);
    // The left end counts backwards, from bottom to top, so the outline continues clockwise.
    // Counting upwards would make it cross itself.
    for (int i = 8; i >= 0; --i)
        shape.lineTo(60 - rng.range(10, 44), 26 + i * (h - 52) / 8.0);
    shape.closeSubpath();
    dropShadow(p, shape, QPointF(0, 4), 5, QColor(0, 0, 0, 140), image.size());
    QLinearGradient body(0, 26, 0, h - 26);
    body.setColorAt(0, QColor(0xEA, 0xD6, 0xAE));
    body.setColorAt(0.5, QColor(0xF4, 0xE4, 0xC0));
    body.setColorAt(1, QColor(0xD2, 0xB6, 0x86));
    p.fillPath(shape, body);
    p.save();
    // The two scorching gradients fill the whole picture, so the clip is what keeps them on the
    // ragged sheet. It is lifted again before the ruled lines.
    p.setClipPath(shape);
    // Burnt, darker ends and edges.
    QLinearGradient ends(0, 0, w, 0);
    ends.setColorAt(0, QColor(0x6B, 0x45, 0x1E, 200));
    // The dark ends fade out after a tenth of the width, about 91 pixels, so they stay within the
    // outer 150 that hold the ragged ends.
    ends.setColorAt(0.1, QColor(0x6B, 0x45, 0x1E, 0));
    ends.setColorAt(0.9, QColor(0x6B, 0x45, 0x1E, 0));
    ends.setColorAt(1, QColor(0x6B, 0x45, 0x1E, 200));
    p.fillRect(image.rect(), ends);
    QLinearGradient edges(0, 26, 0, h - 26);
    edges.setColorAt(0, QColor(0x7A, 0x52, 0x26, 120));
    edges.setColorAt(0.12, QColor(0x7A, 0x52, 0x26, 0));
    edges.setColorAt(0.88, QColor(0x7A, 0x52, 0x26, 0));
    edges.setColorAt(1, QColor(0x7A, 0x52, 0x26, 140));
    p.fillRect(image.rect(), edges);
    p.restore();
    p.setPen(QPen(QColor(0x8A, 0x62, 0x2A), 3));
    p.setBrush(Qt::NoBrush);
    // The lines start and stop 150 pixels from the ends, so they lie wholly in the straight part
    // that may stretch.
    p.drawLine(QPointF(150, 34), QPointF(w - 150, 34));
    p.drawLine(QPointF(150, h - 34), QPointF(w - 150, h - 34));
    return image;
}

QImage slateTile()
{
    // Neutral grey stone: panels multiply it by their tint, and the slate pages show it as it is
    // under a dark shade, so it sits in the middle greys with a visible grain.
    const int size = 1024;
    QImage image = noise(QSize(size, size), 4242, 128, 6);
    QPainter p(&image);
    setup(p);
    // Multiplying darkens the stone and cools it slightly: a grey of 128 becomes 128 × 196 / 255,
    // about 98, in red and about 103 in blue.
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.fillRect(image.rect(), QColor(196, 198, 206));
    // Normal painting has to be back before the cracks, because white multiplied onto the stone
    // would leave no trace and the highlights would vanish.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Layered slabs with thin cracks and lighter edges.
    Rng rng(99);
    for (int i = 0; i < 26; ++i) {
        QPainterPath crack;
        QPointF at(rng.range(0, size), rng.range(0, size));
        crack.moveTo(at);
        for (int step = 0; step < 7; ++step) {
            // Each crack is a random walk of seven steps of up to 60 pixels along each axis, which
            // gives short jagged lines instead of straight cuts.
            at += QPointF(rng.range(-60, 60), rng.range(-60, 60));
            crack.lineTo(at);
        }
        p.setPen(QPen(QColor(120, 120, 128, int(rng.range(40, 90))), rng.range(1, 2.4)));
        p.drawPath(crack);
        // The same crack is drawn again in faint white, 1.5 pixels down and to the right, so it
        // looks like a groove with a lit edge. The shift is undone before the next crack, or the
        // shifts would add up.
        p.translate(1.5, 1.5);
        p.setPen(QPen(QColor(255, 255, 255, 50), 1));
        p.drawPath(crack);
        p.resetTransform();
    }
    // Faint specks of one to four pixels radius break up the surface, each with a strength of its
    // own.
    for (int i = 0; i < 400; ++i) {
        const QPointF at(rng.range(0, size), rng.range(0, size));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, int(rng.range(10, 40))));
        p.drawEllipse(at, rng.range(1, 4), rng.range(1, 4));
    }
    return image;
}

QImage panel()
{
    const int w = 805, h = 390;
    QImage image = canvas(w, h);
    QPainter p(&image);
    setup(p);
    const QPainterPath shape = bevel(QRectF(16, 16, w - 32, h - 32), 40);
    dropShadow(p, shape, QPointF(0, 8), 10, QColor(0, 0, 0, 170), image.size());
    // The gradient's radius is 0.6 × 805 = 483 pixels, while a corner of the picture is about 447
    // from the middle. The darkening therefore continues right into the corners instead of ending
    // in a visible ring.
    QRadialGradient body(QPointF(w / 2.0, h / 2.0), w * 0.6);
    body.setColorAt(0, QColor(0x2C, 0x24, 0x3C));
    body.setColorAt(1, QColor(0x12, 0x10, 0x1C));
    p.fillPath(shape, body);
    p.setPen(QPen(goldBrush(QPointF(0, 0), QPointF(w, h)), 6));
    p.drawPath(shape);
    p.setPen(QPen(withAlpha(colours::gold, 0.5), 2));
    p.drawPath(bevel(QRectF(46, 46, w - 92, h - 92), 26));
    for (int corner = 0; corner < 4; ++corner) {
        // The jewels sit 70 pixels in from both edges, over the cut corners of the inner line. Odd
        // corners are on the right, and 2 and 3 are at the bottom.
        const QPointF at(corner % 2 ? w - 70.0 : 70.0, corner >= 2 ? h - 70.0 : 70.0);
        // The glow goes under the jewel, so it shows only as a halo around it.
        softGlow(p, at, 26, QColor(190, 120, 255, 110));
        goldFill(p, diamond(at, 16, 16), 1.5);
    }
    return image;
}

QImage timer()
{
    const int size = 256;
    QImage image = canvas(size, size);
    QPainter p(&image);
    setup(p);
    const QPointF c(size / 2.0, size / 2.0);
    QPainterPath disk;
    disk.addEllipse(c, 120, 120);
    dropShadow(p, disk, QPointF(0, 4), 5, QColor(0, 0, 0, 160), image.size());
    QRadialGradient face(c, 120);
    face.setColorAt(0, QColor(0x1A, 0x18, 0x26, 235));
    face.setColorAt(0.75, QColor(0x1E, 0x1A, 0x2E, 235));
    face.setColorAt(1, QColor(0x0C, 0x0B, 0x12, 255));
    p.fillPath(disk, face);
    QPainterPath ring;
    ring.addEllipse(c, 120, 120);
    QPainterPath inner;
    inner.addEllipse(c, 104, 104);
    // Subtracting the inner circle leaves a gold rim 16 pixels wide, from radius 104 to 120, with
    // the dark face showing inside.
    goldFill(p, ring.subtracted(inner), 1.5);
    for (int i = 0; i < 60; ++i) {
        // Sixty marks, π / 30 or 6 degrees apart. Mark 0 points right, and since y grows downwards
        // the count goes clockwise.
        const double angle = i * M_PI / 30;
        // Each fifth mark starts nearer the middle. All end at radius 99, so these are 15 pixels
        // long and the others 7, and none touches the rim at 104.
        const double r0 = i % 5 == 0 ? 84 : 92;
        p.setPen(QPen(i % 5 == 0 ? colours::paleGold : withAlpha(colours::gold, 0.6),
                      i % 5 == 0 ? 4 : 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(std::cos(angle) * r0, std::sin(angle) * r0),
                   c + QPointF(std::cos(angle) * 99, std::sin(angle) * 99));
    }
    // The centre at y 8 is the top of the rim, 128 - 120, so the diamond straddles the gold edge.
    goldFill(p, diamond(QPointF(c.x(), 8), 12, 10), 1);
    return image;
}

QImage revealImpact()
{
    const int size = 512;
    QImage image = canvas(size, size);
    QPainter p(&image);
    setup(p);
    const QPointF c(size / 2.0, size / 2.0);
    Rng rng(5);
    // Colours add up in this mode, so overlapping rays grow brighter towards the middle instead of
    // covering each other.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    for (int i = 0; i < 36; ++i) {
        // The rays are 10 degrees apart and each is shifted by less than 3 degrees either way. The
        // burst looks uneven, yet two neighbours cannot swap places or leave a wide gap.
        const double angle = i * 2 * M_PI / 36 + rng.range(-0.05, 0.05);
        const double length = rng.range(150, 250);
        QPainterPath ray;
        ray.moveTo(c);
        ray.lineTo(c + QPointF(std::cos(angle - 0.035) * length, std::sin(angle - 0.035) * length));
        ray.lineTo(c + QPointF(std::cos(angle + 0.035) * length, std::sin(angle + 0.035) * length));
        ray.closeSubpath();
        // The gradient's radius is the ray's own length, so each ray has faded to nothing at its
        // tip, however long it is. The longest, 250, still fits in the half size of 256.
        QRadialGradient fade(c, length);
        fade.setColorAt(0, QColor(255, 240, 220, 200));
        fade.setColorAt(0.4, QColor(220, 150, 255, 110));
        fade.setColorAt(1, QColor(160, 60, 255, 0));
        p.fillPath(ray, fade);
    }
    // The glows go from wide and violet to small and white, so the hottest part ends up on top in
    // the centre.
    softGlow(p, c, 250, QColor(180, 90, 255, 160));
    softGlow(p, c, 120, QColor(255, 220, 180, 230));
    softGlow(p, c, 50, QColor(255, 255, 255, 255));
    return image;
}

// ---------------------------------------------------------------------------------------------
// Icons: gold glyphs on transparent, drawn in a 128 box.

QPainterPath iconPath(const QString &name)
{
    // A name without a branch below falls through and returns an empty path, which leaves the icon
    // blank rather than failing.
    QPainterPath path;
    if (name == QLatin1String("swords")) {
        for (int side = 0; side < 2; ++side) {
            QPainterPath blade;
            blade.moveTo(0, -52);
            blade.lineTo(7, -44);
            blade.lineTo(7, 22);
            blade.lineTo(-7, 22);
            blade.lineTo(-7, -44);
            blade.closeSubpath();
            blade.addRect(QRectF(-20, 22, 40, 8));
            blade.addRect(QRectF(-4.5, 30, 9, 20));
            blade.addEllipse(QPointF(0, 54), 7, 7);
            QTransform turn;
            turn.translate(64, 64);
            // The sword is described around its own middle, so it is turned first and moved to
            // (64, 64) afterwards; Qt applies the last added step to the points first. Turning by
            // 40 and -40 crosses the two.
            turn.rotate(side == 0 ? 40 : -40);
            path = path.united(turn.map(blade));
        }
    } else if (name == QLatin1String("book")) {
        QPainterPath left;
        left.moveTo(64, 34);
        left.cubicTo(48, 24, 26, 24, 12, 30);
        left.lineTo(12, 100);
        left.cubicTo(26, 94, 48, 94, 64, 104);
        left.closeSubpath();
        // The transform maps x to 128 - x, so the outer edge at 12 appears at 116 and both pages
        // meet at 64.
        QPainterPath right = QTransform(-1, 0, 0, 1, 128, 0).map(left);
        path = left.united(right);
        QPainterPath lines;
        for (int i = 0; i < 4; ++i) {
            lines.moveTo(22, 46 + i * 13);
            lines.cubicTo(32, 42 + i * 13, 44, 42 + i * 13, 54, 48 + i * 13);
            lines.moveTo(106, 46 + i * 13);
            lines.cubicTo(96, 42 + i * 13, 84, 42 + i * 13, 74, 48 + i * 13);
        }
        // The lines of writing are cut out of the pages, so they are transparent grooves and take
        // on whatever lies behind the icon.
        path = path.subtracted(stroked(lines, 3.2));
        QPainterPath spine;
        spine.moveTo(64, 36);
        spine.lineTo(64, 102);
        path = path.subtracted(stroked(spine, 3));
    } else if (name == QLatin1String("friends")) {
        // The scale narrows the figure and shrinks the head, but the shoulders and the base at 108
        // stay level. The smaller head is lowered a little, by 1 pixel at 0.9, to stay near the
        // shoulders.
        auto person = [](double x, double scale) {
            QPainterPath result;
            result.addEllipse(QPointF(x, 40 + 10 * (1 - scale)), 17 * scale, 17 * scale);
            QPainterPath body;
            body.moveTo(x - 32 * scale, 108);
            body.cubicTo(x - 32 * scale, 76, x - 18 * scale, 66, x, 66);
            body.cubicTo(x + 18 * scale, 66, x + 32 * scale, 76, x + 32 * scale, 108);
            body.closeSubpath();
            return result.united(body);
        };
        const QPainterPath back = person(84, 0.9);
        const QPainterPath front = person(46, 1.0);
        // A stroke 8 wide around the front figure first cuts a gap of 4 pixels into the one
        // behind, and then the front figure is added whole. Without the gap, the two would merge
        // into one blot.
        path = back.subtracted(stroked(front, 8)).united(front);
    } else if (name == QLatin1String("gear")) {
        const QPointF c(64, 64);
        QPainterPath gear;
        for (int i = 0; i < 16; ++i) {
            const double angle = i * M_PI / 8;
            // Even steps are teeth at radius 54 and odd ones are valleys at 42, which makes eight
            // teeth.
            const double r = i % 2 == 0 ? 54 : 42;
            // Half the angle of one flat: each of the 16 slots is 22.5 degrees wide and its flat
            // fills 80 percent, or 18 degrees. The rest becomes the sloping side of a tooth.
            const double half = M_PI / 16 * 0.8;
            const QPointF a = c + QPointF(std::cos(angle - half) * r, std::sin(angle - half) * r);
            const QPointF b = c + QPointF(std::cos(angle + half) * r, std::sin(angle + half) * r);
            if (i == 0)
                gear.moveTo(a);
            else
                gear.lineTo(a);
            gear.lineTo(b);
        }
        gear.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(c, 18, 18);
        path = gear.subtracted(hole);
    } else if (name == QLatin1String("home")) {
        path.moveTo(64, 14);
        path.lineTo(118, 60);
        path.lineTo(104, 60);
        path.lineTo(104, 112);
        path.lineTo(24, 112);
        path.lineTo(24, 60);
        path.lineTo(10, 60);
        path.closeSubpath();
        QPainterPath door;
        door.addRoundedRect(QRectF(52, 76, 24, 36), 10, 10);
        path = path.subtracted(door);
    } else if (name == QLatin1String("decks")) {
        for (int i = 0; i < 3; ++i) {
            QPainterPath card;
            card.addRoundedRect(QRectF(-22, -34, 44, 68), 6, 6);
            QTransform turn;
            // With i - 1 running over -1, 0 and 1, the cards stand at x 44, 64 and 84, tilted by
            // -18, 0 and 18 degrees. The outer two sit 6 pixels lower, which makes a fan.
            turn.translate(64 + (i - 1) * 20, 70 + std::abs(i - 1) * 6);
            turn.rotate((i - 1) * 18.0);
            const QPainterPath placed = turn.map(card);
            // Each new card first clears a margin of 3.5 pixels around itself in the cards already
            // placed, so the later card reads as lying on top.
            path = path.subtracted(stroked(placed, 7)).united(placed);
        }
        // The diamond is cut into the last card, the only one left whole by the cards after it.
        path = path.subtracted(diamond(QPointF(84, 72), 8, 12).translated(0, 0));
    } else if (name == QLatin1String("info")) {
        path.addEllipse(QPointF(64, 64), 52, 52);
        QPainterPath mark;
        mark.addEllipse(QPointF(64, 38), 8, 8);
        mark.addRoundedRect(QRectF(56, 54, 16, 44), 5, 5);
        path = path.subtracted(mark);
    } else if (name == QLatin1String("arrow")) {
        path.moveTo(34, 18);
        path.lineTo(106, 64);
        path.lineTo(34, 110);
        // This point lies inside the line between the two rear corners, which gives the arrow its
        // notched back.
        path.lineTo(48, 64);
        path.closeSubpath();
    } else if (name == QLatin1String("music")) {
        path.addEllipse(QPointF(40, 96), 18, 14);
        path.addEllipse(QPointF(92, 84), 18, 14);
        path.addRect(QRectF(51, 26, 8, 70));
        path.addRect(QRectF(103, 16, 8, 68));
        QPainterPath beam;
        beam.moveTo(51, 26);
        beam.lineTo(111, 14);
        beam.lineTo(111, 32);
        beam.lineTo(51, 44);
        beam.closeSubpath();
        path = path.united(beam);
    } else if (name == QLatin1String("sound")) {
        path.moveTo(14, 48);
        path.lineTo(38, 48);
        path.lineTo(66, 22);
        path.lineTo(66, 106);
        path.lineTo(38, 80);
        path.lineTo(14, 80);
        path.closeSubpath();
        for (int i = 0; i < 2; ++i) {
            QPainterPath wave;
            const double r = 20 + i * 18;
            // The path is first moved to the start of the arc. Otherwise arcTo would add a
            // straight line from the origin to it.
            wave.arcMoveTo(QRectF(66 - r, 64 - r, 2 * r, 2 * r), -50);
            // From -50 degrees through 100 degrees the arc opens to the right, evenly above and
            // below the middle. The two waves have radii of 20 and 38 around the speaker's edge.
            wave.arcTo(QRectF(66 - r, 64 - r, 2 * r, 2 * r), -50, 100);
            path = path.united(stroked(wave, 8));
        }
    } else if (name == QLatin1String("vibration")) {
        path.addRoundedRect(QRectF(40, 14, 48, 100), 10, 10);
        QPainterPath screen;
        screen.addRoundedRect(QRectF(47, 24, 34, 72), 4, 4);
        path = path.subtracted(screen);
        for (int side = 0; side < 2; ++side) {
            QPainterPath zig;
            const double x = side == 0 ? 28 : 100;
            zig.moveTo(x, 40);
            zig.lineTo(x - 8, 52);
            zig.lineTo(x, 64);
            zig.lineTo(x - 8, 76);
            zig.lineTo(x, 88);
            // The right zigzag is moved by 8, its own width, so it spans 100 to 108 while the left
            // spans 20 to 28. Both then keep 12 pixels from the phone between 40 and 88.
            path = path.united(stroked(zig.translated(side == 0 ? 0 : 8, 0), 6));
        }
    } else if (name == QLatin1String("language")) {
        const QPointF c(64, 64);
        path.addEllipse(c, 52, 52);
        QPainterPath grid;
        grid.addEllipse(c, 22, 52);
        grid.moveTo(12, 64);
        grid.lineTo(116, 64);
        grid.moveTo(64, 12);
        grid.lineTo(64, 116);
        grid.moveTo(22, 38);
        grid.lineTo(106, 38);
        grid.moveTo(22, 90);
        grid.lineTo(106, 90);
        QPainterPath inner;
        inner.addEllipse(c, 46, 46);
        // Taking out the inner circle leaves a rim 6 pixels wide. The grid is limited to that
        // inner circle before it is added, so its strokes cannot stick out past the globe.
        path = path.subtracted(inner).united(stroked(grid, 6).intersected(inner));
    }
    return path;
}

QImage icon(const QString &name)
{
    const int size = 128;
    QImage image = canvas(size, size);
    QPainter p(&image);
    setup(p);
    const QPainterPath path = iconPath(name);
    dropShadow(p, path, QPointF(0, 3), 2.5, QColor(0, 0, 0, 170), image.size());
    p.setPen(QPen(QColor(60, 40, 14, 220), 2));
    // The gradient is tied to the 128 box and not to the glyph's own bounds, so a row of different
    // icons is lit alike.
    QLinearGradient fill(0, 10, 0, 118);
    fill.setColorAt(0, QColor(0xFF, 0xF0, 0xC8));
    fill.setColorAt(0.5, QColor(0xE8, 0xC8, 0x86));
    fill.setColorAt(1, QColor(0xB8, 0x8C, 0x48));
    p.setBrush(fill);
    p.drawPath(path);
    return image;
}

QImage emblem(const QString &school)
{
    const int size = 256;
    const QColor colour = schoolColour(school);
    QImage image = canvas(size, size);
    QPainter p(&image);
    setup(p);
    const QPointF c(size / 2.0, size / 2.0);
    QPainterPath disk;
    disk.addEllipse(c, 118, 118);
    dropShadow(p, disk, QPointF(0, 6), 6, QColor(0, 0, 0, 170), image.size());
    // Metal ring.
    QConicalGradient metal(c, 120);
    metal.setColorAt(0, QColor(0xFF, 0xEC, 0xB8));
    metal.setColorAt(0.25, QColor(0x8A, 0x62, 0x2A));
    metal.setColorAt(0.5, QColor(0xE2, 0xC0, 0x7E));
    metal.setColorAt(0.75, QColor(0x6A, 0x48, 0x1C));
    // The last colour equals the first, because a conical gradient meets itself at angle 0 and
    // would show a hard seam there otherwise.
    metal.setColorAt(1, QColor(0xFF, 0xEC, 0xB8));
    p.setPen(Qt::NoPen);
    p.setBrush(metal);
    p.drawEllipse(c, 118, 118);
    // Enamel in the school's colour, lit from above.
    QRadialGradient enamel(c - QPointF(0, 40), 130);
    enamel.setColorAt(0, shade(colour, 1.15));
    enamel.setColorAt(0.55, colour);
    enamel.setColorAt(1, shade(colour, 0.32));
    p.setBrush(enamel);
    p.drawEllipse(c, 100, 100);
    p.setBrush(QColor(0, 0, 0, 60));
    QPainterPath innerShadow;
    innerShadow.addEllipse(c, 100, 100);
    QPainterPath lit;
    lit.addEllipse(c + QPointF(0, 6), 96, 96);
    // What remains is a crescent: the inner disk is 4 pixels smaller and 6 lower, so the shadow is
    // 10 pixels thick at the top and gone at the bottom. The enamel looks sunk into its ring.
    p.drawPath(innerShadow.subtracted(lit));
    // The symbol's box is 116 wide, so its corners are about 82 pixels from the centre and stay
    // within the enamel's radius of 100.
    const QPainterPath symbol = schoolSymbol(school, QRectF(c.x() - 58, c.y() - 58, 116, 116));
    dropShadow(p, symbol, QPointF(0, 4), 4, withAlpha(shade(colour, 0.2), 0.9), image.size());
    QLinearGradient symbolFill(0, c.y() - 58, 0, c.y() + 58);
    symbolFill.setColorAt(0, QColor(255, 255, 250));
    // The lower end of the symbol takes a light version of the school's colour, so it belongs to
    // the enamel yet stands out from it.
    symbolFill.setColorAt(1, shade(colour, 1.55));
    p.setBrush(symbolFill);
    p.setPen(QPen(withAlpha(shade(colour, 0.35), 0.8), 2));
    p.drawPath(symbol);
    // Glass highlight.
    QLinearGradient gloss(0, c.y() - 100, 0, c.y());
    gloss.setColorAt(0, QColor(255, 255, 255, 90));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    // The highlight covers only the upper half and fades to nothing at the middle, so it lies over
    // the symbol like glass.
    p.drawEllipse(QRectF(c.x() - 78, c.y() - 96, 156, 96));
    return image;
}

QImage logo(const QString &fontDir)
{
    const int w = 1200, h = 400;
    QImage image = canvas(w, h);
    QPainter p(&image);
    setup(p);
    const int id =
        QFontDatabase::addApplicationFont(fontDir + QStringLiteral("/CormorantGaramond-Bold.ttf"));
    // Loading returns -1 when the font file cannot be used, and a generic serif face is drawn
    // instead. The logo is still made then, but in another shape.
    QFont font(id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0)
                       : QStringLiteral("serif"));
    font.setPixelSize(210);
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::PercentageSpacing, 104);
    QPainterPath text;
    text.addText(0, 0, font, QStringLiteral("Vorn Ostle"));
    // The face draws some letters from overlapping outlines; merge them so the rim stays outside.
    text = text.simplified();
    const QRectF bounds = text.boundingRect();
    // The text was laid out with its baseline at 0, so it is centred by its painted bounds. Those
    // bounds were taken before the move, and only their height is used further down.
    text.translate(w / 2.0 - bounds.center().x(), 200 - bounds.center().y());
    // A wide, low glow that fades out well inside the picture's edges.
    p.save();
    p.translate(w / 2.0, 200);
    // Squeezing the height turns the round glow into an ellipse: 560 × 0.32 is about 179, which
    // stays within the 200 pixels above and below the middle.
    p.scale(1, 0.32);
    softGlow(p, QPointF(0, 0), 560, QColor(150, 70, 230, 80));
    p.restore();
    dropShadow(p, text, QPointF(0, 10), 10, QColor(0, 0, 0, 220), image.size());
    // The dark outline is 9 wide and centred on the letters' edge. The gold painted later covers
    // its inner half, which leaves a rim of 4.5 pixels outside and keeps the letters at full
    // weight.
    p.setPen(QPen(QColor(0x2A, 0x18, 0x08), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(text);
    QLinearGradient fill(0, 200 - bounds.height() / 2, 0, 200 + bounds.height() / 2);
    fill.setColorAt(0, QColor(0xFF, 0xF4, 0xD6));
    fill.setColorAt(0.45, QColor(0xE8, 0xC8, 0x84));
    // The drop from light to dark between 0.45 and 0.55 makes a narrow horizon across the letters,
    // which is what makes them look like polished metal.
    fill.setColorAt(0.55, QColor(0xB0, 0x82, 0x3C));
    fill.setColorAt(1, QColor(0xE4, 0xC2, 0x7C));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(text);
    // A rule with a diamond under the word.
    const double y = 200 + bounds.height() / 2 + 26;
    QLinearGradient rule(w / 2.0 - 360, 0, w / 2.0 + 360, 0);
    rule.setColorAt(0, withAlpha(colours::gold, 0));
    rule.setColorAt(0.5, colours::gold);
    rule.setColorAt(1, withAlpha(colours::gold, 0));
    p.fillRect(QRectF(w / 2.0 - 360, y - 2, 720, 4), rule);
    goldFill(p, diamond(QPointF(w / 2.0, y), 22, 16), 2);
    softGlow(p, QPointF(w / 2.0, y), 30, QColor(200, 140, 255, 150));
    return image;
}

// Home tiles: a plate with a motif on one side, dark enough for light text.
QImage homeTile(int w, int h, const QString &motif, const QColor &accent, std::uint64_t seed)
{
    QImage image = canvas(w, h);
    QPainter p(&image);
    setup(p);
    // The cut corners take 8 percent of the shorter side: 24 pixels on a tile 300 high and about
    // 45 on one 560 high.
    const QPainterPath shape = bevel(QRectF(8, 8, w - 16, h - 16), std::min(w, h) * 0.08);
    QLinearGradient body(0, 0, w, h);
    body.setColorAt(0, mix(QColor(0x2A, 0x24, 0x3A), accent, 0.18));
    body.setColorAt(1, QColor(0x10, 0x10, 0x1A));
    p.fillPath(shape, body);
    p.save();
    // The glow, motes, motif and veil are all painted under this clip, so none of them spills over
    // the cut corners.
    p.setClipPath(shape);
    Rng rng(seed);
    softGlow(p, QPointF(w * 0.78, h * 0.5), h * 0.9, withAlpha(accent, 0.45));
    motes(p, rng, QRectF(w * 0.5, 0, w * 0.5, h), 24, accent, h * 0.02);
    // A square of 72 percent of the height, starting at 62 percent of the width, which leaves the
    // left side free for text.
    const QRectF box(w * 0.62, h * 0.14, h * 0.72, h * 0.72);
    QPainterPath art;
    if (motif == QLatin1String("swords")) {
        art = QTransform::fromScale(box.width() / 128, box.height() / 128).map(iconPath(motif));
    } else if (motif == QLatin1String("book")) {
        art = QTransform::fromScale(box.width() / 128, box.height() / 128).map(iconPath(motif));
    } else {
        // A motif other than the two named above gets the "friends" glyph, so a misspelt name
        // still yields a tile with a picture.
        art = QTransform::fromScale(box.width() / 128, box.height() / 128)
                  .map(iconPath(QStringLiteral("friends")));
    }
    // The move comes after the scaling, so the offset is in the tile's pixels and is not scaled
    // along with the glyph.
    art.translate(box.topLeft());
    dropShadow(p, art, QPointF(0, h * 0.02), h * 0.02, QColor(0, 0, 0, 200), image.size());
    p.setPen(QPen(QColor(40, 26, 10), 2));
    p.setBrush(goldBrush(box.topLeft(), box.bottomRight()));
    p.drawPath(art);
    // The veil lies over the motif as well, strongest at the left and gone at the right edge, so
    // light text stays readable while the motif keeps its colour.
    QLinearGradient veil(0, 0, w, 0);
    veil.setColorAt(0, QColor(10, 10, 16, 170));
    veil.setColorAt(0.55, QColor(10, 10, 16, 60));
    veil.setColorAt(1, QColor(10, 10, 16, 0));
    p.fillRect(image.rect(), veil);
    p.restore();
    // The rim is drawn once the clip is lifted, since the clip would cut off its outer half. It
    // grows with the tile, 3.6 pixels at a height of 300 and about 6.7 at 560, but never goes
    // below 3.
    p.setPen(QPen(goldBrush(QPointF(0, 0), QPointF(w, h)), std::max(3.0, h * 0.012)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    return image;
}

} // namespace

// Nothing is drawn here: each job pairs a picture's name with the function that will paint it. The
// functions may run after this call has returned, so the logo's job keeps its own copy of the font
// folder.
std::vector<Job> chromeJobs(const QString &fontDir)
{
    using namespace ui;
    std::vector<Job> jobs = {
        {pictures::thinFrame, thinFrame},
        {pictures::cardFrame, cardFrame},
        {pictures::buttonPrimary, primaryButton},
        {pictures::buttonSecondary, secondaryButton},
        {pictures::parchment, parchment},
        {pictures::slateTile, slateTile},
        {pictures::panel, panel},
        {pictures::timer, timer},
        {pictures::revealImpact, revealImpact},
        {pictures::logo, [fontDir] { return logo(fontDir); }},
        {pictures::homeBattleTile,
         [] {
             // Each tile has its own fixed seed, so the three differ in their motes and each one's
             // scatter is repeatable.
             return homeTile(1100, 300, QStringLiteral("swords"), QColor(0xB8, 0x51, 0xFF), 11);
         }},
        {pictures::homeStoryTile,
         [] { return homeTile(900, 560, QStringLiteral("book"), QColor(0xFF, 0xC0, 0x4A), 12); }},
        {pictures::homeFriendTile,
         [] {
             return homeTile(900, 560, QStringLiteral("friends"), QColor(0x59, 0xB9, 0xDD), 13);
         }},
    };
    // The loop variable hides the function of the same name, hence the qualified call. The name is
    // captured by copy, because the reference ends with the loop.
    for (const QString &icon : pictures::glyphs())
        jobs.push_back({pictures::glyph(icon), [icon] { return artgen::icon(icon); }});
    for (const QString &school : pictures::schools())
        jobs.push_back({pictures::schoolEmblem(school), [school] { return emblem(school); }});
    return jobs;
}

} // namespace artgen
