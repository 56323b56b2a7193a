/*
 * Turns the duel area's size, phase and text heights into a full set of rectangles, without
 * touching a widget or keeping state, so equal inputs give equal results. The entry point picks
 * one arrangement from the size and phase, and a single helper for that arrangement fills a
 * default-made result; what the helper leaves alone stays empty. Each helper sizes its header or
 * rail first and derives later pieces from the edges of earlier ones, so the order of the
 * statements matters. Lengths that subtraction could drive negative are mostly held at zero.
 */
#include "app/duel/layout.h"

#include <algorithm>

namespace duel {

namespace {

// The utility buttons' square.
constexpr qreal buttonSide = 44;
// The logo picture's width over its height.
constexpr qreal logoAspect = 3;

// The round label's height: one line of its text, and the parchment's padding when backed.
qreal roundHeight(qreal size, bool parchment, const LayoutTexts &texts)
{
    // The 8 matches the 4 above and 4 below that the round label takes off its strip; size 29 at
    // text scale 1 gives 37 with parchment.
    return size * texts.textScale + (parchment ? 8 : 0);
}

// The logo stays centred in the full height it was offered: with height 100 and maxWidth 150 it
// becomes 150 by 50 and starts 25 below top.
QRectF centredLogo(qreal centreX, qreal top, qreal height, qreal maxWidth)
{
    // A narrower box takes a lower logo, so the wordmark keeps its shape.
    const qreal width = std::min(maxWidth, height * logoAspect);
    const qreal shown = std::min(height, width / logoAspect);
    return {centreX - width / 2, top + (height - shown) / 2, width, shown};
}

void tall(DuelLayout &layout, const LayoutTexts &texts)
{
    const qreal w = layout.area.width();
    const qreal h = layout.area.height();
    const bool narrow = layout.choice.narrow;
    const bool choice = layout.phase == Phase::Choice;
    // The header's height drives the rest of this layout. For h = 800 it is 240 (narrow) or 128
    // (wide) in the choice phase, and 164 or 144 in the reveal.
    const qreal b = h * (choice ? (narrow ? 0.3 : 0.16) : (narrow ? 0.205 : 0.18));
    layout.header = b;

    // Champion figures, reaching past the sides.
    const qreal figure =
        narrow ? std::min(0.52 * w, choice ? b * 1.1 : b) : std::min(0.33 * w, 0.59 * h);
    const qreal overhang = narrow ? 18 : 48;
    // A narrow reveal starts the figures above the area's top edge, while a wide layout starts
    // them low in the header so that they hang into the body.
    const qreal figureTop = narrow ? (choice ? 0.31 * b : -12) : 0.69 * b;
    layout.selfFigure = QRectF(-overhang, figureTop, figure, figure);
    layout.opponentFigure = QRectF(w - figure + overhang, figureTop, figure, figure);

    // Health plates.
    const qreal inset = (narrow ? 0.015 : 0.025) * w;
    // In a narrow reveal the plates start at 0.61 of the header because the logo, up to half the
    // area wide, ends at 0.59; higher up they could collide with it.
    const qreal plateTop = narrow && !choice ? 0.61 * b : 0.11 * b;
    const qreal plateWidth = narrow ? std::min(180.0, 0.35 * w) : std::min(345.0, 0.25 * w);
    const qreal plateHeight = std::min(narrow ? 52.0 : 82.0, 0.45 * b);
    layout.selfPlate = QRectF(inset, plateTop, plateWidth, plateHeight);
    layout.opponentPlate = QRectF(w - inset - plateWidth, plateTop, plateWidth, plateHeight);
    layout.plateText = narrow ? 18 : 30;

    // The centre of the header.
    if (narrow || !choice) {
        const qreal logoHeight = (choice ? 0.42 : 0.59) * b;
        // Beside the plates (the choice phase puts them level with it) the logo keeps between them.
        const qreal between = w - 2 * (inset + plateWidth) - 8;
        // For w = 400 in the narrow choice phase, each plate is 140 wide with an inset of 6, so
        // the logo gets at most 400 - 292 - 8 = 100 instead of half the width.
        layout.logo = centredLogo(w / 2, 0, logoHeight,
                                  choice ? std::max(0.0, std::min(0.5 * w, between)) : 0.5 * w);
        const qreal roundWidth = std::min(w, narrow ? 0.3 * w : 200.0);
        layout.roundText = narrow ? (choice ? 19 : 16) : 29;
        layout.roundParchment = !choice;
        // In the choice phase the logo (0.42), this label (at most 0.14) and the clock (0.44) add
        // up to no more than the header. In the reveal the label takes only what the logo leaves,
        // so a large text scale cannot push it into the body.
        const qreal labelHeight =
            choice ? std::min(0.14 * b, 19.0)
                   : std::max(0.0,
                              std::min(roundHeight(layout.roundText, true, texts), b - logoHeight));
        layout.roundLabel = QRectF((w - roundWidth) / 2, logoHeight, roundWidth, labelHeight);
        if (choice) {
            const qreal side = 0.44 * b;
            layout.timer = QRectF((w - side) / 2, logoHeight + labelHeight, side, side);
        }
    } else {
        // The wide choice header is one centred box: logo over round label in a column, clock to
        // its right. With w = 1000 and b = 128 the box is 380 wide, the clock about 120 and the
        // column about 260.
        const qreal boxWidth = std::min(0.38 * w, 510.0);
        const qreal side = 0.94 * b;
        const qreal columnWidth = std::max(0.0, boxWidth - side);
        const qreal left = (w - boxWidth) / 2;
        const qreal logoHeight = 0.54 * b;
        const qreal labelHeight =
            std::max(0.0, std::min(roundHeight(29, true, texts), b - logoHeight));
        // Centres the logo and label as one block, so both heights must be known first.
        const qreal columnTop = (b - logoHeight - labelHeight) / 2;
        layout.logo = centredLogo(left + columnWidth / 2, columnTop, logoHeight, columnWidth);
        const qreal roundWidth = std::min(columnWidth, std::min(0.17 * w, 240.0));
        layout.roundLabel = QRectF(left + (columnWidth - roundWidth) / 2, columnTop + logoHeight,
                                   roundWidth, labelHeight);
        layout.roundText = 29;
        layout.roundParchment = true;
        layout.timer = QRectF(left + columnWidth, (b - side) / 2, side, side);
    }
    if (narrow && choice) {
        layout.menuButton = QRectF(4, 0.9 * b - buttonSide, buttonSide, buttonSide);
    }

    // The body.
    if (choice) {
        const qreal fieldWidth = (narrow ? 0.91 : 0.62) * w;
        const qreal fieldHeight = (narrow ? 0.18 : 0.24) * h;
        layout.battlefield = QRectF((w - fieldWidth) / 2, b, fieldWidth, fieldHeight);
        layout.battlefieldNarrow = narrow;
        layout.note = QRectF(0, layout.battlefield.bottom() + 2, w, texts.noteHeight);
        layout.noteNarrow = narrow;
        // The bar normally sits on the bottom edge, but never rises above the note. In an area too
        // low for both, it moves past the edge and the hand's height becomes 0. For a wide 600
        // high area the note ends at 271, the bar starts at 552 and the hand gets 277.
        const qreal utilitiesTop = std::max(layout.note.bottom() + 4, h - texts.utilityHeight);
        layout.utilities = QRectF(0, utilitiesTop, w, texts.utilityHeight);
        const qreal handTop = layout.note.bottom() + 4;
        layout.hand = QRectF(0, handTop, w, std::max(0.0, utilitiesTop - handTop));
        layout.handRatio = narrow ? 0.71 : 0.79;
        layout.handGap = narrow ? 8 : 0.036 * w;
        layout.handPadding = narrow ? 9 : 20;
    } else {
        layout.gameView = QRectF(0, 0, w, h);
        layout.revealCards = QRectF(0, b, w, std::max(0.0, h - b));
    }
}

void shortChoice(DuelLayout &layout, const LayoutTexts &texts)
{
    const qreal w = layout.area.width();
    const qreal h = layout.area.height();
    const qreal a = std::min(0.24 * h, 79.0);
    layout.header = a;

    const qreal figure = 0.16 * w;
    layout.selfFigure = QRectF(0.085 * w, -10, figure, figure);
    layout.opponentFigure = QRectF(0.7 * w, -10, figure, figure);

    // The centred header row: plate, logo, round, clock, plate.
    const qreal rowWidth = 0.55 * w;
    const qreal side = 0.94 * a;
    // The plates share what the logo, round label and clock leave of the row. With w = 800 and h =
    // 400 the row is 440, the clock 74.26 and each plate 94.87; x then walks from 180 to exactly
    // 620.
    const qreal plateWidth = std::max(0.0, (rowWidth - 0.22 * w - side) / 2);
    const qreal plateHeight = std::max(0.0, std::min(a - 6, 60.0));
    const qreal plateTop = (a - plateHeight) / 2;
    qreal x = (w - rowWidth) / 2;
    layout.selfPlate = QRectF(x, plateTop, plateWidth, plateHeight);
    x += plateWidth;
    layout.logo = centredLogo(x + 0.055 * w, (a - 0.86 * a) / 2, 0.86 * a, 0.11 * w);
    x += 0.11 * w;
    const qreal labelHeight = std::min(a, roundHeight(16, false, texts));
    layout.roundLabel = QRectF(x, (a - labelHeight) / 2, 0.11 * w, labelHeight);
    layout.roundText = 16;
    layout.roundParchment = false;
    x += 0.11 * w;
    layout.timer = QRectF(x, (a - side) / 2, side, side);
    x += side;
    layout.opponentPlate = QRectF(x, plateTop, plateWidth, plateHeight);
    layout.plateText = 17;

    layout.menuButton = QRectF(4, 2, buttonSide, buttonSide);
    layout.detailsButton = QRectF(w - 4 - buttonSide, 2, buttonSide, buttonSide);
    layout.rulesButton = QRectF(w - 4 - 2 * buttonSide, 2, buttonSide, buttonSide);

    // The body, split 47 to 53.
    const qreal bodyHeight = std::max(0.0, h - a);
    const qreal leftWidth = 0.47 * w;
    // Leaves 12 on the left, 6 before the hand's half, and 8 above and below.
    const QRectF left(12, a + 8, std::max(0.0, leftWidth - 18), std::max(0.0, bodyHeight - 16));
    layout.note = QRectF(left.left(), left.top(), left.width(), texts.noteHeight);
    layout.noteNarrow = true;
    layout.noteItalic = true;
    constexpr qreal deckRow = 24;
    // The deck row keeps to the column's bottom unless the note reaches further down. The
    // battlefield then takes the space between the two, which shrinks to nothing before they
    // overlap.
    layout.deckRemaining =
        QRectF(left.left(), std::max(layout.note.bottom(), left.bottom() - deckRow), left.width(),
               deckRow);
    const qreal fieldTop = layout.note.bottom() + 6;
    layout.battlefield = QRectF(left.left(), fieldTop, left.width(),
                                std::max(0.0, layout.deckRemaining.top() - fieldTop));
    layout.battlefieldNarrow = true;
    layout.hand = QRectF(leftWidth, a, w - leftWidth, bodyHeight);
    layout.handRatio = 0.83;
    layout.handGap = 8;
    layout.handPadding = 10;
}

void shortLandscape(DuelLayout &layout, const LayoutTexts &texts)
{
    const qreal w = layout.area.width();
    const qreal h = layout.area.height();
    layout.gameView = QRectF(0, 0, w, h);
    const qreal railWidth = std::min(0.28 * w, 228.0);
    layout.rail = QRectF(0, 0, railWidth, h);
    const qreal inner = std::max(0.0, railWidth - 16);
    layout.logo = QRectF(8, 4, std::max(0.0, inner - buttonSide), 43);
    layout.menuButton = QRectF(8 + inner - buttonSide, 4, buttonSide, buttonSide);
    layout.roundLabel = QRectF(8, 52, inner, roundHeight(19, true, texts));
    layout.roundText = 19;
    layout.roundParchment = true;
    const qreal stacks = layout.roundLabel.bottom() + 4;
    constexpr qreal stack = 63;
    // The figure reaches 14 past the rail's left edge, and the plate starts 68 into the rail's
    // inner width, over the figure's right part.
    layout.selfFigure = QRectF(8 - 22, stacks - 14, 108, 108);
    layout.selfPlate = QRectF(8 + 68, stacks + 7, std::max(0.0, inner - 68), 48);
    layout.opponentFigure = QRectF(8 - 22, stacks + stack - 14, 108, 108);
    layout.opponentPlate = QRectF(8 + 68, stacks + stack + 7, std::max(0.0, inner - 68), 48);
    layout.plateText = 18;
    layout.revealSummary = QRectF(8, h - 4 - 0.3 * h, inner, 0.3 * h);
    // The stacks fill what the summary leaves; on a low area they scroll rather than run under it.
    layout.railStacks =
        QRectF(0, layout.roundLabel.bottom(), railWidth,
               std::max(0.0, layout.revealSummary.top() - layout.roundLabel.bottom()));
    // Measured from the round label's bottom, like the box, so the two heights compare directly.
    // At text scale 1 this is 4 + 2 * 63 = 130; with h = 400 the box is 197 high and nothing needs
    // to scroll.
    layout.railStacksHeight = stacks + 2 * stack - layout.roundLabel.bottom();
    const qreal rest = std::max(0.0, w - railWidth);
    // Capped at the area's height so the pair above it cannot get a negative height.
    const qreal resolving = std::min(h, texts.resolvingHeight);
    layout.revealPair = QRectF(railWidth, 0, rest, h - resolving);
    layout.resolving = QRectF(railWidth, h - resolving, rest, resolving);
}

} // namespace

LayoutChoice chooseLayout(qreal width, qreal height, Phase phase)
{
    // The width limit depends on the phase, but narrow below is always judged at 650. A 620 by 500
    // area is therefore short in the reveal, yet tall and narrow in the choice phase; 620 by 700
    // in the reveal is also tall and narrow.
    const bool wide = width >= (phase == Phase::Choice ? 650 : 600);
    if (wide && height < 540) {
        return {phase == Phase::Choice ? LayoutKind::ShortChoice : LayoutKind::ShortLandscape,
                false};
    }
    return {LayoutKind::Tall, width < 650};
}

DuelLayout duelLayout(const QSizeF &area, Phase phase, const LayoutTexts &texts)
{
    DuelLayout layout;
    // The helpers read area, phase and choice from the result itself, so these must be set before
    // the switch.
    layout.area = area;
    layout.phase = phase;
    layout.choice = chooseLayout(area.width(), area.height(), phase);
    switch (layout.choice.kind) {
    case LayoutKind::Tall:
        tall(layout, texts);
        break;
    case LayoutKind::ShortChoice:
        shortChoice(layout, texts);
        break;
    case LayoutKind::ShortLandscape:
        shortLandscape(layout, texts);
        break;
    }
    return layout;
}

qreal healthFraction(int hp, int otherHp)
{
    // The floor of 10 rules out division by zero and keeps low healths looking low: 3 against 5
    // gives 0.3, while 15 against 20 gives 0.75.
    const int scale = std::max({hp, otherHp, 10});
    return std::clamp(double(std::max(hp, 0)) / double(scale), 0.0, 1.0);
}

} // namespace duel
