#pragma once

#include "app/duel/game_view.h"
#include "app/kit/cards.h"
#include "app/kit/pictures.h"
#include "service-client/json.h"

#include <QMarginsF>
#include <QPixmap>
#include <QTransform>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace duel {

using Json = keld_client::Json;

// Which closed round a reveal shows: the match, its epoch and the round. A rematch or a replaced
// room can show a round number again, so the number alone cannot tell reveals apart.
struct RevealKey
{
    QString matchId;
    QString epoch;
    qint64 round = 0;
    friend bool operator==(const RevealKey &, const RevealKey &) = default;
};
// The key of the pending reveal of a match state (missing fields read as empty and 0).
RevealKey revealKey(const Json &state, const Json &pending);
// "<match id>-<epoch>-<round>"
QString revealKeyText(const RevealKey &key);

// The impact flash behind every revealed pair: the kit's picture revealImpact grows from
// 0.3 to 0.52 of the shorter viewport side while fading from 0.75 to nothing over 2.6 s, centred
// at (0.5, 0.46) of the viewport. Nothing is drawn before the first reveal, without the picture,
// for a reveal made under reduced motion, or in a zero-width viewport.
class DuelGame final : public GameObject
{
public:
    static constexpr double flashSeconds = 2.6;
    // The flash picture, under the images folder (the kit's picture list names it).
    static inline const QString &impactPath = ui::pictures::revealImpact;

    explicit DuelGame(GameImageCache &images = gameImages());

    QCoro::Task<> onLoad() override;
    void update(double dt) override;
    void render(QPainter &painter) override;
    bool animating() const override;
    QRectF dirtyRect() const override;

    // Starts the flash for a new round; the same round again changes nothing (the reduced-motion
    // flag is taken only with a new round).
    void reveal(qint64 round, bool reducedMotion);
    // As reveal(round), keyed by the whole reveal: a new match or epoch starts the flash even for
    // a round number seen before.
    void reveal(const RevealKey &key, bool reducedMotion);

    // Where the flash is drawn at the current time, and its opacity; none when nothing is drawn.
    struct Flash
    {
        QRectF square;
        qreal opacity = 0;
    };
    std::optional<Flash> flash() const;

    std::optional<QImage> impactImage;
    double elapsed = 10;
    bool reducedMotion = false;
    qint64 round = 0;

private:
    GameImageCache &m_images;
    std::optional<RevealKey> m_key;
};

// ---------------------------------------------------------------------------------------------
// The unplayed card's flight to the discard pile

// The ease-in-cubic curve: the cubic Bezier from (0, 0) to (1, 1) through (0.55, 0.055) and
// (0.675, 0.19), as y at x.
qreal easeInCubic(qreal x);

// The flight at value v (0..1 over 2600 ms) in an area of size with the safe-area insets.
struct FlightFrame
{
    bool visible = false;
    QPointF topLeft;              // of the unscaled 104 x 150 box
    qreal opacity = 0;            // 1 - fade
    qreal scale = 1;              // about the box's bottom-right corner
    qreal angle = 0;              // radians, about the unscaled box's centre
    QTransform transform() const; // box coordinates (0..104, 0..150) to the area
};
FlightFrame discardFlightFrame(qreal v, QSizeF area, QMarginsF insets = {});

// The card the player did not play, flying from the middle of the arena to the discard pile over
// 2600 ms: hidden for the first 48 %, then moving, shrinking and turning, and fading out at the
// end. Covers the whole arena and ignores the pointer. setReveal() with a new key ("discard-"
// match id, epoch and round) starts it over; a reveal whose "self_discard" is not a map shows
// nothing.
class DiscardOverlay final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int durationMs = 2600;
    static constexpr QSizeF boxSize{104, 150};

    explicit DiscardOverlay(ui::CardContext context, QWidget *parent = nullptr);

    void setReveal(const Json &state, const Json &pending);
    void setInsets(QMarginsF insets);
    // Stops the flight at a time (ms from its start), for still frames and tests.
    void freezeAt(int ms);
    // "discard-<match id>-<epoch>-<round>", empty without a flight.
    QString key() const { return m_key; }
    qreal value() const;
    FlightFrame frame() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void renderBox();
    void repaintFlight();

    ui::CardContext m_context;
    Json m_card;
    QString m_key;
    qint64 m_round = 0;
    QMarginsF m_insets;
    QVariantAnimation m_animation;
    QPixmap m_box; // the card box with its shadow, rendered once per flight when it first shows
    QRect m_lastDrawn;
};

} // namespace duel
