#pragma once

#include "app/duel/painted_layer.h"
#include "app/kit/cards.h"
#include "app/kit/paint.h"
#include "service-client/json.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

// The round's explanation and the signed health change, as the reveal shows them.
namespace battle {

using Json = keld_client::Json;

// One sentence on how the pair of the pending reveal ended: cancels, equal or unequal creatures,
// a creature against a spell, anything else. Missing powers count as 0.
QString explain(const ui::TextLookup &lookup, const Json &pending);
// "+n" for n of 1 or more; otherwise n as it is ("0", "-2").
QString signedNumber(qint64 n);
// The signed text of a reveal's integer field; missing or not an integer reads as 0.
QString signedField(const Json &pending, const char *field);

} // namespace battle

namespace duel {

using Json = keld_client::Json;

// How the revealed pair fits a box of width x height.
struct PairSizing
{
    qreal labelSize = 22;   // owner label size before the text scale
    qreal plateHeight = 33; // owner plate
    qreal gap = 26;         // between the two columns
    qreal ratio = 0.81;     // card width over height
    qreal cardWidth = 0;
    qreal cardHeight = 0;
    qreal slotWidth = 0;  // each column's box
    qreal plateWidth = 0; // share of the slot
    bool shortLabels = false;
};
// labelWidth measures a label at the scaled size on one line (the longer of the two).
PairSizing pairSizing(QSizeF box, bool narrow, bool rail, double textScale,
                      const std::function<qreal(bool shortLabels, qreal scaledSize)> &labelWidth);
// The owner labels are short (t("you"), t("opponent")) with the rail, when narrow, or with a
// text scale above 1.2.
bool shortOwnerLabels(bool narrow, bool rail, double textScale);

// A card's entering slide at value v (0..1 over 450 ms): drawn at opacity v, shifted across by
// (1 - v) x 140, ours from the left and the opponent's from the right.
struct Entering
{
    qreal opacity = 1;
    qreal dx = 0;
};
Entering entering(qreal v, bool isSelf);
inline constexpr int enteringMs = 450;

// The two played cards side by side with their owner plates, each sliding in from its own side.
// A reveal without a card map leaves that slot empty. The columns are painted here (opacity and
// shift are a paint transform); named children "reveal-owner-self"/"-opponent" and
// "reveal-card-self"/"-opponent" stand where the plates and cards are, for tests and assistive
// technology.
class RevealPair final : public QWidget
{
    Q_OBJECT

public:
    explicit RevealPair(ui::CardContext context, QWidget *parent = nullptr);

    // Places the pair in box (parent coordinates). The widget itself reaches past the box by the
    // slide's distance and the aura's spread, so neither is clipped; it ignores the pointer.
    // Plain setGeometry() also works, with the slide clipped at the widget's edges.
    void setPairGeometry(const QRect &box);
    // The box the pair is laid out in, in the widget's coordinates.
    QRectF pairBox() const;
    // A new reveal (match, epoch and round of the state) or side starts that side's slide over;
    // reduced motion shows the cards at once. Returns whether anything shown changed. Without a
    // state the reveal is known by its round alone (still frames).
    bool setReveal(const Json &state, const Json &pending, bool narrow, bool rail,
                   bool reducedMotion);
    bool setReveal(const Json &pending, bool narrow, bool rail, bool reducedMotion);
    // Stops the slides at a time (ms since their start), for still frames and tests.
    void freezeAt(int ms);
    const PairSizing &sizing() const { return m_sizing; }
    qreal enteringValue(bool isSelf) const;
    bool hasCard(bool isSelf) const;
    // The slide's key: "<match id>-<epoch>-<round>:true" for our card, ":false" for the
    // opponent's.
    QString slideKey(bool isSelf) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Side
    {
        std::optional<Json> card;
        std::optional<int> power;
        ui::CardFace face;
        QString label;
        QString key;
        QVariantAnimation slide;
        QWidget *plateMarker = nullptr;
        QWidget *cardMarker = nullptr;
        // The whole column (plate, label, aura and card) painted once, then copied each frame of
        // the slide at its opacity and offset.
        QPixmap sprite;
        bool spriteValid = false;
        QString spriteSignature; // what the sprite shows, so a tick with nothing new keeps it
    };
    void layoutSides();
    QRectF columnRect(bool isSelf) const;
    QRectF plateRect(bool isSelf) const;
    QRectF cardRect(bool isSelf) const;
    void paintSide(QPainter &painter, bool isSelf);
    void paintColumn(QPainter &painter, bool isSelf) const;
    QRect spriteRect(bool isSelf) const;
    void slideStep(bool isSelf, const QVariant &value);
    Side &side(bool isSelf) { return isSelf ? m_self : m_opponent; }
    const Side &side(bool isSelf) const { return isSelf ? m_self : m_opponent; }

    ui::CardContext m_context;
    bool m_narrow = false;
    bool m_rail = false;
    bool m_reduced = false;
    bool m_set = false; // a reveal was set
    QMargins m_bleed;
    PairSizing m_sizing;
    Side m_self;
    Side m_opponent;
};

// The explanation and the health line under the pair, each on a recap plate. "Tight" (one
// scrolling column) with any text scale above 1, or with the rail when the screen is narrower
// than 760 or lower than 360.
class RevealSummary final : public QWidget
{
    Q_OBJECT

public:
    explicit RevealSummary(ui::TextLookup lookup, QWidget *parent = nullptr);

    // Returns whether the texts or the form changed.
    bool setReveal(const Json &pending, bool narrow, bool rail);
    // The screen's size, for the rail's tight rule.
    void setScreenSize(QSize size);
    static bool tight(double textScale, bool rail, QSize screen);
    bool isTight() const;
    QString explanation() const { return m_explanation; }
    QString healthLine() const { return m_health; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    ui::TextStyle explanationStyle() const;
    ui::TextStyle healthStyle() const;
    qreal contentHeight(qreal width) const;

    ui::TextLookup m_lookup;
    QString m_explanation;
    QString m_health;
    bool m_narrow = false;
    bool m_rail = false;
    QSize m_screen;
    qreal m_scroll = 0;
    PaintedLayer m_layer;
};

// The row under the reveal: the menu button (or an empty box 44 wide), t("resolving") filling the
// rest, and the deck-details button. The buttons are the duel screen's utility buttons.
class ResolvingRow final : public QWidget
{
    Q_OBJECT

public:
    // menuButton may be null (no menu: an empty box).
    ResolvingRow(ui::TextLookup lookup, QWidget *menuButton, QWidget *deckButton,
                 QWidget *parent = nullptr);
    // Returns whether the text changed.
    bool refreshTexts();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF textBox() const;

    ui::TextLookup m_lookup;
    QPointer<QWidget> m_menu;
    QPointer<QWidget> m_deck;
    QString m_text;
};

// The reveal column of the tall layout: the pair filling the free height, the summary (padding 11
// across and 6 above and below, at most 760 x 146, narrow 520 x 110) and the resolving row.
class RevealColumn final : public QWidget
{
    Q_OBJECT

public:
    RevealColumn(ui::CardContext context, QWidget *menuButton, QWidget *deckButton,
                 QWidget *parent = nullptr);

    void setReveal(const Json &state, const Json &pending, bool narrow, bool reducedMotion);
    void setReveal(const Json &pending, bool narrow, bool reducedMotion);
    RevealPair *pair() const { return m_pair; }
    RevealSummary *summary() const { return m_summary; }
    ResolvingRow *resolving() const { return m_resolving; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    RevealPair *m_pair;
    RevealSummary *m_summary;
    ResolvingRow *m_resolving;
    bool m_narrow = false;
    bool m_laidOut = false;
};

} // namespace duel
