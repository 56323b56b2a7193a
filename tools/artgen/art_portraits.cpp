// Champion portraits, standing and defeated: a square bust of each of the eighteen champions.
// Every champion has a look of their own that says who they are in the story (face, hair,
// headgear, attire, palette and something they carry), lit by the colours of their two schools
// and wearing a medallion with both schools' symbols, so each is recognisable at tile size.
#include "art_common.h"

#include "app/kit/pictures.h"

#include <QHash>

#include <cmath>

namespace artgen {

namespace {

// Paints a square bust of a champion, standing or defeated, and wraps each painting in a job that
// does the work only when it is run. A champion's id leads to a Look, a plain record of choices
// and colours, and the helpers turn that record into shapes on one shared QPainter. They paint
// from back to front, so the order of calls decides what covers what: hair behind, garment,
// medallion, neck, face, fringe, headgear, carried object. Garments are placed in fractions of the
// image side s, while face, hair and hats use hx and hy, half the face's width and height,
// measured from the head's centre. The painter's pen, brush and transform carry over from one
// helper to the next, so each helper sets the ones it depends on.
enum class Hair { None, Short, Long, Braid, Wild, Bun, Sides };
// The order matters: lookOf casts the numbers 0 to 2 to this type for unknown ids, so whatever
// stands in the first three places is what such a champion may wear. Add new headgear further
// down.
enum class Head {
    Bare,
    Hood,
    Scarf,
    ScholarCap,
    WideHat,
    Goggles,
    Kerchief,
    Helm,
    Veil,
    KnitCap,
    Circlet,
    JudgeCap
};
// Each value adds details on top of a body shape that all garments share. The switch in attire has
// no default, so a value without a case would show the bare body.
enum class Attire { Apron, Robe, Coat, Armour, Tunic, Feathers, Oilskin };
// One object per champion. Some are placed on the canvas near the shoulders or chest, others
// relative to the head; the Pen can be either, depending on the hair.
enum class Extra { None, Crow, Feather, Quill, Rope, Chain, Lantern, Keys, Seal, Pen, Stormglass };

// The defaults describe a complete plain bust, so a table entry needs to name only what differs.
// Colours are written 0xAARRGGBB and rgb() keeps the alpha, so each needs the leading FF to be
// painted solid.
struct Look
{
    Hair hair = Hair::Short;
    Head head = Head::Bare;
    Attire attire = Attire::Tunic;
    QRgb skin = 0xFFC99A74;
    // Also colours the brows, beard and moustache, so it matters for a bald champion too.
    QRgb hairColour = 0xFF2A1E18;
    // Colours the garment and also the hood, the scholar's cap, the knitted cap and the judge's
    // cap, which are derived from it.
    QRgb cloth = 0xFF3A3A48;
    // Mostly edging, but it is the main colour of the apron, the kerchief and the oilskin's neck
    // scarf.
    QRgb trim = 0xFFC9A362;
    bool beard = false;
    bool moustache = false;
    bool spectacles = false;
    bool sleepy = false; // half-closed eyes
    bool scar = false;
    // Multiplies hx, so hair and hats widen with the face. Above 1.1 it also broadens the
    // shoulders in attire: 1.12 and 1.18 do so, 1.08 does not.
    double width = 1.0; // face width; broad faces above 1
    Extra extra = Extra::None;
};

// Who each champion is, drawn from the story.
Look lookOf(const QString &id)
{
    // The table is built on the first call and kept. C++ runs such an initialiser once even if
    // several threads arrive together, and later calls only read the table.
    static const QHash<QString, Look> looks = [] {
        QHash<QString, Look> table;
        // One Look is reused for all entries, so each entry must start with the reset to {}.
        // Without it the previous champion's fields would leak in: Enmalar, for one, would inherit
        // An-Kul's beard.
        Look l;
        // An-Kul, smith of the archive gates: bald, grey beard, leather apron, soot.
        l = {};
        // No hair is drawn, which also leaves the ears visible; the hair colour below still serves
        // the beard and brows.
        l.hair = Hair::None;
        l.attire = Attire::Apron;
        l.skin = 0xFF7A5038;
        l.hairColour = 0xFFB8B4AC;
        l.cloth = 0xFF5A3A24;
        l.trim = 0xFF8A6A4A;
        l.beard = true;
        l.width = 1.12;
        // Keys also brings the soot on the cheek, which extra paints in the same case.
        l.extra = Extra::Keys;
        table.insert(QStringLiteral("an-kul"), l);
        // Enmalar, keeper of the drowned archive: deep hood, pale, long silver hair.
        l = {};
        l.hair = Hair::Long;
        // A hood is painted in two parts: champion lays its dark inside behind the face, and
        // headgear strokes its rim in front.
        l.head = Head::Hood;
        l.attire = Attire::Robe;
        l.skin = 0xFFE0D0C8;
        l.hairColour = 0xFFD8D8E0;
        l.cloth = 0xFF1E3A4A;
        l.trim = 0xFF59B9DD;
        l.width = 0.92;
        l.extra = Extra::Lantern;
        table.insert(QStringLiteral("enmalar"), l);
        // Selwe, ferrywoman: headscarf, dark braid, oilskin, a coil of rope.
        l = {};
        l.hair = Hair::Braid;
        l.head = Head::Scarf;
        l.attire = Attire::Oilskin;
        l.skin = 0xFFB07850;
        l.hairColour = 0xFF2A1A14;
        l.cloth = 0xFF4A5A3A;
        l.trim = 0xFFB7DDF2;
        l.extra = Extra::Rope;
        table.insert(QStringLiteral("selwe"), l);
        // Orrin Vey, scholar of hands: square cap, spectacles, neat dark hair, high collar.
        l = {};
        l.hair = Hair::Short;
        l.head = Head::ScholarCap;
        l.attire = Attire::Robe;
        l.skin = 0xFFE8C3A0;
        l.hairColour = 0xFF3A2A22;
        l.cloth = 0xFF6A2A1E;
        l.trim = 0xFF8F9BFF;
        l.spectacles = true;
        l.width = 0.94;
        l.extra = Extra::Quill;
        table.insert(QStringLiteral("orrin-vey"), l);
        // Brask, quarry boss: broad, cropped hair, black beard, dusty tunic, a scar.
        l = {};
        l.hair = Hair::Short;
        l.attire = Attire::Tunic;
        l.skin = 0xFFC08860;
        l.hairColour = 0xFF141012;
        l.cloth = 0xFF5A5046;
        l.trim = 0xFFA7B66D;
        l.beard = true;
        l.scar = true;
        l.width = 1.18;
        table.insert(QStringLiteral("brask"), l);
        // Umbrel, broker and forger: wide-brimmed hat, thin moustache, fine coat with gold trim.
        l = {};
        l.hair = Hair::Short;
        l.head = Head::WideHat;
        l.attire = Attire::Coat;
        l.skin = 0xFFD8B8A0;
        l.hairColour = 0xFF101018;
        l.cloth = 0xFF2A1E3A;
        l.trim = 0xFFE0B860;
        l.moustache = true;
        l.width = 0.9;
        // With hair other than a bun, the pen is drawn upright at the chest.
        l.extra = Extra::Pen;
        table.insert(QStringLiteral("umbrel"), l);
        // Ilsa Fen, cartographer's apprentice: cropped brown hair, goggles, a pen, ink-stained
        // tunic.
        l = {};
        l.hair = Hair::Short;
        l.head = Head::Goggles;
        l.attire = Attire::Tunic;
        l.skin = 0xFFF0D0B8;
        l.hairColour = 0xFF4A2A1A;
        l.cloth = 0xFF3A4A6A;
        l.trim = 0xFFB7DDF2;
        l.width = 0.9;
        l.extra = Extra::Pen;
        table.insert(QStringLiteral("ilsa-fen"), l);
        // Maro, dreamer of the shrine: long loose hair, sleepy eyes, a heron feather.
        l = {};
        l.hair = Hair::Long;
        l.attire = Attire::Robe;
        l.skin = 0xFF8A5A40;
        l.hairColour = 0xFF1A1A2A;
        l.cloth = 0xFF2A4A6A;
        l.trim = 0xFF8F9BFF;
        // Gives lidded eyes in the standing portrait as well, with a glow that the defeated one
        // lacks.
        l.sleepy = true;
        l.extra = Extra::Feather;
        table.insert(QStringLiteral("maro"), l);
        // Corvane, courier of crows: feather mantle, cropped black hair, a crow on his shoulder.
        l = {};
        l.hair = Hair::Short;
        l.attire = Attire::Feathers;
        l.skin = 0xFFD0B098;
        l.hairColour = 0xFF0C0C10;
        l.cloth = 0xFF14121A;
        l.trim = 0xFFAD77DC;
        l.width = 0.88;
        l.extra = Extra::Crow;
        table.insert(QStringLiteral("corvane"), l);
        // Hestra, innkeeper: kerchief over a bun, rosy, apron.
        l = {};
        // The bun spans 0.8 to 1.5 hy above the head's centre and the kerchief's dome peaks at
        // about 1.05 hy, so the bun's upper part shows above the cloth.
        l.hair = Hair::Bun;
        l.head = Head::Kerchief;
        l.attire = Attire::Apron;
        l.skin = 0xFFF0C8A8;
        l.hairColour = 0xFF8A4A2A;
        l.cloth = 0xFF8A3A2A;
        l.trim = 0xFFFFD879;
        l.width = 1.08;
        table.insert(QStringLiteral("hestra"), l);
        // Kael Dun, mercenary captain: open steel helm with a nose guard, scar, armour.
        l = {};
        l.hair = Hair::None;
        l.head = Head::Helm;
        l.attire = Attire::Armour;
        l.skin = 0xFFA87050;
        l.hairColour = 0xFF3A2A1E;
        l.cloth = 0xFF4A1E1A;
        l.trim = 0xFFF47E42;
        l.scar = true;
        l.beard = true;
        l.width = 1.06;
        table.insert(QStringLiteral("kael-dun"), l);
        // Liora, lantern priestess: white veil with a circlet, calm, a lantern's glow.
        l = {};
        l.hair = Hair::Long;
        l.head = Head::Veil;
        l.attire = Attire::Robe;
        l.skin = 0xFF9A6A4A;
        l.hairColour = 0xFF201814;
        l.cloth = 0xFFE8E4DC;
        l.trim = 0xFF59B9DD;
        l.width = 0.94;
        l.extra = Extra::Lantern;
        table.insert(QStringLiteral("liora"), l);
        // Taren, keeper of the dam: knitted cap, grey stubble, work coat, the bronze wheel seal.
        l = {};
        // The side tufts reach from 0.5 hy above the head's centre to 0.1 hy below it, and the
        // cap's band ends at 0.33 hy above, so they stick out under the cap.
        l.hair = Hair::Sides;
        l.head = Head::KnitCap;
        l.attire = Attire::Coat;
        l.skin = 0xFFC89A78;
        l.hairColour = 0xFF8A8A86;
        l.cloth = 0xFF2A3A30;
        l.trim = 0xFFA7B66D;
        l.beard = true;
        l.extra = Extra::Seal;
        table.insert(QStringLiteral("taren"), l);
        // Aubel, envoy of Keld: long fair hair, silver circlet, sky-blue with a high collar.
        l = {};
        l.hair = Hair::Long;
        l.head = Head::Circlet;
        l.attire = Attire::Coat;
        l.skin = 0xFFF0D8C0;
        l.hairColour = 0xFFE0C890;
        l.cloth = 0xFF5A8AB8;
        l.trim = 0xFFE8E8F0;
        l.width = 0.94;
        table.insert(QStringLiteral("aubel"), l);
        // Pyra Sol, storm-chaser: wild orange hair, goggles up, a scarf and her stormglass.
        l = {};
        l.hair = Hair::Wild;
        l.head = Head::Goggles;
        l.attire = Attire::Oilskin;
        l.skin = 0xFFD8A07A;
        l.hairColour = 0xFFF07A2A;
        l.cloth = 0xFF6A2A1A;
        l.trim = 0xFFFFD870;
        l.extra = Extra::Stormglass;
        table.insert(QStringLiteral("pyra-sol"), l);
        // Grendt, clerk of the counting house: bald crown with side hair, spectacles, buttoned
        // coat.
        l = {};
        l.hair = Hair::Sides;
        l.attire = Attire::Coat;
        l.skin = 0xFFE0B898;
        l.hairColour = 0xFF6A5A4A;
        l.cloth = 0xFF3A3A2A;
        l.trim = 0xFFA7B66D;
        l.spectacles = true;
        l.extra = Extra::Quill;
        table.insert(QStringLiteral("grendt"), l);
        // Solenne, judge of the ford: tall judge's cap, grey hair, gold chain of office.
        l = {};
        l.hair = Hair::Short;
        l.head = Head::JudgeCap;
        l.attire = Attire::Robe;
        l.skin = 0xFFD8B090;
        l.hairColour = 0xFF9A9690;
        l.cloth = 0xFF5A1A1A;
        l.trim = 0xFFFFD879;
        l.width = 0.96;
        l.extra = Extra::Chain;
        table.insert(QStringLiteral("solenne"), l);
        // Vesper, copyist of the ledger: hair in a bun with a pen through it, pale, ink-dark robe.
        l = {};
        // The bun also decides where the pen goes: extra tests for it and pushes the pen through
        // the hair.
        l.hair = Hair::Bun;
        l.attire = Attire::Robe;
        l.skin = 0xFFF0E0D0;
        l.hairColour = 0xFF2A1A2A;
        l.cloth = 0xFF1A1A2A;
        l.trim = 0xFFFFD879;
        l.width = 0.9;
        l.extra = Extra::Pen;
        table.insert(QStringLiteral("vesper"), l);
        return table;
    }();
    // The id is tested first because value() returns a default Look for a missing key, which could
    // not be told apart from a real entry.
    if (looks.contains(id))
        return looks.value(id);
    // A champion the story does not know yet still gets a plain, distinct bust.
    Rng rng(hashOf(id));
    // Seeding from the id ties the choice to the champion, so both portraits of one champion start
    // from the same seed here and agree on hair and headgear.
    Look look;
    // Adding 1 skips None, so draws of 0 to 5 land on Short (1) to Sides (6). Adding or moving a
    // Hair value changes what this range covers.
    look.hair = static_cast<Hair>(1 + rng.below(6));
    look.head = static_cast<Head>(rng.below(3));
    // The remaining fields keep their defaults, so the schools' colours and the medallion do the
    // rest of the telling apart.
    return look;
}

// fromRgba keeps the alpha byte, whereas building a QColor directly from a QRgb ignores it.
QColor rgb(QRgb value)
{
    return QColor::fromRgba(value);
}

// The medallion on the chest: the first school's symbol, with the second's on a smaller disc.
void medallion(QPainter &p, const Champion &who, QPointF centre, double s, bool defeated)
{
    // The first school goes first so that the smaller disc lies on top where they meet. At s = 768
    // the radii are 38.4 and 24.6 pixels and the centres about 59.6 apart, so the discs overlap by
    // some 3 pixels.
    for (int index = 0; index < 2; ++index) {
        const QString &school = index == 0 ? who.first : who.second;
        const double r = index == 0 ? s * 0.05 : s * 0.032;
        const QPointF at = index == 0 ? centre : centre + QPointF(s * 0.075, s * 0.02);
        const QColor colour = schoolColour(school);
        // The highlight sits 0.4 r above the disc's centre and the gradient ends 1.2 r from there.
        // The bottom edge is 1.4 r away, so it gets the plain end colour and the disc looks domed.
        QRadialGradient enamel(at - QPointF(0, r * 0.4), r * 1.2);
        enamel.setColorAt(0, shade(colour, 1.2));
        enamel.setColorAt(1, shade(colour, 0.4));
        p.setPen(QPen(colours::gold, s * 0.007));
        p.setBrush(enamel);
        p.drawEllipse(at, r, r);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 250, 235, 230));
        // The symbol's box is 1.2 r wide and centred on the disc; its corners lie about 0.85 r
        // out, so the symbol stays inside the rim.
        p.drawPath(
            schoolSymbol(school, QRectF(at.x() - r * 0.6, at.y() - r * 0.6, r * 1.2, r * 1.2)));
    }
    // A crack across the larger disc, drawn after both discs. Its ends lie about 0.054 s from the
    // centre, just past the rim at 0.05 s.
    if (defeated) {
        p.setPen(QPen(QColor(20, 10, 10), s * 0.006));
        p.drawLine(centre + QPointF(-s * 0.02, -s * 0.05), centre + QPointF(s * 0.015, s * 0.05));
    }
}

// Paints the shared body first, then the details of the chosen garment over it. Everything is
// placed on the canvas and not on the head, so a collar or neckline must be matched by hand to the
// neck that champion paints afterwards.
void attire(QPainter &p, const Look &look, double s, const QColor &first, const QColor &second)
{
    const QColor cloth = rgb(look.cloth);
    const QColor trim = rgb(look.trim);
    QPainterPath body;
    // The body's inset from each side of the canvas at the bottom; || binds before ?:, so either
    // condition gives the broad figure. At 768 pixels that is 38 pixels instead of 77.
    const double shoulder = look.attire == Attire::Armour || look.width > 1.1 ? 0.05 : 0.1;
    // The outline starts and ends at 1.02 s, below the canvas, so the closing edge is out of
    // sight. The right shoulder mirrors the left number by number (0.22 and 0.78, for example), so
    // a change on one side needs its counterpart on the other.
    body.moveTo(s * shoulder, s * 1.02);
    body.cubicTo(s * (shoulder + 0.02), s * 0.78, s * 0.22, s * 0.68, s * 0.4, s * 0.64);
    body.lineTo(s * 0.6, s * 0.64);
    body.cubicTo(s * 0.78, s * 0.68, s * (0.98 - shoulder), s * 0.78, s * (1 - shoulder), s * 1.02);
    body.closeSubpath();
    // The gradient runs diagonally with the first school's tint at the upper left and the second's
    // at the lower right, matching the sides they take in the backdrop.
    QLinearGradient fill(s * 0.1, s * 0.64, s * 0.9, s);
    fill.setColorAt(0, shade(mix(cloth, first, 0.15), 1.1));
    fill.setColorAt(0.6, cloth);
    fill.setColorAt(1, shade(mix(cloth, second, 0.2), 0.5));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(body);

    switch (look.attire) {
    case Attire::Apron: {
        QPainterPath apron;
        apron.moveTo(s * 0.34, s * 1.02);
        apron.lineTo(s * 0.37, s * 0.74);
        apron.lineTo(s * 0.63, s * 0.74);
        apron.lineTo(s * 0.66, s * 1.02);
        apron.closeSubpath();
        // The pen is still off from the body, so the bib has no outline; the pen set after it is
        // for the straps, which run from the bib's corners up to the garment's neckline at 0.64 s.
        p.setBrush(shade(trim, 0.85));
        p.drawPath(apron);
        p.setPen(QPen(shade(trim, 0.5), s * 0.012));
        p.drawLine(QPointF(s * 0.37, s * 0.74), QPointF(s * 0.42, s * 0.64));
        p.drawLine(QPointF(s * 0.63, s * 0.74), QPointF(s * 0.58, s * 0.64));
        break;
    }
    case Attire::Robe: {
        p.setPen(QPen(trim, s * 0.014, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Both edges end at the same point below the canvas, which makes the V of a wrapped robe.
        p.drawLine(QPointF(s * 0.42, s * 0.66), QPointF(s * 0.5, s * 1.02));
        p.drawLine(QPointF(s * 0.58, s * 0.66), QPointF(s * 0.5, s * 1.02));
        break;
    }
    case Attire::Coat: {
        QPainterPath collar;
        // The collar's tips rise to 0.58 s, above the garment's top at 0.64 s. The neck is painted
        // later but at width 1 covers only 0.445 to 0.555 s across, so the tips at 0.36 and 0.64 s
        // stay visible beside it.
        collar.moveTo(s * 0.36, s * 0.58);
        collar.lineTo(s * 0.44, s * 0.7);
        collar.lineTo(s * 0.5, s * 0.66);
        collar.lineTo(s * 0.56, s * 0.7);
        collar.lineTo(s * 0.64, s * 0.58);
        collar.lineTo(s * 0.62, s * 0.68);
        collar.lineTo(s * 0.5, s * 0.74);
        collar.lineTo(s * 0.38, s * 0.68);
        collar.closeSubpath();
        p.setBrush(shade(cloth, 0.7));
        p.setPen(QPen(trim, s * 0.005));
        p.drawPath(collar);
        p.setPen(Qt::NoPen);
        p.setBrush(trim);
        // Buttons at 0.80, 0.87 and 0.94 of the height.
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(s * 0.5, s * (0.8 + i * 0.07)), s * 0.011, s * 0.011);
        break;
    }
    case Attire::Armour: {
        for (int side = 0; side < 2; ++side) {
            const QPointF centre(side == 0 ? s * 0.24 : s * 0.76, s * 0.76);
            // The highlight is offset up and to the left on both shoulders instead of being
            // mirrored, so the two plates seem lit by one light.
            QRadialGradient metal(centre - QPointF(s * 0.025, s * 0.035), s * 0.13);
            metal.setColorAt(0, mix(QColor(0xE8, 0xE0, 0xD0), first, 0.2));
            metal.setColorAt(0.45, QColor(0x5A, 0x56, 0x62));
            metal.setColorAt(1, QColor(0x16, 0x14, 0x1C));
            p.setBrush(metal);
            p.setPen(QPen(trim, s * 0.005));
            QPainterPath plate;
            plate.moveTo(centre + QPointF(-s * 0.12, s * 0.05));
            plate.cubicTo(centre + QPointF(-s * 0.11, -s * 0.08),
                          centre + QPointF(s * 0.11, -s * 0.08),
                          centre + QPointF(s * 0.12, s * 0.05));
            // Bending the lower edge towards the centre makes it hollow: its middle lies 0.025 s
            // below the centre while its ends lie 0.05 s below, so the plate reads as curved over
            // the shoulder.
            plate.quadTo(centre, centre + QPointF(-s * 0.12, s * 0.05));
            p.drawPath(plate);
        }
        break;
    }
    case Attire::Tunic: {
        p.setPen(QPen(shade(cloth, 0.6), s * 0.01));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from the right.
        // Starting at 180 and spanning 180 gives the lower half of the ellipse, a round neckline
        // whose lowest point is at 0.72 s.
        p.drawArc(QRectF(s * 0.4, s * 0.58, s * 0.2, s * 0.14), 180 * 16, 180 * 16);
        break;
    }
    case Attire::Feathers: {
        p.setPen(Qt::NoPen);
        // Rows go from top to bottom, so each overlaps the one above: a feather is 0.12 s long but
        // the rows are only 0.06 s apart. Each row is also shifted 0.02 s sideways so the feathers
        // do not line up.
        for (int row = 0; row < 3; ++row) {
            for (int i = 0; i < 9; ++i) {
                const double x = s * (0.14 + i * 0.09) + row * s * 0.02;
                // The distance from the middle feather lowers the outer ones to follow the
                // shoulders: for i = 0 or 8 that is 4 * 0.012 = 0.048 s.
                const double y = s * (0.7 + row * 0.06) + std::abs(i - 4) * s * 0.012;
                QPainterPath feather;
                feather.moveTo(x, y);
                feather.quadTo(x + s * 0.04, y + s * 0.05, x + s * 0.01, y + s * 0.12);
                feather.quadTo(x - s * 0.03, y + s * 0.05, x, y);
                // The blend cycles through 0.1, 0.2 and 0.3 along a row, and adding the row number
                // shifts the cycle so equal tones do not stack in columns.
                p.setBrush(mix(QColor(0x18, 0x16, 0x22), trim, 0.1 + 0.1 * ((i + row) % 3)));
                p.drawPath(feather);
            }
        }
        break;
    }
    case Attire::Oilskin: {
        p.setPen(QPen(shade(cloth, 1.4), s * 0.006));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(s * (0.2 + i * 0.06), s * 0.78),
                       QPointF(s * (0.18 + i * 0.06), s * 1.0));
        // A scarf knotted at the throat.
        p.setPen(Qt::NoPen);
        p.setBrush(trim);
        p.drawEllipse(QPointF(s * 0.5, s * 0.66), s * 0.07, s * 0.035);
        QPainterPath tail;
        // The path is left open; a fill closes it by itself, and with the pen off no missing edge
        // shows.
        tail.moveTo(s * 0.52, s * 0.67);
        tail.quadTo(s * 0.62, s * 0.74, s * 0.7, s * 0.7);
        tail.lineTo(s * 0.66, s * 0.76);
        tail.quadTo(s * 0.58, s * 0.78, s * 0.5, s * 0.69);
        p.drawPath(tail);
        break;
    }
    }
}

// Hair that falls behind the head and shoulders.
void backHair(QPainter &p, const Look &look, QPointF head, double hx, double hy, double s)
{
    const QColor colour = rgb(look.hairColour);
    // The gradient reaches 2 hy below the head, so long hair darkens towards its ends. Above its
    // start it simply keeps the first colour.
    QLinearGradient strands(head.x() - hx, head.y() - hy, head.x() + hx, head.y() + hy * 2);
    strands.setColorAt(0, shade(colour, 1.25));
    strands.setColorAt(0.6, colour);
    strands.setColorAt(1, shade(colour, 0.45));
    p.setPen(Qt::NoPen);
    p.setBrush(strands);
    // Short hair, side hair and a bald head match none of these branches and draw nothing here.
    if (look.hair == Hair::Long) {
        QPainterPath hair;
        // The ends hang 1.9 hy below the head's centre, about 0.71 s down the canvas. The garment
        // starts at 0.64 s and is painted later, so the ends are tucked behind the shoulders.
        hair.moveTo(head + QPointF(-hx * 1.15, hy * 1.9));
        hair.cubicTo(head + QPointF(-hx * 1.5, -hy * 0.2), head + QPointF(-hx * 1.1, -hy * 1.25),
                     head + QPointF(0, -hy * 1.2));
        hair.cubicTo(head + QPointF(hx * 1.1, -hy * 1.25), head + QPointF(hx * 1.5, -hy * 0.2),
                     head + QPointF(hx * 1.15, hy * 1.9));
        hair.closeSubpath();
        p.drawPath(hair);
    } else if (look.hair == Hair::Braid) {
        // Six beads down the right side. They are 0.3 hy apart and 0.34 hy tall, so they just
        // overlap into a plait, and the lowest ones disappear behind the garment.
        for (int i = 0; i < 6; ++i)
            p.drawEllipse(head + QPointF(hx * 1.05 + i * hx * 0.05, hy * (0.4 + i * 0.3)), hx * 0.2,
                          hy * 0.17);
    } else if (look.hair == Hair::Wild) {
        QPainterPath hair;
        const int spikes = 13;
        for (int i = 0; i <= spikes; ++i) {
            // The angle runs from 0.95 to 2.05 pi, which with y pointing down goes from the left
            // over the crown to the right. Multiplying by 1.1 before dividing by spikes keeps the
            // arithmetic in floating point; i / spikes alone would be an integer division, 0 until
            // the last step.
            const double a = M_PI * (0.95 + 1.1 * i / spikes);
            // Even points lie far out and odd ones closer in, which makes the zigzag.
            const double r = (i % 2 == 0 ? 1.55 : 1.2);
            const QPointF at =
                head + QPointF(std::cos(a) * hx * r, std::sin(a) * hy * r * 0.95 + hy * 0.05);
            if (i == 0)
                hair.moveTo(at);
            else
                hair.lineTo(at);
        }
        // Closes the shape behind the face, level with the cheeks, where its straight lower edge
        // is covered.
        hair.lineTo(head + QPointF(hx * 1.0, hy * 0.5));
        hair.lineTo(head + QPointF(-hx * 1.0, hy * 0.5));
        hair.closeSubpath();
        p.drawPath(hair);
    } else if (look.hair == Hair::Bun) {
        // The bun's lower edge, 0.8 hy above the centre, is below the top of the face at about
        // 0.84 hy, so the face and fringe painted later leave no gap.
        p.drawEllipse(head + QPointF(0, -hy * 1.15), hx * 0.5, hy * 0.35);
    }
    Q_UNUSED(s);
}

// Hair over the forehead and at the temples.
void frontHair(QPainter &p, const Look &look, QPointF head, double hx, double hy)
{
    const QColor colour = rgb(look.hairColour);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Short, long, braided and bun hair share the default fringe; a new Hair value would get it
    // too unless given a case.
    switch (look.hair) {
    case Hair::None:
        break;
    case Hair::Sides:
        p.drawEllipse(head + QPointF(-hx * 0.92, -hy * 0.2), hx * 0.16, hy * 0.3);
        p.drawEllipse(head + QPointF(hx * 0.92, -hy * 0.2), hx * 0.16, hy * 0.3);
        break;
    case Hair::Wild: {
        QPainterPath fringe;
        fringe.moveTo(head + QPointF(-hx * 1.05, -hy * 0.2));
        // Nine points, 0.25 hx apart, from the left edge of the face to the right, alternating
        // between 0.45 and 0.75 hy above the centre. The curve after the loop goes back over the
        // crown to close the shape.
        for (int i = 0; i <= 8; ++i)
            fringe.lineTo(head + QPointF(-hx + i * hx * 0.25, -hy * (i % 2 == 0 ? 0.45 : 0.75)));
        fringe.lineTo(head + QPointF(hx * 1.05, -hy * 0.2));
        fringe.cubicTo(head + QPointF(hx * 1.1, -hy * 1.3), head + QPointF(-hx * 1.1, -hy * 1.3),
                       head + QPointF(-hx * 1.05, -hy * 0.2));
        p.drawPath(fringe);
        break;
    }
    default: {
        QPainterPath fringe;
        fringe.moveTo(head + QPointF(-hx * 1.05, -hy * 0.1));
        fringe.cubicTo(head + QPointF(-hx * 1.1, -hy * 1.25), head + QPointF(hx * 1.1, -hy * 1.25),
                       head + QPointF(hx * 1.05, -hy * 0.1));
        // Lowers or raises the fringe towards the right. The middle of its lower edge comes out
        // about 0.42 hy above the centre for short hair and 0.49 hy for the others, so short hair
        // covers more of the forehead.
        const double part = look.hair == Hair::Short ? 0.55 : 0.75;
        fringe.cubicTo(head + QPointF(hx * 0.6, -hy * part), head + QPointF(-hx * 0.3, -hy * 0.5),
                       head + QPointF(-hx * 1.05, -hy * 0.1));
        p.drawPath(fringe);
        break;
    }
    }
}

// Called after the face and fringe, so headgear covers both, and while the head's tilt is in
// force, so it leans with a defeated champion. Shapes scale with hx and hy to fit wide and narrow
// faces, while most line widths scale with s and stay alike.
void headgear(QPainter &p, const Look &look, QPointF head, double hx, double hy, double s,
              const QColor &first, const QColor &second)
{
    const QColor cloth = rgb(look.cloth);
    const QColor trim = rgb(look.trim);
    switch (look.head) {
    case Head::Bare:
        break;
    case Head::Hood: {
        QPainterPath rim;
        rim.moveTo(head + QPointF(-hx * 1.3, hy * 1.1));
        rim.cubicTo(head + QPointF(-hx * 1.5, -hy * 1.45), head + QPointF(hx * 1.5, -hy * 1.45),
                    head + QPointF(hx * 1.3, hy * 1.1));
        // The rim is an open curve stroked with a pen 0.05 s wide, not a filled shape; a fill
        // would cover the face. The same curve is then stroked thinly for the edging.
        p.setPen(QPen(shade(cloth, 0.8), s * 0.05, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(rim);
        p.setPen(QPen(withAlpha(trim, 0.85), s * 0.006));
        p.drawPath(rim);
        break;
    }
    case Head::Scarf: {
        QPainterPath scarf;
        scarf.moveTo(head + QPointF(-hx * 1.1, -hy * 0.15));
        scarf.cubicTo(head + QPointF(-hx * 1.15, -hy * 1.35), head + QPointF(hx * 1.15, -hy * 1.35),
                      head + QPointF(hx * 1.1, -hy * 0.15));
        scarf.cubicTo(head + QPointF(hx * 0.5, -hy * 0.55), head + QPointF(-hx * 0.5, -hy * 0.55),
                      head + QPointF(-hx * 1.1, -hy * 0.15));
        p.setPen(Qt::NoPen);
        p.setBrush(mix(trim, second, 0.4));
        p.drawPath(scarf);
        p.setBrush(shade(mix(trim, second, 0.4), 0.7));
        // The knot is on the right, the side on which backHair hangs a braid.
        p.drawEllipse(head + QPointF(hx * 1.1, -hy * 0.3), hx * 0.22, hy * 0.14);
        p.setPen(QPen(shade(trim, 0.6), s * 0.004, Qt::DotLine));
        // Without dropping the brush, drawing the path again for its dotted seam would fill the
        // whole scarf with the knot's darker colour.
        p.setBrush(Qt::NoBrush);
        p.drawPath(scarf);
        break;
    }
    case Head::ScholarCap: {
        p.setPen(Qt::NoPen);
        p.setBrush(shade(cloth, 0.5));
        // The band that grips the head comes first, and the board is laid over its upper part.
        p.drawRect(QRectF(head.x() - hx * 0.9, head.y() - hy * 1.15, hx * 1.8, hy * 0.35));
        QPainterPath board;
        board.moveTo(head + QPointF(-hx * 1.4, -hy * 1.12));
        board.lineTo(head + QPointF(0, -hy * 1.38));
        board.lineTo(head + QPointF(hx * 1.4, -hy * 1.12));
        board.lineTo(head + QPointF(0, -hy * 0.92));
        board.closeSubpath();
        p.setBrush(QColor(0x18, 0x16, 0x1E));
        p.drawPath(board);
        p.setPen(QPen(trim, s * 0.006));
        p.drawLine(head + QPointF(0, -hy * 1.15), head + QPointF(hx * 1.2, -hy * 0.7));
        break;
    }
    case Head::WideHat: {
        p.setPen(QPen(trim, s * 0.005));
        p.setBrush(QColor(0x14, 0x10, 0x1A));
        // Brim, crown, ribbon, in that order. The crown starts near the brim's middle line, so it
        // hides the far half of the brim and leaves the near half in front.
        p.drawEllipse(head + QPointF(0, -hy * 0.78), hx * 2.1, hy * 0.28);
        QPainterPath crown;
        crown.moveTo(head + QPointF(-hx * 0.9, -hy * 0.8));
        crown.lineTo(head + QPointF(-hx * 0.75, -hy * 1.6));
        crown.quadTo(head + QPointF(0, -hy * 1.75), head + QPointF(hx * 0.75, -hy * 1.6));
        crown.lineTo(head + QPointF(hx * 0.9, -hy * 0.8));
        crown.closeSubpath();
        p.drawPath(crown);
        p.setPen(Qt::NoPen);
        p.setBrush(mix(trim, first, 0.3));
        p.drawRect(QRectF(head.x() - hx * 0.88, head.y() - hy * 1.02, hx * 1.76, hy * 0.14));
        break;
    }
    case Head::Goggles: {
        p.setPen(QPen(QColor(0x3A, 0x2A, 0x1E), s * 0.014));
        p.setBrush(Qt::NoBrush);
        p.drawLine(head + QPointF(-hx * 1.05, -hy * 0.62), head + QPointF(hx * 1.05, -hy * 0.62));
        for (int side = 0; side < 2; ++side) {
            // The lenses sit 0.66 hy above the centre and the eyes only 0.05 hy, so the goggles
            // rest on the forehead and leave the eyes free.
            const QPointF lens = head + QPointF((side == 0 ? -1 : 1) * hx * 0.42, -hy * 0.66);
            QRadialGradient glass(lens - QPointF(hx * 0.08, hx * 0.08), hx * 0.35);
            glass.setColorAt(0, QColor(0xF0, 0xF8, 0xFF));
            glass.setColorAt(1, shade(second, 0.7));
            p.setPen(QPen(QColor(0xB8, 0x8A, 0x4A), s * 0.01));
            p.setBrush(glass);
            p.drawEllipse(lens, hx * 0.3, hx * 0.26);
        }
        break;
    }
    case Head::Kerchief: {
        QPainterPath kerchief;
        kerchief.moveTo(head + QPointF(-hx * 1.08, -hy * 0.3));
        kerchief.cubicTo(head + QPointF(-hx * 1.1, -hy * 1.3), head + QPointF(hx * 1.1, -hy * 1.3),
                         head + QPointF(hx * 1.08, -hy * 0.3));
        kerchief.lineTo(head + QPointF(hx * 0.9, -hy * 0.55));
        kerchief.cubicTo(head + QPointF(hx * 0.5, -hy * 0.75),
                         head + QPointF(-hx * 0.5, -hy * 0.75),
                         head + QPointF(-hx * 0.9, -hy * 0.55));
        kerchief.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(trim);
        p.drawPath(kerchief);
        p.setBrush(shade(trim, 0.75));
        // The five dots follow the dome: the middle one is 0.95 hy above the centre, the outermost
        // 2 * 0.08 hy lower, at 0.79 hy.
        for (int i = 0; i < 5; ++i)
            p.drawEllipse(
                head + QPointF(-hx * 0.7 + i * hx * 0.35, -hy * 0.95 + std::abs(i - 2) * hy * 0.08),
                hx * 0.05, hx * 0.05);
        break;
    }
    case Head::Helm: {
        QPainterPath helm;
        helm.moveTo(head + QPointF(-hx * 1.12, hy * 0.1));
        helm.cubicTo(head + QPointF(-hx * 1.18, -hy * 1.35), head + QPointF(hx * 1.18, -hy * 1.35),
                     head + QPointF(hx * 1.12, hy * 0.1));
        // From here the outline turns back along the face opening. It spans from 0.38 hy above the
        // centre to 0.1 hy below, leaving the eyes clear.
        helm.lineTo(head + QPointF(hx * 0.9, hy * 0.1));
        helm.lineTo(head + QPointF(hx * 0.85, -hy * 0.38));
        helm.lineTo(head + QPointF(-hx * 0.85, -hy * 0.38));
        helm.lineTo(head + QPointF(-hx * 0.9, hy * 0.1));
        helm.closeSubpath();
        QLinearGradient steel(head - QPointF(hx, hy), head + QPointF(hx, 0));
        steel.setColorAt(0, QColor(0xD0, 0xCC, 0xC8));
        steel.setColorAt(0.5, QColor(0x6A, 0x68, 0x70));
        steel.setColorAt(1, QColor(0x22, 0x20, 0x28));
        p.setPen(QPen(trim, s * 0.004));
        p.setBrush(steel);
        p.drawPath(helm);
        // Nose guard and a crest of the first school's colour.
        p.drawRect(QRectF(head.x() - hx * 0.08, head.y() - hy * 0.4, hx * 0.16, hy * 0.62));
        p.setPen(Qt::NoPen);
        p.setBrush(first);
        QPainterPath crest;
        // The crest's foot is 1.0 hy above the centre, where the helm's dome peaks at about 0.99
        // hy; a change to the dome has to move it as well.
        crest.moveTo(head + QPointF(-hx * 0.12, -hy * 1.0));
        crest.quadTo(head + QPointF(-hx * 0.4, -hy * 1.9), head + QPointF(hx * 0.9, -hy * 1.7));
        crest.quadTo(head + QPointF(hx * 0.3, -hy * 1.45), head + QPointF(hx * 0.12, -hy * 1.0));
        crest.closeSubpath();
        p.drawPath(crest);
        break;
    }
    case Head::Veil: {
        QPainterPath veil;
        veil.moveTo(head + QPointF(-hx * 1.5, hy * 2.0));
        veil.cubicTo(head + QPointF(-hx * 1.6, -hy * 1.5), head + QPointF(hx * 1.6, -hy * 1.5),
                     head + QPointF(hx * 1.5, hy * 2.0));
        veil.lineTo(head + QPointF(hx * 1.1, hy * 2.0));
        veil.cubicTo(head + QPointF(hx * 1.2, -hy * 0.2), head + QPointF(hx * 0.9, -hy * 1.0),
                     head + QPointF(0, -hy * 1.0));
        veil.cubicTo(head + QPointF(-hx * 0.9, -hy * 1.0), head + QPointF(-hx * 1.2, -hy * 0.2),
                     head + QPointF(-hx * 1.1, hy * 2.0));
        veil.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(QColor(0xF4, 0xF0, 0xE8), 0.9));
        p.drawPath(veil);
        p.setPen(QPen(goldBrush(head - QPointF(hx, 0), head + QPointF(hx, 0)), s * 0.01));
        p.setBrush(Qt::NoBrush);
        // Start 0 and span 180 degrees give the upper half of the ellipse, so the band arches over
        // the brow.
        p.drawArc(QRectF(head.x() - hx * 1.0, head.y() - hy * 0.95, hx * 2.0, hy * 0.55), 0,
                  180 * 16);
        p.setPen(Qt::NoPen);
        softGlow(p, head + QPointF(0, -hy * 0.9), hx * 0.22, withAlpha(trim, 0.9));
        p.setBrush(shade(trim, 1.3));
        // Both radii use hx so that the jewel is round; hy would stretch it. It is painted after
        // its glow, to stand out against it.
        p.drawEllipse(head + QPointF(0, -hy * 0.9), hx * 0.07, hx * 0.07);
        break;
    }
    case Head::KnitCap: {
        QPainterPath cap;
        cap.moveTo(head + QPointF(-hx * 1.08, -hy * 0.35));
        cap.cubicTo(head + QPointF(-hx * 1.1, -hy * 1.45), head + QPointF(hx * 1.1, -hy * 1.45),
                    head + QPointF(hx * 1.08, -hy * 0.35));
        cap.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(mix(cloth, first, 0.35));
        p.drawPath(cap);
        p.setBrush(shade(mix(cloth, first, 0.35), 0.7));
        // The turned-up band covers 0.55 to 0.33 hy above the centre and so hides the cap's
        // straight lower edge at 0.35 hy.
        p.drawRoundedRect(QRectF(head.x() - hx * 1.1, head.y() - hy * 0.55, hx * 2.2, hy * 0.22),
                          hx * 0.1, hx * 0.1);
        p.setPen(QPen(shade(mix(cloth, first, 0.35), 1.3), s * 0.004));
        // The ribs start at 0.6 hy, just above the band, and lean a little to the right.
        for (int i = 0; i < 7; ++i) {
            const double x = head.x() - hx * 0.8 + i * hx * 0.27;
            p.drawLine(QPointF(x, head.y() - hy * 0.6),
                       QPointF(x + hx * 0.05, head.y() - hy * 1.1));
        }
        break;
    }
    case Head::Circlet: {
        p.setPen(QPen(QColor(0xE0, 0xE4, 0xF0), s * 0.01));
        p.setBrush(Qt::NoBrush);
        // The ellipse's top is at 0.82 hy, the same height as the jewel below, so the two figures
        // must change together.
        p.drawArc(QRectF(head.x() - hx * 1.02, head.y() - hy * 0.82, hx * 2.04, hy * 0.5), 0,
                  180 * 16);
        p.setPen(Qt::NoPen);
        softGlow(p, head + QPointF(0, -hy * 0.82), hx * 0.22, withAlpha(second, 0.8));
        p.setBrush(shade(second, 1.3));
        p.drawEllipse(head + QPointF(0, -hy * 0.82), hx * 0.08, hx * 0.08);
        break;
    }
    case Head::JudgeCap: {
        QPainterPath cap;
        cap.moveTo(head + QPointF(-hx * 1.0, -hy * 0.5));
        cap.lineTo(head + QPointF(-hx * 0.85, -hy * 1.95));
        // The curved top peaks at about 2.03 hy, which puts it near 0.07 s on the canvas, some 50
        // pixels below the edge when standing. A much taller cap would be cut off.
        cap.quadTo(head + QPointF(0, -hy * 2.1), head + QPointF(hx * 0.85, -hy * 1.95));
        cap.lineTo(head + QPointF(hx * 1.0, -hy * 0.5));
        cap.closeSubpath();
        p.setPen(QPen(trim, s * 0.006));
        p.setBrush(shade(cloth, 0.9));
        p.drawPath(cap);
        p.setPen(Qt::NoPen);
        p.setBrush(goldBrush(head - QPointF(hx, 0), head + QPointF(hx, 0)));
        p.drawRect(QRectF(head.x() - hx * 0.98, head.y() - hy * 0.72, hx * 1.96, hy * 0.16));
        p.setBrush(first);
        p.drawEllipse(head + QPointF(0, -hy * 1.35), hx * 0.14, hx * 0.14);
        break;
    }
    }
}

// Called after champion has undone the tilts, so positions here are plain canvas coordinates in
// both portraits, and the object lies over everything else on the figure.
void extra(QPainter &p, const Look &look, QPointF head, double hx, double hy, double s,
           const QColor &first, const QColor &second)
{
    const QColor trim = rgb(look.trim);
    switch (look.extra) {
    case Extra::None:
        break;
    case Extra::Crow: {
        // The body's centre; the head, tail, beak and eye are offsets from it, so moving this
        // point moves the whole bird. It faces right.
        const QPointF at(s * 0.8, s * 0.66);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x0E, 0x0C, 0x12));
        p.drawEllipse(at, s * 0.07, s * 0.05);
        p.drawEllipse(at + QPointF(s * 0.05, -s * 0.06), s * 0.035, s * 0.032);
        QPainterPath tail;
        tail.moveTo(at + QPointF(-s * 0.05, s * 0.0));
        tail.lineTo(at + QPointF(-s * 0.13, s * 0.05));
        tail.lineTo(at + QPointF(-s * 0.04, s * 0.04));
        p.drawPath(tail);
        p.setBrush(QColor(0x5A, 0x4A, 0x30));
        QPainterPath beak;
        beak.moveTo(at + QPointF(s * 0.08, -s * 0.065));
        beak.lineTo(at + QPointF(s * 0.12, -s * 0.055));
        beak.lineTo(at + QPointF(s * 0.08, -s * 0.048));
        p.drawPath(beak);
        p.setBrush(shade(second, 1.4));
        p.drawEllipse(at + QPointF(s * 0.058, -s * 0.065), s * 0.006, s * 0.006);
        break;
    }
    case Extra::Feather: {
        QPainterPath feather;
        // Starts beside the right temple and curves up and outwards; the second curve returns to
        // the same point, which closes the shape.
        const QPointF base = head + QPointF(hx * 0.8, -hy * 0.4);
        feather.moveTo(base);
        feather.quadTo(base + QPointF(hx * 0.9, -hy * 0.6), base + QPointF(hx * 0.6, -hy * 1.4));
        feather.quadTo(base + QPointF(hx * 0.3, -hy * 0.6), base);
        p.setPen(QPen(QColor(0x8A, 0x8A, 0x9A), s * 0.003));
        p.setBrush(QColor(0xE8, 0xEC, 0xF0));
        p.drawPath(feather);
        break;
    }
    case Extra::Quill: {
        p.setPen(QPen(QColor(0xF0, 0xEC, 0xE0), s * 0.012, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(head + QPointF(hx * 0.9, -hy * 0.1), head + QPointF(hx * 1.5, -hy * 1.0));
        p.setPen(QPen(QColor(0x2A, 0x20, 0x18), s * 0.004));
        // The dark nib covers roughly the lowest quarter of the pale shaft, so it has to be drawn
        // second.
        p.drawLine(head + QPointF(hx * 0.9, -hy * 0.1), head + QPointF(hx * 1.05, -hy * 0.3));
        break;
    }
    case Extra::Rope: {
        p.setPen(QPen(QColor(0xB8, 0x9A, 0x6A), s * 0.018));
        p.setBrush(Qt::NoBrush);
        // Three ellipses round one centre, growing from 0.07 to 0.11 s in half-width, read as a
        // coil.
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(s * 0.24, s * 0.78), s * (0.07 + i * 0.02),
                          s * (0.05 + i * 0.012));
        break;
    }
    case Extra::Chain: {
        p.setPen(QPen(goldBrush(QPointF(s * 0.3, s * 0.7), QPointF(s * 0.7, s * 0.7)), s * 0.014));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 11; ++i) {
            // Eleven links make ten gaps, so t runs from 0 to 1 inclusive, and 10.0 avoids integer
            // division. The sine gives the sag: the ends hang at 0.68 s and the middle at 0.80 s,
            // above the medallion's top edge at 0.85 s.
            const double t = i / 10.0;
            const QPointF at(s * (0.32 + 0.36 * t), s * (0.68 + 0.12 * std::sin(t * M_PI)));
            p.drawEllipse(at, s * 0.012, s * 0.008);
        }
        break;
    }
    case Extra::Lantern: {
        const QPointF at(s * 0.82, s * 0.78);
        // The glow goes under the lantern's body; painted later it would wash over the outline.
        softGlow(p, at, s * 0.16, withAlpha(mix(QColor(0xFF, 0xC2, 0x6A), second, 0.3), 0.7));
        p.setPen(QPen(QColor(0x2A, 0x20, 0x18), s * 0.006));
        p.setBrush(QColor(0xFF, 0xE0, 0xA0));
        p.drawRoundedRect(QRectF(at.x() - s * 0.03, at.y() - s * 0.045, s * 0.06, s * 0.09),
                          s * 0.01, s * 0.01);
        p.drawLine(at + QPointF(0, -s * 0.045), at + QPointF(0, -s * 0.08));
        break;
    }
    case Extra::Keys: {
        p.setPen(QPen(QColor(0xB8, 0x9A, 0x5A), s * 0.01));
        p.setBrush(Qt::NoBrush);
        const QPointF ring(s * 0.74, s * 0.86);
        p.drawEllipse(ring, s * 0.03, s * 0.03);
        for (int i = 0; i < 3; ++i) {
            // Angles of 63, 90 and 117 degrees; with y pointing down, the keys hang below the ring
            // in a fan.
            const double a = M_PI * (0.35 + i * 0.15);
            const QPointF end = ring + QPointF(std::cos(a) * s * 0.09, std::sin(a) * s * 0.09);
            // Shanks start at the ring's radius, 0.03 s, instead of its centre, so the ring stays
            // open. The short stroke at the end is the key's bit.
            p.drawLine(ring + QPointF(std::cos(a) * s * 0.03, std::sin(a) * s * 0.03), end);
            p.drawLine(end, end + QPointF(s * 0.015, 0));
        }
        // Soot on the cheek.
        p.setPen(Qt::NoPen);
        // An alpha of 90 out of 255 lets the skin show through the smudge.
        p.setBrush(QColor(0x20, 0x18, 0x14, 90));
        p.drawEllipse(head + QPointF(-hx * 0.55, hy * 0.25), hx * 0.22, hy * 0.1);
        break;
    }
    case Extra::Seal: {
        const QPointF at(s * 0.32, s * 0.86);
        QRadialGradient bronze(at - QPointF(s * 0.015, s * 0.015), s * 0.06);
        bronze.setColorAt(0, QColor(0xF0, 0xC8, 0x80));
        bronze.setColorAt(1, QColor(0x6A, 0x3A, 0x14));
        p.setPen(Qt::NoPen);
        p.setBrush(bronze);
        p.drawEllipse(at, s * 0.05, s * 0.05);
        p.setPen(QPen(QColor(0x4A, 0x2A, 0x10), s * 0.005));
        // Six spokes, 60 degrees apart and 0.035 s long, stop short of the seal's edge at 0.05 s.
        for (int i = 0; i < 6; ++i) {
            const double a = i * M_PI / 3;
            p.drawLine(at, at + QPointF(std::cos(a) * s * 0.035, std::sin(a) * s * 0.035));
        }
        break;
    }
    case Extra::Pen: {
        // In a bun, the pen's midpoint is 1.15 hy above the head's centre, exactly the bun's
        // centre in backHair. It reaches 0.7 hx to each side against the bun's 0.5 hx, so both
        // ends stick out.
        const bool inHair = look.hair == Hair::Bun;
        const QPointF from =
            inHair ? head + QPointF(-hx * 0.7, -hy * 1.35) : QPointF(s * 0.66, s * 0.92);
        const QPointF to =
            inHair ? head + QPointF(hx * 0.7, -hy * 0.95) : QPointF(s * 0.76, s * 0.74);
        p.setPen(QPen(QColor(0x2A, 0x1E, 0x14), s * 0.012, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(from, to);
        p.setPen(QPen(colours::gold, s * 0.006, Qt::SolidLine, Qt::RoundCap));
        // The tip continues the shaft by 12 percent of its length, and being computed from the two
        // ends it fits either position.
        p.drawLine(to, to + (to - from) * 0.12);
        break;
    }
    case Extra::Stormglass: {
        const QPointF at(s * 0.2, s * 0.84);
        softGlow(p, at, s * 0.12, QColor(0xFF, 0xC8, 0x50, 170));
        QLinearGradient crystal(at - QPointF(s * 0.02, 0), at + QPointF(s * 0.02, 0));
        crystal.setColorAt(0, QColor(0xB8, 0x8A, 0x30));
        crystal.setColorAt(0.5, QColor(0xFF, 0xF0, 0xB0));
        crystal.setColorAt(1, QColor(0xA8, 0x7A, 0x2A));
        p.setPen(QPen(trim, s * 0.004));
        p.setBrush(crystal);
        p.drawRoundedRect(QRectF(at.x() - s * 0.022, at.y() - s * 0.07, s * 0.044, s * 0.14),
                          s * 0.015, s * 0.015);
        break;
    }
    }
    Q_UNUSED(first);
}

// Both portraits share this one path. Defeat changes the seed, tilts the body and head, closes the
// eyes, turns the mouth down, cracks the medallion, and ends with a pass over the finished pixels.
QImage champion(const Champion &who, bool defeated)
{
    // Shown at up to about 850 pixels; 768 keeps the build's painting quick.
    const int size = 768;
    QImage image = canvas(size, size, colours::ink);
    QPainter p(&image);
    setup(p);
    // The offset gives the defeated portrait its own backdrop arcs and motes. One generator serves
    // the whole painting, so an added draw early on changes every random detail after it.
    Rng rng(hashOf(who.id) + (defeated ? 17 : 0));
    const QColor first = schoolColour(who.first);
    const QColor second = schoolColour(who.second);
    const Look look = lookOf(who.id);
    const double s = size;

    // Backdrop: the two schools' light meeting behind the figure.
    QLinearGradient backdrop(0, 0, s, 0);
    // First school on the left, second on the right; the garment's tint and the light on the cheek
    // follow the same sides.
    backdrop.setColorAt(0, shade(first, 0.42));
    backdrop.setColorAt(0.5, QColor(0x16, 0x14, 0x20));
    backdrop.setColorAt(1, shade(second, 0.42));
    p.fillRect(image.rect(), backdrop);
    softGlow(p, QPointF(s * 0.5, s * 0.38), s * 0.48, withAlpha(mix(first, second, 0.5), 0.45));
    p.save();
    // Plus adds the arcs' light to the backdrop instead of covering it. The restore after the loop
    // is needed, or the figure would be added to the backdrop as well.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    for (int i = 0; i < 5; ++i) {
        const QColor arcColour = i % 2 == 0 ? first : second;
        p.setPen(QPen(withAlpha(arcColour, 0.22), s * rng.range(0.004, 0.01)));
        p.setBrush(Qt::NoBrush);
        // The arcs are centred on the head, and even the largest radius, 0.48 s, stays within the
        // canvas's sides.
        const double r = s * rng.range(0.3, 0.48);
        p.drawArc(QRectF(s * 0.5 - r, s * 0.4 - r, 2 * r, 2 * r), int(rng.range(0, 360) * 16),
                  int(rng.range(60, 160) * 16));
    }
    p.restore();
    motes(p, rng, QRectF(0, 0, s, s * 0.7), 30, mix(first, second, rng.unit()), s * 0.004);

    // Opens the figure's coordinate system. The matching restore comes after the headgear and
    // undoes both tilts made in between.
    p.save();
    if (defeated) {
        // Turns the figure 6 degrees counterclockwise about a point low on the chest: move the
        // pivot to the origin, rotate, move back.
        p.translate(s * 0.5, s * 0.9);
        p.rotate(-6);
        // The extra 0.04 s lowers the figure so that its bottom edge stays off the canvas. The
        // garment's right corner at (0.9, 1.02) s would otherwise rise to about 0.98 s and leave a
        // gap; with the drop it ends at about 1.017 s.
        p.translate(-s * 0.5, -s * 0.9 + s * 0.04);
    }
    const QPointF head(s * 0.5, s * 0.4);
    // Half the face's width: 96 pixels at width 1.0 and 113 at 1.18. The half-height below is
    // about 127 pixels for everyone.
    const double hx = s * 0.125 * look.width;
    const double hy = s * 0.165;
    const QColor skin = rgb(look.skin);

    // Hair and veils that fall behind the shoulders go first.
    backHair(p, look, head, hx, hy, s);
    attire(p, look, s, first, second);
    // Painted between the two tilts, so it leans with the body but not with the head.
    medallion(p, who, QPointF(s * 0.5, s * 0.9), s, defeated);

    if (defeated) {
        // A second turn, 14 degrees clockwise about the chin, on top of the body's 6 the other
        // way, so the head hangs 8 degrees to the right. Everything from the neck to the headgear
        // must come after it to move as one.
        p.translate(head + QPointF(0, hy));
        p.rotate(14);
        p.translate(-(head + QPointF(0, hy)));
    }
    // Neck and face.
    QLinearGradient neckShade(s * 0.44, 0, s * 0.56, 0);
    neckShade.setColorAt(0, shade(skin, 0.55));
    neckShade.setColorAt(0.5, shade(skin, 0.8));
    neckShade.setColorAt(1, shade(skin, 0.45));
    p.setPen(Qt::NoPen);
    p.setBrush(neckShade);
    // Starts above the chin, where the face will cover it, and ends at about 0.639 s, meeting the
    // garment's neckline at 0.64 s. Changing the length or the head's height opens a gap or covers
    // the collar.
    p.drawRect(QRectF(s * 0.5 - hx * 0.44, head.y() + hy * 0.6, hx * 0.88, s * 0.14));
    if (look.head == Head::Hood) {
        QPainterPath hood;
        hood.moveTo(s * 0.28, s * 0.7);
        hood.cubicTo(s * 0.24, s * 0.28, s * 0.35, s * 0.14, s * 0.5, s * 0.14);
        hood.cubicTo(s * 0.65, s * 0.14, s * 0.76, s * 0.28, s * 0.72, s * 0.7);
        hood.closeSubpath();
        p.setBrush(shade(rgb(look.cloth), 0.5));
        p.drawPath(hood);
        // The hood's inside has just covered the hair painted earlier, so the hair is painted
        // again, a little smaller to fit within the hood.
        backHair(p, look, head, hx * 0.9, hy * 0.95, s);
    }
    QPainterPath face;
    // The outline goes from the left temple over the brow to the right and back by way of the
    // chin. The chin is at hy, but the curve's top reaches only about 0.84 hy; fringes and hats
    // are fitted to that height.
    face.moveTo(head + QPointF(-hx, -hy * 0.2));
    face.cubicTo(head + QPointF(-hx, -hy * 1.05), head + QPointF(hx, -hy * 1.05),
                 head + QPointF(hx, -hy * 0.2));
    face.cubicTo(head + QPointF(hx, hy * 0.45), head + QPointF(hx * 0.5, hy * 0.95),
                 head + QPointF(0, hy));
    face.cubicTo(head + QPointF(-hx * 0.5, hy * 0.95), head + QPointF(-hx, hy * 0.45),
                 head + QPointF(-hx, -hy * 0.2));
    face.closeSubpath();
    QRadialGradient skinLight(head + QPointF(-hx * 0.35, -hy * 0.35), hx * 1.6);
    skinLight.setColorAt(0, shade(skin, 1.08));
    skinLight.setColorAt(0.55, skin);
    skinLight.setColorAt(1, shade(skin, 0.45));
    p.setBrush(skinLight);
    p.drawPath(face);
    // Ears, unless covered.
    if (look.hair == Hair::None || look.hair == Hair::Short || look.hair == Hair::Sides) {
        // Other hairstyles fall over the sides of the face. The ears are centred on the face's
        // edge and painted after it, so half of each overlaps the cheek.
        p.setBrush(shade(skin, 0.8));
        p.drawEllipse(head + QPointF(-hx * 1.0, hy * 0.0), hx * 0.12, hy * 0.16);
        p.drawEllipse(head + QPointF(hx * 1.0, hy * 0.0), hx * 0.12, hy * 0.16);
    }
    // Rim light of the second school on the right cheek.
    p.save();
    // The clip keeps the light inside the face although a plain rectangle is filled. It and the
    // Screen mode, which can only lighten, must be gone before the features are drawn, hence the
    // save and restore.
    p.setClipPath(face);
    p.setCompositionMode(QPainter::CompositionMode_Screen);
    QLinearGradient rim(head + QPointF(hx * 0.5, 0), head + QPointF(hx, 0));
    rim.setColorAt(0, withAlpha(second, 0));
    rim.setColorAt(1, withAlpha(second, 0.55));
    p.fillRect(QRectF(head.x(), head.y() - hy, hx, 2 * hy), rim);
    p.restore();

    // Features.
    const QColor hair = rgb(look.hairColour);
    const double eyeY = head.y() - hy * 0.05;
    p.setPen(QPen(shade(hair, 0.8), s * 0.008, Qt::SolidLine, Qt::RoundCap));
    // Height of the brow's outer end; the inner end stays at 0.16. A value of 0.2 makes the brows
    // rise outwards, and 0.14 makes them droop.
    const double browLift = look.sleepy ? 0.14 : 0.2;
    p.drawLine(QPointF(head.x() - hx * 0.62, eyeY - hy * browLift),
               QPointF(head.x() - hx * 0.18, eyeY - hy * 0.16));
    p.drawLine(QPointF(head.x() + hx * 0.62, eyeY - hy * browLift),
               QPointF(head.x() + hx * 0.18, eyeY - hy * 0.16));
    for (int side = 0; side < 2; ++side) {
        const QPointF eye(head.x() + (side == 0 ? -hx * 0.4 : hx * 0.4), eyeY);
        if (defeated || look.sleepy) {
            p.setPen(QPen(shade(skin, 0.35), s * 0.005, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // From 200 degrees over 140 is the lower part of the ellipse, so the line sags like a
            // closed lid.
            p.drawArc(QRectF(eye.x() - hx * 0.2, eye.y() - hy * 0.08, hx * 0.4, hy * 0.12),
                      200 * 16, 140 * 16);
            if (!defeated) {
                p.setPen(Qt::NoPen);
                softGlow(p, eye, hx * 0.3, withAlpha(second, 0.4));
            }
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(20, 16, 20));
            // Dark eye, glow, then bright iris: the glow would dull the iris if it came after it.
            p.drawEllipse(eye, hx * 0.2, hy * 0.065);
            softGlow(p, eye, hx * 0.35, withAlpha(second, 0.6));
            p.setBrush(shade(second, 1.5));
            p.drawEllipse(eye, hx * 0.075, hy * 0.05);
        }
    }
    if (look.spectacles) {
        p.setPen(QPen(QColor(0xC9, 0xA3, 0x62), s * 0.005));
        // Only a faint tint, as the lenses are painted over eyes that must still show.
        p.setBrush(withAlpha(QColor(0xE8, 0xF0, 0xFF), 0.15));
        p.drawEllipse(QPointF(head.x() - hx * 0.4, eyeY), hx * 0.28, hy * 0.14);
        p.drawEllipse(QPointF(head.x() + hx * 0.4, eyeY), hx * 0.28, hy * 0.14);
        // The lenses are centred at 0.4 hx with a half-width of 0.28 hx, so their inner edges are
        // at 0.12 hx, where the bridge starts and ends.
        p.drawLine(QPointF(head.x() - hx * 0.12, eyeY), QPointF(head.x() + hx * 0.12, eyeY));
    }
    p.setPen(QPen(shade(skin, 0.55), s * 0.005, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(head.x(), eyeY + hy * 0.08),
               QPointF(head.x() - hx * 0.08, eyeY + hy * 0.38));
    p.drawLine(QPointF(head.x() - hx * 0.08, eyeY + hy * 0.38),
               QPointF(head.x() + hx * 0.06, eyeY + hy * 0.4));
    p.setPen(QPen(shade(skin, 0.45), s * 0.006, Qt::SolidLine, Qt::RoundCap));
    // The angles decide the mood: 20 to 160 degrees is the upper part of the ellipse, with the
    // corners down, and 200 to 340 is the lower part, a slight smile.
    if (defeated)
        p.drawArc(QRectF(head.x() - hx * 0.25, eyeY + hy * 0.58, hx * 0.5, hy * 0.16), 20 * 16,
                  140 * 16);
    else
        p.drawArc(QRectF(head.x() - hx * 0.25, eyeY + hy * 0.5, hx * 0.5, hy * 0.16), 200 * 16,
                  140 * 16);
    if (look.scar) {
        p.setPen(QPen(shade(skin, 0.6), s * 0.006, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(head.x() + hx * 0.3, eyeY - hy * 0.35),
                   QPointF(head.x() + hx * 0.6, eyeY + hy * 0.3));
    }
    if (look.beard) {
        QPainterPath beard;
        // The outer curve ends about 1.08 hy below the head's centre, just past the chin, and the
        // second curve brings the upper edge back at about 0.55 hy, leaving the nose free.
        beard.moveTo(head + QPointF(-hx * 0.95, hy * 0.1));
        beard.cubicTo(head + QPointF(-hx * 0.8, hy * 1.4), head + QPointF(hx * 0.8, hy * 1.4),
                      head + QPointF(hx * 0.95, hy * 0.1));
        beard.cubicTo(head + QPointF(hx * 0.5, hy * 0.7), head + QPointF(-hx * 0.5, hy * 0.7),
                      head + QPointF(-hx * 0.95, hy * 0.1));
        p.setPen(Qt::NoPen);
        p.setBrush(hair);
        p.drawPath(beard);
    }
    if (look.moustache) {
        p.setPen(QPen(hair, s * 0.007, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        QPainterPath moustache;
        moustache.moveTo(head.x() - hx * 0.4, eyeY + hy * 0.58);
        moustache.quadTo(head.x(), eyeY + hy * 0.42, head.x() + hx * 0.4, eyeY + hy * 0.58);
        p.drawPath(moustache);
    }
    frontHair(p, look, head, hx, hy);
    headgear(p, look, head, hx, hy, s, first, second);
    // Undoes both tilts before the carried object and the vignette, which would otherwise be
    // turned with the figure and leave the canvas's corners uneven.
    p.restore();
    extra(p, look, head, hx, hy, s, first, second);
    vignette(p, QRectF(0, 0, s, s), 0.65);

    if (defeated) {
        // Cracked, drained of colour, with ash falling.
        p.setPen(QPen(QColor(10, 6, 8, 200), s * 0.004));
        // Each crack starts in the top 30 percent and takes eight steps, all downwards by 0.02 to
        // 0.07 s, so it descends between 0.16 and 0.56 s in all and never doubles back.
        for (int i = 0; i < 6; ++i) {
            QPainterPath crack;
            QPointF at(rng.range(0, s), rng.range(0, s * 0.3));
            crack.moveTo(at);
            for (int step = 0; step < 8; ++step) {
                at += QPointF(rng.range(-s * 0.05, s * 0.05), rng.range(s * 0.02, s * 0.07));
                crack.lineTo(at);
            }
            p.setBrush(Qt::NoBrush);
            p.drawPath(crack);
        }
        // The painter must be finished before the pixels are edited directly and before another
        // painter opens on the image, since a paint device takes one at a time.
        p.end();
        for (int y = 0; y < image.height(); ++y) {
            // The cast reads each row as 32-bit pixels, so the image from canvas has to stay in
            // such a format.
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = line[x];
                // Brightness in integers; the weights add up to 32, so white stays at 255. For a
                // pixel of (200, 100, 50): 4050 / 32 = 126.
                const int grey = (qRed(pixel) * 11 + qGreen(pixel) * 16 + qBlue(pixel) * 5) / 32;
                // Keeps 30 percent of the colour and takes 70 percent grey; the example pixel
                // becomes (148, 118, 103).
                const int r = (qRed(pixel) * 3 + grey * 7) / 10;
                const int g = (qGreen(pixel) * 3 + grey * 7) / 10;
                const int b = (qBlue(pixel) * 3 + grey * 7) / 10;
                // Darkens green and blue more than red and lifts red by 6, for a dull reddish
                // cast: (148, 118, 103) ends as (139, 94, 82). Alpha is passed through.
                line[x] =
                    qRgba(std::min(255, r * 9 / 10 + 6), g * 8 / 10, b * 8 / 10, qAlpha(pixel));
            }
        }
        // Opened after the greying so that the ash keeps its colour. A new painter starts from
        // Qt's defaults, so setup has to run again.
        QPainter ash(&image);
        setup(ash);
        motes(ash, rng, QRectF(0, 0, s, s), 60, QColor(0xC8, 0x80, 0x60), s * 0.004);
        QLinearGradient shadow(0, 0, 0, s);
        // Black at the top and bottom and fully clear halfway down, so the face stays readable.
        shadow.setColorAt(0, QColor(0, 0, 0, 110));
        shadow.setColorAt(0.5, QColor(0, 0, 0, 0));
        shadow.setColorAt(1, QColor(0, 0, 0, 120));
        ash.fillRect(image.rect(), shadow);
    }
    return image;
}

} // namespace

// Adds the standing portrait and then the defeated one for each champion, in the order of the
// input; an empty input gives an empty list. Nothing is painted here.
std::vector<Job> championJobs(const std::vector<Champion> &champions)
{
    std::vector<Job> jobs;
    for (const Champion &who : champions) {
        // The lambdas capture the champion by value because they run later, when the caller's
        // vector may be gone; a reference could then dangle.
        jobs.push_back(
            {ui::pictures::championPortrait(who.id), [who] { return champion(who, false); }});
        jobs.push_back(
            {ui::pictures::defeatedPortrait(who.id), [who] { return champion(who, true); }});
    }
    return jobs;
}

} // namespace artgen
