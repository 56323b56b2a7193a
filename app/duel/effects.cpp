/*
 * Plays two animations when a round is revealed: a flash that a GameView hosts and ticks, and a
 * card flying to the discard pile in a widget with its own clock. Both remember the key of the
 * reveal they show, so handing them the same state again does not restart them. For the flash,
 * reveal() resets the time, update() advances it, and flash() works out the square and opacity
 * that the other methods share. For the flight, setReveal() starts the animation, each tick marks
 * the changed area, and painting draws one prepared picture under that moment's transform.
 */
#include "app/duel/effects.h"

#include "app/core/json_fields.h"
#include "app/kit/blur.h"
#include "app/kit/display.h"
#include "app/kit/images.h"
#include "app/kit/paint.h"
#include "app/kit/theme.h"
#include "app/kit/widgets.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace duel {

RevealKey revealKey(const Json &state, const Json &pending)
{
    // Match and epoch come from the match state, the round from the pending reveal, so both
    // objects must belong to the same update.
    return {fields::textOrNumber(state, "match_id").value_or(QString()),
            fields::textOrNumber(state, "epoch").value_or(QString()),
            fields::integer(pending, "round").value_or(0)};
}

QString revealKeyText(const RevealKey &key)
{
    return key.matchId + u'-' + key.epoch + u'-' + QString::number(key.round);
}

// ---------------------------------------------------------------------------------------------
// DuelGame

DuelGame::DuelGame(GameImageCache &images)
    : m_images(images)
{}

QCoro::Task<> DuelGame::onLoad()
{
    try {
        // A reveal that arrives before the picture waits for it: animating() is false without a
        // picture, so the view's timer stays off and elapsed stays at 0. The view calls wake()
        // once this task ends, and the flash then plays from its start.
        impactImage = co_await m_images.load(impactPath);
    } catch (...) {
        // No picture, no flash; the duel goes on without it.
        impactImage.reset();
    }
}

void DuelGame::update(double dt)
{
    // Time simply runs on past flashSeconds; flash() ends the show by comparing the two. The
    // initial value of 10 is past that limit, which keeps the flash off before a first reveal.
    elapsed += dt;
}

void DuelGame::reveal(qint64 newRound, bool reduced)
{
    // The stored round starts at 0, so round 0 as the very first call counts as already shown.
    // This overload leaves m_key alone.
    if (newRound == round)
        return;
    round = newRound;
    reducedMotion = reduced;
    elapsed = 0;
}

void DuelGame::reveal(const RevealKey &key, bool reduced)
{
    // An empty m_key equals no key, so the first keyed reveal starts the flash even for round 0.
    if (m_key == key)
        return;
    m_key = key;
    // The same round number of another match or epoch is a new reveal too.
    round = key.round;
    reducedMotion = reduced;
    elapsed = 0;
}

std::optional<DuelGame::Flash> DuelGame::flash() const
{
    const QSizeF viewport = viewportSize();
    if (!impactImage || impactImage->isNull() || reducedMotion || elapsed > flashSeconds
        || viewport.width() <= 0)
        return std::nullopt;
    // Halfway, at 1.3 s in a 400 x 800 viewport, t is 0.5: the side is 400 * 0.41 = 164, the
    // centre (200, 368), the square's corner (118, 286) and the opacity 0.375.
    const qreal t = std::clamp(elapsed / flashSeconds, 0.0, 1.0);
    const QPointF centre(viewport.width() / 2, 0.46 * viewport.height());
    const qreal side = std::min(viewport.width(), viewport.height()) * (0.3 + 0.22 * t);
    return Flash{QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), (1 - t) * 0.75};
}

bool DuelGame::animating() const
{
    // Timer, repaint area and drawing all rest on flash(), so they agree on when the flash is
    // over.
    return flash().has_value();
}

QRectF DuelGame::dirtyRect() const
{
    const auto shown = flash();
    // An empty rectangle after the end is enough to erase the flash, because the view unites it
    // with the area it covered last.
    return shown ? shown->square : QRectF();
}

void DuelGame::render(QPainter &painter)
{
    const auto shown = flash();
    if (!shown)
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(shown->opacity);
    // The picture can be dereferenced here since flash() gives a value only when it is loaded and
    // not null.
    painter.drawImage(shown->square, *impactImage);
    painter.restore();
}

// ---------------------------------------------------------------------------------------------
// Discard flight

qreal easeInCubic(qreal x)
{
    // The curve's x and y as polynomials of the Bezier parameter s.
    constexpr qreal x1 = 0.55, y1 = 0.055, x2 = 0.675, y2 = 0.19;
    // One coordinate of a cubic Bezier whose ends are 0 and 1: the first end's term vanishes and
    // the last is s cubed. At s = 0.5 the curve has x of about 0.584 and y of about 0.217.
    auto bezier = [](qreal s, qreal a, qreal b) {
        const qreal r = 1 - s;
        return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
    };
    // The ends are returned exactly, and input outside 0..1 is held to them.
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    // x(s) rises monotonically for these control points: bisection finds s.
    qreal low = 0, high = 1, s = x;
    // Sixty halvings narrow the interval to 2^-60, finer than a double resolves near 1, so no
    // tolerance test is needed.
    for (int i = 0; i < 60; ++i) {
        s = (low + high) / 2;
        if (bezier(s, x1, x2) < x)
            low = s;
        else
            high = s;
    }
    return bezier(s, y1, y2);
}

QTransform FlightFrame::transform() const
{
    // QTransform applies the last call to a point first: the box is scaled about its bottom-right
    // corner, then turned about its unscaled centre, then moved to topLeft. Another order would
    // shift the path. With no turn and scale 0.35, corner (104, 150) stays put relative to topLeft
    // while (0, 0) lands at (67.6, 97.5).
    const QPointF corner(DiscardOverlay::boxSize.width(), DiscardOverlay::boxSize.height());
    const QPointF centre = corner / 2;
    QTransform t;
    t.translate(topLeft.x(), topLeft.y());
    t.translate(centre.x(), centre.y());
    t.rotateRadians(angle);
    t.translate(-centre.x(), -centre.y());
    t.translate(corner.x(), corner.y());
    t.scale(scale, scale);
    t.translate(-corner.x(), -corner.y());
    return t;
}

FlightFrame discardFlightFrame(qreal v, QSizeF area, QMarginsF insets)
{
    FlightFrame frame;
    if (v < 0.48)
        return frame;
    // The movement takes v from 0.48 to 0.90, which is 1248 to 2340 ms. Fading starts at p = 0.72,
    // so at v of about 0.78. From 0.90 on the frame still counts as visible, but its opacity is 0.
    const qreal p = std::clamp((v - 0.48) / 0.42, 0.0, 1.0);
    const qreal e = easeInCubic(p);
    const qreal fade = std::clamp((p - 0.72) / 0.28, 0.0, 1.0);
    const qreal w = area.width(), h = area.height();
    // The 104 x 150 box ends 12 from the right inset and 10 above the bottom one; the limit of 0
    // keeps the end point from going negative in a small area. In 400 x 800 without insets it is
    // (284, 640).
    const qreal endLeft = std::max(0.0, w - insets.right() - 116);
    const qreal endTop = std::max(0.0, h - insets.bottom() - 160);
    frame.visible = true;
    // 52 and 75 are half the box, so the flight starts with the box's centre at 45 % of the width
    // and 58 % of the height.
    frame.topLeft =
        QPointF((0.45 * w - 52) * (1 - e) + endLeft * e, (0.58 * h - 75) * (1 - e) + endTop * e);
    frame.opacity = 1 - fade;
    frame.scale = 1 - 0.65 * e;
    frame.angle = 0.22 * e;
    return frame;
}

DiscardOverlay::DiscardOverlay(ui::CardContext context, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(durationMs);
    // The slot ignores the animated value: frame() reads the animation's current time, so ticks,
    // freezeAt() and painting share one source.
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this] { repaintFlight(); });
}

void DiscardOverlay::setReveal(const Json &state, const Json &pending)
{
    const auto discard =
        pending.is_object() ? pending.find("self_discard") : Json::const_iterator();
    // The type test stands first so that the default iterator from above is never compared or
    // followed.
    if (!pending.is_object() || discard == pending.end() || !discard->is_object()) {
        m_animation.stop();
        // With the key empty, frame() reports a hidden flight, and the same reveal arriving later
        // starts afresh.
        m_key.clear();
        m_card = Json();
        m_box = QPixmap();
        update();
        return;
    }
    const QString key = QStringLiteral("discard-") + revealKeyText(revealKey(state, pending));
    // A repeated update must not restart a running flight. A different card under the same key is
    // not taken over either.
    if (key == m_key)
        return;
    m_key = key;
    m_round = fields::integer(pending, "round").value_or(0);
    m_card = *discard;
    setObjectName(QStringLiteral("discard-flight-%1").arg(m_round));
    const QString label = ui::textOf(m_context.lookup, QStringLiteral("unplayed_discard"));
    setAccessibleName(label + QStringLiteral(": ") + ui::cardName(m_context, m_card));
    QAccessibleEvent announce(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&announce);
    // The box is made when the flight first shows, about half way through: the reveal's first
    // frame, which shows no flight yet, does not wait for it.
    m_box = QPixmap();
    // start() has no effect on a running animation, so the previous flight, running or paused by
    // freezeAt(), is stopped first.
    m_animation.stop();
    m_animation.setCurrentTime(0);
    m_animation.start();
    update();
}

void DiscardOverlay::setInsets(QMarginsF insets)
{
    m_insets = insets;
    update();
}

void DiscardOverlay::freezeAt(int ms)
{
    // Pausing is valid for a running animation only; one that has finished or not started just has
    // its time set.
    if (m_animation.state() == QAbstractAnimation::Running)
        m_animation.pause();
    m_animation.setCurrentTime(std::clamp(ms, 0, durationMs));
    update();
}

qreal DiscardOverlay::value() const
{
    if (m_key.isEmpty())
        return 0;
    return qreal(m_animation.currentTime()) / durationMs;
}

FlightFrame DiscardOverlay::frame() const
{
    if (m_key.isEmpty())
        return {};
    return discardFlightFrame(value(), size(), m_insets);
}

namespace {

// What every flight's box shares: the violet shadow and the empty frame, for one pixel ratio,
// text scale and asset bundle. Made for the first flight and kept for the later ones.
struct FlightBoxParts
{
    qreal ratio = 0;
    double textScale = 0;
    quint64 bundle = 0;
    QImage shadow;
    QImage frame;
};

// One set of parts is kept, matched by ratio, text scale and bundle. The box, margin, sigma and
// options are not compared, so callers must pass the same ones each time. The returned reference
// is to the shared copy, which a later call with another ratio, scale or bundle overwrites.
const FlightBoxParts &flightBoxParts(QSize box, int margin, qreal sigma, qreal ratio,
                                     const ui::FrameOptions &options)
{
    static FlightBoxParts parts;
    const double textScale = ui::displaySettings().textScale();
    const quint64 bundle = ui::images().bundle();
    if (!parts.shadow.isNull() && parts.ratio == ratio && parts.textScale == textScale
        && parts.bundle == bundle) {
        return parts;
    }
    parts.ratio = ratio;
    parts.textScale = textScale;
    parts.bundle = bundle;
    {
        QImage shape((QSizeF(box + QSize(2 * margin, 2 * margin)) * ratio).toSize(),
                     QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(margin, margin, box.width(), box.height()), 14, 14);
        painter.fillPath(rounded, QColor::fromRgba(0x999042FE));
        // The painter has to finish before the blur reads the image. The image is in device
        // pixels, hence sigma is multiplied by the ratio.
        painter.end();
        parts.shadow = ui::softBlur(shape, sigma * ratio);
    }
    parts.shadow.setDevicePixelRatio(ratio);

    auto *content = new QWidget;
    content->setAttribute(Qt::WA_DontShowOnScreen);
    ui::Frame frame(content, options);
    frame.setAttribute(Qt::WA_DontShowOnScreen);
    frame.resize(box);
    parts.frame = QImage(QSize(box) * ratio, QImage::Format_ARGB32_Premultiplied);
    parts.frame.setDevicePixelRatio(ratio);
    parts.frame.fill(Qt::transparent);
    QPainter painter(&parts.frame);
    // Leaving out the window background flag keeps the image transparent where the frame paints
    // nothing.
    frame.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return parts;
}

} // namespace

void DiscardOverlay::renderBox()
{
    // The frame of the kit holding the art and the caption, with the box's violet shadow; made
    // once per flight and then drawn under a transform each frame.
    const QSize box = boxSize.toSize();
    const qreal sigma = ui::sigmaOfRadius(14);
    const int margin = ui::glowMargin(sigma);
    const qreal ratio = devicePixelRatioF();
    ui::FrameOptions options = ui::dialogFrame(true);
    options.tint = ui::palette::dialogTint;
    const FlightBoxParts &parts = flightBoxParts(box, margin, sigma, ratio, options);
    // Painting on this copy, and on the frame's below, detaches it from the shared data, so the
    // cached parts stay unchanged for later flights.
    QImage canvas = parts.shadow;
    {
        QImage framed = parts.frame;
        QPainter painter(&framed);
        // The art covering the free height, a gap of 4 and the caption (two lines at most).
        const QRectF inner =
            QRectF(QPointF(0, 0), QSizeF(box)).marginsRemoved(QMarginsF(ui::frameSpacing(options)));
        ui::TextStyle caption = ui::displayStyle(13, 700, 0, ui::palette::lightText);
        const QString text = ui::textOf(m_context.lookup, QStringLiteral("unplayed_discard"));
        // Two lines at most, never a word broken: the size comes down until the longest word fits.
        qreal widest = 0;
        for (const QString &word : text.split(u' ', Qt::SkipEmptyParts))
            widest = std::max(widest, ui::measureText(caption, word).width());
        // A word 100 wide with 80 of room takes the size from 13 down to 10.4. This must come
        // before the line and text heights are measured, since they decide how much is left for
        // the art.
        if (widest > inner.width() && widest > 0)
            caption.size *= inner.width() / widest;
        const qreal line = ui::lineHeightOf(caption);
        const qreal textHeight =
            std::min(2 * line, ui::measureText(caption, text, inner.width()).height());
        const QRectF art(inner.left(), inner.top(), inner.width(),
                         std::max(0.0, inner.height() - 4 - textHeight));
        // The deck list is optional in the context; without it the art is looked up with an empty
        // list.
        const QPixmap picture = ui::images().pixmap(
            ui::cardArt(m_card, m_context.decks ? m_context.decks() : QList<ui::DeckCharacter>()));
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        if (picture.isNull())
            painter.fillRect(art, ui::palette::placeholder);
        else
            ui::drawCover(painter, art, picture, Qt::AlignCenter);
        ui::drawText(painter, QRectF(inner.left(), art.bottom() + 4, inner.width(), textHeight),
                     caption, text, Qt::AlignCenter, ui::TextFit::ShrinkToFit);
        painter.end();
        QPainter onto(&canvas);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(margin, margin, box.width(), box.height()), 14, 14);
        onto.setRenderHint(QPainter::Antialiasing);
        // The clip has the same rounded shape the shadow was cast from, so the frame's corners do
        // not cover the shadow.
        onto.setClipPath(rounded);
        onto.drawImage(QPointF(margin, margin), framed);
    }
    m_box = QPixmap::fromImage(canvas);
}

void DiscardOverlay::repaintFlight()
{
    // Only the box's last and new places change.
    const FlightFrame now = frame();
    QRect place;
    if (now.visible) {
        const qreal margin = ui::glowMargin(ui::sigmaOfRadius(14));
        // The rectangle includes the shadow margin and is the bounding box of the turned card; two
        // more pixels on each side take in smoothed edges.
        place = now.transform()
                    .mapRect(
                        QRectF(QPointF(-margin, -margin), boxSize + QSizeF(2 * margin, 2 * margin)))
                    .toAlignedRect()
                    .adjusted(-2, -2, 2, 2);
    }
    // Uniting with the last place erases the card where it was. Once hidden, the place is empty,
    // so one final repaint clears it and later ticks ask for nothing.
    const QRect region = place.united(m_lastDrawn);
    m_lastDrawn = place;
    if (!region.isEmpty())
        update(region);
}

void DiscardOverlay::paintEvent(QPaintEvent *)
{
    const FlightFrame now = frame();
    if (!now.visible || now.opacity <= 0)
        return;
    if (m_box.isNull())
        renderBox();
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setOpacity(now.opacity);
    painter.setTransform(now.transform());
    const qreal margin = ui::glowMargin(ui::sigmaOfRadius(14));
    // The transform works in box coordinates, so the picture starts at minus the margin to put the
    // card itself, not its shadow, at (0, 0).
    painter.drawPixmap(QPointF(-margin, -margin), m_box);
}

void DiscardOverlay::resizeEvent(QResizeEvent *)
{
    // The path depends on the widget's size, so the whole area is treated as drawn and gets
    // repainted.
    m_lastDrawn = rect();
    repaintFlight();
}

} // namespace duel
