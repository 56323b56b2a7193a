#pragma once

#include <QRectF>
#include <QSizeF>

// The duel area's arrangements as pure functions of its size, the phase and the sizes of the few
// pieces whose height follows their text. All rectangles are in the duel area's coordinates;
// figures may reach past its edges.
namespace duel {

enum class Phase { Choice, Reveal };
enum class LayoutKind { Tall, ShortChoice, ShortLandscape };

struct LayoutChoice
{
    LayoutKind kind = LayoutKind::Tall;
    // Tall layouts only: the area is narrower than 650.
    bool narrow = false;
    bool operator==(const LayoutChoice &) const = default;
};
// Wide is at least 650 in the choice phase and 600 in the reveal phase; a wide area lower than
// 540 takes the short layout of its phase, anything else the tall one.
LayoutChoice chooseLayout(qreal width, qreal height, Phase phase);

// The sizes that follow the text (at the user's text scale).
struct LayoutTexts
{
    qreal textScale = 1;
    qreal noteHeight = 29;      // the notes line under the battlefield
    qreal utilityHeight = 48;   // the utility bar
    qreal resolvingHeight = 48; // the reveal's resolving row
};

// Where every piece of the duel area goes. Pieces a layout does not show are empty rectangles.
struct DuelLayout
{
    LayoutChoice choice;
    Phase phase = Phase::Choice;
    QSizeF area;
    qreal header = 0;

    QRectF selfFigure;
    QRectF opponentFigure;
    QRectF selfPlate;
    QRectF opponentPlate;
    qreal plateText = 30; // the health plates' text size

    QRectF logo;
    QRectF roundLabel;
    qreal roundText = 29;
    bool roundParchment = false;
    QRectF timer;

    QRectF menuButton;  // on its own (narrow choice header, short layouts, rail)
    QRectF rulesButton; // on its own (short choice header)
    QRectF detailsButton;

    // Choice phase.
    QRectF battlefield;
    bool battlefieldNarrow = false;
    QRectF note;
    bool noteNarrow = false;
    bool noteItalic = false;
    QRectF hand;
    qreal handRatio = 0.79;
    qreal handGap = 0;
    qreal handPadding = 20;
    QRectF utilities;     // the utility bar (tall layout)
    QRectF deckRemaining; // deck count and discard row (short choice)

    // Reveal phase.
    QRectF revealCards;   // the tall layout's reveal column
    QRectF revealPair;    // the rail layout's pair
    QRectF revealSummary; // the rail layout's summary box
    QRectF resolving;     // the rail layout's resolving row
    QRectF gameView;      // the impact flash's view
    QRectF rail;
    // The rail's box of the two seats' stacks (figure and plate each), between the round label
    // and the summary, and the stacks' height. Their rectangles above are where they stand
    // unscrolled; when they are taller than the box, the box scrolls them.
    QRectF railStacks;
    qreal railStacksHeight = 0;
};

DuelLayout duelLayout(const QSizeF &area, Phase phase, const LayoutTexts &texts = {});

// The health bar's share: the seat's health (0 below zero) over the greater of both healths and
// 10, clamped to 0..1. Both bars share that scale.
qreal healthFraction(int hp, int otherHp);

} // namespace duel
