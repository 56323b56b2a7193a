/*
 * Shows a revealed round: two labelled cards that slide in, a recap of the outcome and health
 * changes, and a row with the resolving text between two buttons. RevealColumn hands the reveal's
 * JSON to its three parts and lays them out again when one of them reports a change or its own
 * size changes. In RevealPair, pairSizing settles the measures, layoutSides places the columns and
 * marks stale sprites, and painting copies a sprite per side at the offset of its slide.
 * RevealSummary derives its texts from the same JSON through battle::explain, and its painting and
 * wheel handling must agree on the plates' sizes.
 */
#include "app/duel/reveal.h"

#include "app/core/json_fields.h"
#include "app/duel/arena.h"
#include "app/duel/battle_screen_text.h"
#include "app/kit/display.h"
#include "app/kit/images.h"
#include "app/kit/pictures.h"
#include "app/kit/theme.h"
#include "app/kit/widgets.h"

#include <QAccessible>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>

namespace battle {

namespace {

// The type of the reveal's card under field ("self_card"); empty when it has none.
QString typeOf(const Json &pending, const char *field)
{
    return fields::text(fields::value(pending, field), "type").value_or(QString());
}

} // namespace

// The order of the tests matters: cancel is settled before powers are looked at, so a cancelled
// creature never counts as a survivor. Powers that are missing count as 0. Two creatures at 3 and
// 5 give a survivor of 5, and at 4 and 4 the equal text. Pairs that match no test, such as two
// spells or a missing card, end at the last text.
QString explain(const ui::TextLookup &lookup, const Json &pending)
{
    const QString p = typeOf(pending, "self_card");
    const QString q = typeOf(pending, "opponent_card");
    const qint64 a = fields::integer(pending, "self_power").value_or(0);
    const qint64 b = fields::integer(pending, "opponent_power").value_or(0);
    const QString cancel = QStringLiteral("cancel");
    const QString creature = QStringLiteral("creature");
    const QString spell = QStringLiteral("spell");
    auto t = [&](const char *key, const i18n::Params &params = {}) {
        return ui::textOf(lookup, QString::fromLatin1(key), params);
    };
    auto survivor = [&](qint64 n) { return t("survivor", {{QStringLiteral("n"), n}}); };
    if (p == cancel && q == cancel)
        return t("double_cancel");
    if (p == cancel || q == cancel)
        return t("cancelled");
    if (p == creature && q == creature)
        return a == b ? t("creatures_equal") : survivor(std::max(a, b));
    // A creature has to beat the spell outright: 5 against 4 survives with 5, while 4 against 4
    // gives the stopped text. The next test mirrors this for the other side.
    if (p == creature && q == spell)
        return a > b ? survivor(a) : t("spell_stopped");
    if (p == spell && q == creature)
        return b > a ? survivor(b) : t("spell_stopped");
    return t("tutorial_death");
}

QString signedNumber(qint64 n)
{
    // Zero stays a plain 0, and a negative number brings its own minus, so just the values from 1
    // up need a sign added.
    return n >= 1 ? QStringLiteral("+") + QString::number(n) : QString::number(n);
}

QString signedField(const Json &pending, const char *field)
{
    return signedNumber(fields::integer(pending, field).value_or(0));
}

} // namespace battle

namespace duel {

namespace {

const QString parchmentPicture = ui::pictures::inAssets(ui::pictures::parchment);
const QColor shadowColour = Qt::black;
constexpr qreal shadowBlur = 5;

// A card that is absent, null or not an object gives no value, which later hides its marker and
// leaves its place empty under the owner's plate.
std::optional<Json> cardOf(const Json &pending, const char *field)
{
    if (!pending.is_object())
        return std::nullopt;
    const auto card = pending.find(field);
    if (card == pending.end() || !card->is_object())
        return std::nullopt;
    return *card;
}

std::optional<int> powerOf(const Json &pending, const char *field)
{
    if (!pending.is_object())
        return std::nullopt;
    const auto value = pending.find(field);
    // Just a JSON integer counts. A missing power stays apart from a power of 0 here, whereas
    // explain reads both as 0.
    if (value == pending.end() || !value->is_number_integer())
        return std::nullopt;
    return value->get<int>();
}

QString roundText(const Json &pending)
{
    if (!pending.is_object())
        return {};
    const auto round = pending.find("round");
    if (round == pending.end() || round->is_null())
        return {};
    // A string is taken as it is because dump() would put quotes around it; the number 3 dumps to
    // plain 3, so both forms give the same text.
    return round->is_string() ? QString::fromStdString(round->get<std::string>())
                              : QString::fromStdString(round->dump());
}

ui::TextStyle ownerStyle(qreal size)
{
    ui::TextStyle style = duelText(size);
    style.colour = ui::palette::darkInk;
    style.lineHeight = 1.24;
    return style;
}

// The parchment stretched to a plate, kept per size.
void paintParchment(QPainter &painter, const QRectF &box)
{
    // An empty box or a picture that is not there paints nothing, and the label is then drawn
    // without its parchment.
    const QPixmap picture = ui::images().pixmap(parchmentPicture);
    if (box.isEmpty() || picture.isNull())
        return;
    paintCachedPlate(painter, box, QStringLiteral("duel-parchment"),
                     [&](QPainter &plate, const QRectF &whole) {
                         plate.drawPixmap(whole, picture, QRectF(picture.rect()));
                     });
}

// A transparent stand-in where a painted piece is: named for tests, labelled for assistive
// technology.
QWidget *marker(const QString &name, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(name);
    // The marker lies over the painted piece, so it has to let the mouse through and take no
    // focus.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setAttribute(Qt::WA_NoSystemBackground);
    widget->setFocusPolicy(Qt::NoFocus);
    return widget;
}

} // namespace

// The base size stands on both sides of the comparison, so text counts as large when the scale is
// above 1.2, whatever the form. pairSizing applies the same rule by itself, and the two must be
// changed together.
bool shortOwnerLabels(bool narrow, bool rail, double textScale)
{
    const qreal a = narrow ? 15 : 22;
    return rail || narrow || a * textScale > 1.2 * a;
}

// Works from the height first, then checks the width. A wide box of 800 by 400 at scale 1 gives a
// plate 33 high, and (400 - 33 - 8) * 0.81 allows a card 290.79 wide, within the half of 378. The
// card is then 359 high. A box too small for a plate gives a card of width 0 instead of a negative
// one.
PairSizing pairSizing(QSizeF box, bool narrow, bool rail, double textScale,
                      const std::function<qreal(bool, qreal)> &labelWidth)
{
    PairSizing sizing;
    const qreal a = narrow ? 15 : 22;
    const qreal s = a * textScale;
    sizing.labelSize = a;
    sizing.plateHeight = std::max(narrow ? 25.0 : 33.0, 1.45 * s);
    sizing.gap = narrow ? 7 : 26;
    sizing.ratio = rail ? 0.84 : (narrow ? 0.69 : 0.81);
    const qreal half = std::max(0.0, (box.width() - sizing.gap - 18) / 2);
    sizing.cardWidth = std::max(
        0.0, std::min(half, std::max(0.0, box.height() - sizing.plateHeight - 8) * sizing.ratio));
    sizing.cardHeight = sizing.cardWidth / sizing.ratio;
    const bool large = s > 1.2 * a;
    sizing.shortLabels = rail || narrow || large;
    const qreal m = labelWidth ? labelWidth(sizing.shortLabels, s) : 0;
    const qreal share = rail && !large ? 0.65 : 0.88;
    // The slot widens beyond the card when the label needs it, but stays within its half. With a
    // share of 0.88, a label of 300 needs (300 + 10) / 0.88, about 352, which makes the plate 310
    // wide. Without a labelWidth function the card alone decides.
    sizing.slotWidth = std::min(half, std::max(sizing.cardWidth, (m + 10) / share));
    sizing.plateWidth = share * sizing.slotWidth;
    return sizing;
}

// The value serves as the opacity and also sets the distance left to go. At 0.25 the player's own
// side is a quarter opaque and 105 to the left; the opponent's is 105 to the right. The travel of
// 140 is repeated in setPairGeometry and slideStep, which make room for it.
Entering entering(qreal v, bool isSelf)
{
    v = std::clamp(v, 0.0, 1.0);
    return {v, (isSelf ? -1 : 1) * (1 - v) * 140};
}

// ---------------------------------------------------------------------------------------------
// RevealPair

RevealPair::RevealPair(ui::CardContext context, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("reveal-pair"));
    setAttribute(Qt::WA_NoSystemBackground);
    for (const bool isSelf : {true, false}) {
        Side &s = side(isSelf);
        const QString who = isSelf ? QStringLiteral("self") : QStringLiteral("opponent");
        s.plateMarker = marker(QStringLiteral("reveal-owner-") + who, this);
        s.cardMarker = marker(QStringLiteral("reveal-card-") + who, this);
        s.slide.setStartValue(0.0);
        s.slide.setEndValue(1.0);
        s.slide.setDuration(enteringMs);
        // isSelf is captured by value because the loop variable is gone when the animation later
        // calls back.
        connect(&s.slide, &QVariantAnimation::valueChanged, this,
                [this, isSelf](const QVariant &value) { slideStep(isSelf, value); });
    }
}

bool RevealPair::setReveal(const Json &pending, bool narrow, bool rail, bool reducedMotion)
{
    // Without a state the match and epoch parts of the slide key are empty, so the round alone
    // tells one reveal from the next.
    return setReveal(Json::object(), pending, narrow, rail, reducedMotion);
}

bool RevealPair::setReveal(const Json &state, const Json &pending, bool narrow, bool rail,
                           bool reducedMotion)
{
    // The screen sets the reveal again on each of its refreshes: the sides are laid out and
    // painted again only when a face (its card, power, language or champions), the round or the
    // form changed.
    bool changed = !m_set || narrow != m_narrow || rail != m_rail || reducedMotion != m_reduced;
    m_set = true;
    m_narrow = narrow;
    m_rail = rail;
    m_reduced = reducedMotion;
    // The reveal as the rest of the screen knows it: a rematch or a new epoch can reveal a round
    // number seen just before, and its cards slide in all the same.
    const QString reveal = fields::textOrNumber(state, "match_id").value_or(QString()) + u'-'
                           + fields::textOrNumber(state, "epoch").value_or(QString()) + u'-'
                           + roundText(pending);
    for (const bool isSelf : {true, false}) {
        Side &s = side(isSelf);
        std::optional<Json> card = cardOf(pending, isSelf ? "self_card" : "opponent_card");
        const std::optional<int> power = powerOf(pending, isSelf ? "self_power" : "opponent_power");
        ui::CardFace face;
        if (card) {
            ui::CardOptions options;
            options.power = power;
            face = ui::cardFace(m_context, *card, options);
        }
        // The face is compared besides the card and power, as the same JSON can give another face
        // when the context behind it changes.
        if (card != s.card || power != s.power || !(face == s.face)) {
            changed = true;
            s.card = std::move(card);
            s.power = power;
            s.face = std::move(face);
        }
        // For match m1, epoch 2 and round 3 the keys are m1-2-3:true and m1-2-3:false. A card or
        // power that changes under the same key is painted in place without sliding again.
        const QString key = reveal + (isSelf ? QStringLiteral(":true") : QStringLiteral(":false"));
        if (key != s.key) {
            // A new round or side slides in again; under reduced motion it is in place at once.
            changed = true;
            s.key = key;
            s.slide.stop();
            if (reducedMotion) {
                s.slide.setCurrentTime(enteringMs);
            } else {
                s.slide.setCurrentTime(0);
                s.slide.start();
            }
        }
        s.cardMarker->setVisible(s.card.has_value());
        // A side without a card has the default face here, so the name of the card shown before
        // does not linger on its marker.
        s.cardMarker->setAccessibleName(s.face.accessibleName);
    }
    if (changed) {
        // The layout comes before the repaint because it refreshes the labels and decides which
        // sprites are stale.
        layoutSides();
        update();
    }
    return changed;
}

// Holds both sides at one moment of the slide. A running slide is paused first, or it would move
// on from the time set here. Under reduced motion the sides stay at their end whatever ms says,
// and values outside 0 to enteringMs are clamped.
void RevealPair::freezeAt(int ms)
{
    for (const bool isSelf : {true, false}) {
        Side &s = side(isSelf);
        if (s.slide.state() == QAbstractAnimation::Running)
            s.slide.pause();
        s.slide.setCurrentTime(m_reduced ? enteringMs : std::clamp(ms, 0, enteringMs));
    }
    update();
}

// box is where the pair belongs; the widget itself is larger by the slide's travel and the aura's
// margin, so a card on its way in is not cut off at the edge. It thus covers its neighbours, which
// is why it lets the mouse through. The bleed is stored before the geometry because a resize lays
// the sides out from it.
void RevealPair::setPairGeometry(const QRect &box)
{
    const int spread = aura::margin() + 2;
    m_bleed = QMargins(140 + spread, spread, 140 + spread, spread);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(box.marginsAdded(m_bleed));
    // Laid out now: a hidden widget gets its resize event only when shown.
    layoutSides();
}

QRectF RevealPair::pairBox() const
{
    return QRectF(rect().marginsRemoved(m_bleed));
}

qreal RevealPair::enteringValue(bool isSelf) const
{
    const Side &s = side(isSelf);
    // No key means no reveal has been set yet, so the side counts as being in place.
    if (s.key.isEmpty())
        return 1;
    return std::clamp(qreal(s.slide.currentTime()) / enteringMs, 0.0, 1.0);
}

bool RevealPair::hasCard(bool isSelf) const
{
    return side(isSelf).card.has_value();
}

QString RevealPair::slideKey(bool isSelf) const
{
    return side(isSelf).key;
}

// Computes the sizing and refreshes what depends on it. The labels must be set before the
// signatures are built, since a label is part of its side's signature.
void RevealPair::layoutSides()
{
    const double scale = ui::displaySettings().textScale();
    auto lookup = [this](const QString &key) { return ui::textOf(m_context.lookup, key); };
    m_sizing = pairSizing(pairBox().size(), m_narrow, m_rail, scale, [&](bool shortLabels, qreal) {
        const ui::TextStyle style = ownerStyle(m_narrow ? 15 : 22);
        const QStringList keys =
            shortLabels
                ? QStringList{QStringLiteral("you"), QStringLiteral("opponent")}
                : QStringList{QStringLiteral("self_played"), QStringLiteral("opponent_played")};
        // The wider of the two labels decides for both, so the slots are equal and the columns
        // stay symmetric.
        qreal widest = 0;
        for (const QString &key : keys)
            widest = std::max(widest, ui::measureText(style, lookup(key)).width());
        return widest;
    });
    m_self.label =
        lookup(m_sizing.shortLabels ? QStringLiteral("you") : QStringLiteral("self_played"));
    m_opponent.label = lookup(m_sizing.shortLabels ? QStringLiteral("opponent")
                                                   : QStringLiteral("opponent_played"));
    for (const bool isSelf : {true, false}) {
        Side &s = side(isSelf);
        const QRectF column = columnRect(isSelf);
        const QString signature =
            QStringLiteral("%1|%2|%3|%4,%5,%6,%7|%8|%9")
                .arg(s.label, s.card ? QString::fromStdString(s.card->dump()) : QString(),
                     s.power ? QString::number(*s.power) : QString())
                .arg(column.x())
                .arg(column.y())
                .arg(column.width())
                .arg(column.height())
                .arg(scale)
                .arg(ui::images().bundle());
        // A side whose signature is the same keeps its sprite across layouts. Marking it stale is
        // enough here, as paintSide redraws it when next needed; a change of pixel ratio is caught
        // there as well.
        if (signature != s.spriteSignature) {
            s.spriteSignature = signature;
            s.spriteValid = false;
        }
        s.plateMarker->setGeometry(plateRect(isSelf).toRect());
        s.plateMarker->setAccessibleName(s.label);
        s.cardMarker->setGeometry(cardRect(isSelf).toRect());
    }
}

// Centres the two slots and their gap in the pair's box. In the 800 by 400 example, with slots of
// 290.79, the total is 607.58, so the player's column starts 96.21 from the box's left and the
// opponent's 413. The height of 394 leaves 3 above and below.
QRectF RevealPair::columnRect(bool isSelf) const
{
    const PairSizing &z = m_sizing;
    const qreal total = 2 * z.slotWidth + z.gap;
    const QRectF box = pairBox();
    const qreal tall = z.plateHeight + 2 + z.cardHeight;
    const qreal left = box.left() + (box.width() - total) / 2 + (isSelf ? 0 : z.slotWidth + z.gap);
    return {left, box.top() + (box.height() - tall) / 2, z.slotWidth, tall};
}

QRectF RevealPair::plateRect(bool isSelf) const
{
    const QRectF column = columnRect(isSelf);
    return {column.left() + (column.width() - m_sizing.plateWidth) / 2, column.top(),
            m_sizing.plateWidth, m_sizing.plateHeight};
}

// The card starts 2 below the plate, the same 2 that columnRect counts in its height; changing one
// alone would put the column off centre.
QRectF RevealPair::cardRect(bool isSelf) const
{
    const QRectF column = columnRect(isSelf);
    return {column.left() + (column.width() - m_sizing.cardWidth) / 2,
            column.top() + m_sizing.plateHeight + 2, m_sizing.cardWidth, m_sizing.cardHeight};
}

// Rounded outwards to whole pixels, with room for the aura around the card. slideStep must repaint
// at least this much, so its margin is one larger.
QRect RevealPair::spriteRect(bool isSelf) const
{
    const int m = aura::margin() + 1;
    return columnRect(isSelf).toAlignedRect().adjusted(-m, -m, m, m);
}

// Draws a side at its resting place in the widget's coordinates; the slide is added when the
// sprite is copied. The aura goes first so that the card covers its middle.
void RevealPair::paintColumn(QPainter &painter, bool isSelf) const
{
    const Side &s = side(isSelf);
    const QRectF plate = plateRect(isSelf);
    paintParchment(painter, plate);
    ui::drawText(painter, plate, ownerStyle(m_sizing.labelSize), s.label, Qt::AlignCenter,
                 ui::TextFit::SingleLine);
    if (s.card) {
        const QRectF card = cardRect(isSelf);
        aura::paint(painter, card);
        ui::paintPlayingCard(painter, card, s.face);
    }
}

void RevealPair::paintSide(QPainter &painter, bool isSelf)
{
    Side &s = side(isSelf);
    const Entering frame = entering(enteringValue(isSelf), isSelf);
    // A side still fully transparent returns before its sprite is made, so the drawing waits for
    // the first frame that shows something.
    if (frame.opacity <= 0)
        return;
    const QRect place = spriteRect(isSelf);
    const qreal dpr = devicePixelRatioF();
    // The ratio is compared because a window moved to another screen needs a sprite with that
    // screen's pixels.
    if (!s.spriteValid || s.sprite.devicePixelRatio() != dpr) {
        QImage canvas((QSizeF(place.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(dpr);
        // A new QImage has undefined contents, so it has to be cleared before something is drawn
        // over it.
        canvas.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is turned into a pixmap.
            QPainter columnPainter(&canvas);
            columnPainter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                                         | QPainter::TextAntialiasing);
            // Moves the sprite's corner to the image's origin, so paintColumn can go on using
            // widget coordinates.
            columnPainter.translate(-place.topLeft());
            paintColumn(columnPainter, isSelf);
        }
        s.sprite = QPixmap::fromImage(canvas);
        s.spriteValid = true;
    }
    // Whole pixels: a copy at a fractional offset would be filtered on every frame.
    painter.setOpacity(frame.opacity);
    painter.drawPixmap(place.topLeft() + QPoint(qRound(frame.dx), 0), s.sprite);
    // Both sides share one painter, so the opacity is put back for the next one.
    painter.setOpacity(1);
}

// The value passed in is not needed, since painting reads the slide's current time. The span runs
// from the resting column to the start of its travel, 140 to the side it comes from, so the place
// just left is repainted along with the new one.
void RevealPair::slideStep(bool isSelf, const QVariant &)
{
    // The column's place at any value of the slide, with its aura.
    const QRectF column = columnRect(isSelf);
    const int m = aura::margin() + 2;
    const QRect span = column.adjusted(isSelf ? -140 : 0, 0, isSelf ? 0 : 140, 0)
                           .toAlignedRect()
                           .adjusted(-m, -m, m, m);
    update(span);
}

void RevealPair::paintEvent(QPaintEvent *)
{
    // Until a layout gives the slots a width there is nothing to place.
    if (m_sizing.slotWidth <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                           | QPainter::TextAntialiasing);
    paintSide(painter, true);
    paintSide(painter, false);
}

void RevealPair::resizeEvent(QResizeEvent *)
{
    layoutSides();
}

void RevealPair::changeEvent(QEvent *event)
{
    // The labels are looked up and measured in layoutSides, so a new font or language has to go
    // through it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange)
        layoutSides();
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// RevealSummary

RevealSummary::RevealSummary(ui::TextLookup lookup, QWidget *parent)
    : QWidget(parent)
    , m_lookup(std::move(lookup))
{
    setObjectName(QStringLiteral("reveal-summary"));
    setAttribute(Qt::WA_NoSystemBackground);
}

bool RevealSummary::setReveal(const Json &pending, bool narrow, bool rail)
{
    const QString explanation = battle::explain(m_lookup, pending);
    const QString health =
        ui::textOf(m_lookup, QStringLiteral("hp_change"),
                   {{QStringLiteral("self"), battle::signedField(pending, "self_hp_delta")},
                    {QStringLiteral("other"), battle::signedField(pending, "opponent_hp_delta")}});
    if (explanation == m_explanation && health == m_health && narrow == m_narrow && rail == m_rail)
        return false;
    // A new explanation starts at its top. A change of health or form alone keeps the reader's
    // place.
    if (explanation != m_explanation)
        m_scroll = 0;
    m_explanation = explanation;
    m_health = health;
    m_narrow = narrow;
    m_rail = rail;
    setAccessibleName(m_explanation + u' ' + m_health);
    // sizeHint depends on the texts and the form, so the layout has to hear of the change.
    updateGeometry();
    update();
    return true;
}

void RevealSummary::setScreenSize(QSize size)
{
    if (size == m_screen)
        return;
    m_screen = size;
    update();
}

// Text above its normal scale is tight by itself: 1.25 gives 20 against 16. At normal scale just a
// rail on a known small screen is: 740 by 400 is tight because of its width, 800 by 400 is not. A
// screen size not yet set does not count as small.
bool RevealSummary::tight(double textScale, bool rail, QSize screen)
{
    return 16 * textScale > 16
           || (rail && screen.isValid() && (screen.width() < 760 || screen.height() < 360));
}

bool RevealSummary::isTight() const
{
    return tight(ui::displaySettings().textScale(), m_rail, m_screen);
}

ui::TextStyle RevealSummary::explanationStyle() const
{
    return duelText(m_rail ? 16 : (m_narrow ? 21 : 27));
}

ui::TextStyle RevealSummary::healthStyle() const
{
    return duelText(m_rail ? 15 : (m_narrow ? 19 : 23));
}

namespace {

constexpr qreal platePadX = 22;
constexpr qreal platePadY = 8;
constexpr qreal plateGap = 3;

// The size of a text on a recap plate no wider than width.
QSizeF plateSize(const ui::TextStyle &style, const QString &text, qreal width)
{
    // The text is measured twice: unwrapped for the width it would like, then wrapped at the width
    // it gets for its height. At a width of 520 the inner room is 476. A text 200.4 wide gives a
    // plate of 201 + 44 + 2 = 247, while one 600 wide is held to 476 and its plate to 520.
    const qreal inner = std::max(0.0, width - 2 * platePadX);
    const QSizeF natural = ui::measureText(style, text);
    const qreal textWidth = std::min(natural.width(), inner);
    const QSizeF wrapped = ui::measureText(style, text, std::max(1.0, textWidth));
    return {std::min(width, qCeil(textWidth) + 2 * platePadX + 2),
            qCeil(wrapped.height()) + 2 * platePadY};
}

} // namespace

qreal RevealSummary::contentHeight(qreal width) const
{
    return plateSize(explanationStyle(), m_explanation, width).height() + plateGap
           + plateSize(healthStyle(), m_health, width).height();
}

QSize RevealSummary::sizeHint() const
{
    // The width assumed here is the widest RevealColumn::relayout gives the summary, and the two
    // pairs of numbers should stay the same.
    const qreal width = m_narrow ? 520 : 760;
    return QSize(qRound(width), qCeil(contentHeight(width)));
}

void RevealSummary::paintEvent(QPaintEvent *)
{
    // Kept as a picture: the reveal's moving pieces repaint the summary's box on every frame.
    m_layer.paint(
        *this,
        QStringList{m_explanation, m_health, QString::number(int(m_narrow) + 2 * int(m_rail)),
                    QString::number(m_scroll), QString::number(m_screen.width()),
                    QString::number(m_screen.height())}
            .join(QLatin1Char('|')),
        [&](QPainter &painter) {
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            painter.setClipRect(rect());
            const qreal w = width();
            const QSizeF first = plateSize(explanationStyle(), m_explanation, w);
            const QSizeF second = plateSize(healthStyle(), m_health, w);
            auto paintPlate = [&](const QRectF &plate, const ui::TextStyle &style,
                                  const QString &text, qreal scroll) {
                RecapPlate::paint(painter, plate);
                const QRectF inner = plate.adjusted(platePadX, platePadY, -platePadX, -platePadY);
                painter.save();
                // The clip reaches up through the top padding but stops at the foot of the inner
                // box, so scrolled text is cut off before the plate's lower edge. Intersecting
                // keeps it inside the widget's own clip.
                painter.setClipRect(inner.adjusted(-6, -platePadY, 6, 0), Qt::IntersectClip);
                const QSizeF wrapped = ui::measureText(style, text, std::max(1.0, inner.width()));
                const QRectF box(inner.left(), inner.top() - scroll, inner.width(),
                                 std::max(inner.height(), wrapped.height()));
                ui::drawShadowedText(painter, box, style, text, shadowColour, shadowBlur,
                                     Qt::AlignHCenter | Qt::AlignTop);
                painter.restore();
            };
            if (isTight()) {
                // One scrolling column of both plates.
                const qreal top = -m_scroll;
                // Here the scroll moves the plates themselves, so both texts are painted with a
                // scroll of 0; passing it twice would move them at double speed.
                paintPlate(QRectF((w - first.width()) / 2, top, first.width(), first.height()),
                           explanationStyle(), m_explanation, 0);
                paintPlate(QRectF((w - second.width()) / 2, top + first.height() + plateGap,
                                  second.width(), second.height()),
                           healthStyle(), m_health, 0);
                return;
            }
            // The explanation's plate gives way first; its text then scrolls inside it, 3 above its
            // foot.
            const qreal total = first.height() + plateGap + second.height();
            // With a height of 120 and plates of 100 and 40, the total of 143 does not fit. The
            // health plate keeps its 40 and the explanation gets 120 - 3 - 40 = 77, painted 3
            // shorter at 74. It does not shrink below its two paddings.
            const qreal firstHeight =
                total <= height() ? first.height()
                                  : std::max(2 * platePadY, height() - plateGap - second.height());
            const qreal top = total <= height() ? (height() - total) / 2 : 0;
            QRectF firstPlate((w - first.width()) / 2, top, first.width(), firstHeight);
            paintPlate(firstPlate.adjusted(0, 0, 0, firstHeight < first.height() ? -3 : 0),
                       explanationStyle(), m_explanation,
                       firstHeight < first.height() ? m_scroll : 0);
            paintPlate(QRectF((w - second.width()) / 2, top + firstHeight + plateGap,
                              second.width(), second.height()),
                       healthStyle(), m_health, 0);
        });
}

// The overflow has to match what paintEvent shows. In the example of plates 100 and 40 in a height
// of 120 it is 100 - 77 + 3 = 26, exactly what the 74 high plate hides. In the tight form it is
// the part of the whole column below the widget's foot.
void RevealSummary::wheelEvent(QWheelEvent *event)
{
    const qreal w = width();
    const qreal overflow =
        isTight()
            ? contentHeight(w) - height()
            : plateSize(explanationStyle(), m_explanation, w).height()
                  - (height() - plateGap - plateSize(healthStyle(), m_health, w).height()) + 3;
    if (overflow <= 0) {
        // With nothing to scroll the event is left to the parent.
        event->ignore();
        return;
    }
    // A usual wheel notch of 120 moves the text by 30; turning the wheel up gives a positive delta
    // and goes back towards the top. Clamping also pulls in a scroll left over from a smaller
    // size.
    m_scroll = std::clamp(m_scroll - event->angleDelta().y() / 4.0, 0.0, overflow);
    update();
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// ResolvingRow

ResolvingRow::ResolvingRow(ui::TextLookup lookup, QWidget *menuButton, QWidget *deckButton,
                           QWidget *parent)
    : QWidget(parent)
    , m_lookup(std::move(lookup))
    , m_menu(menuButton)
    , m_deck(deckButton)
{
    setObjectName(QStringLiteral("reveal-resolving"));
    setAttribute(Qt::WA_NoSystemBackground);
    // Either button may be null. setParent makes the row their owner and also hides a widget, so
    // each has to be shown again.
    for (QWidget *button : {m_menu.data(), m_deck.data()}) {
        if (button) {
            button->setParent(this);
            button->show();
        }
    }
    refreshTexts();
}

// Returns whether the text changed, which RevealColumn takes as a reason for a new layout. The
// same text returns early, so assistive technology is not told again on each refresh.
bool ResolvingRow::refreshTexts()
{
    const QString text = ui::textOf(m_lookup, QStringLiteral("resolving"));
    if (text == m_text)
        return false;
    m_text = text;
    setAccessibleName(m_text);
    // Announced as it changes (the nearest this toolkit has to a live region).
    QAccessibleEvent announce(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&announce);
    update();
    return true;
}

QSize ResolvingRow::sizeHint() const
{
    const qreal text = ui::lineHeightOf(duelText(18, true));
    int buttons = 44;
    // The row is at least 44 high and grows for a taller button, judged by its hint and its
    // minimum, or for a taller line of text.
    for (QWidget *button : {m_menu.data(), m_deck.data()})
        if (button)
            buttons = std::max({buttons, button->sizeHint().height(), button->minimumHeight()});
    return QSize(300, std::max(buttons, qCeil(text)));
}

QRectF ResolvingRow::textBox() const
{
    // A missing menu button still keeps its 44 free, while a missing deck button leaves just the
    // margin of 5. A row 300 wide with a 44 wide menu button and no deck button thus has 246 for
    // the text, starting at 49.
    const int left = 5 + (m_menu ? m_menu->width() : 44);
    const int right = 5 + (m_deck ? m_deck->width() : 0);
    return QRectF(left, 0, std::max(0, width() - left - right), height());
}

void ResolvingRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    ui::drawShadowedText(painter, textBox(), duelText(18, true), m_text, shadowColour, shadowBlur,
                         Qt::AlignCenter);
}

void ResolvingRow::resizeEvent(QResizeEvent *)
{
    auto place = [this](QWidget *button, bool left) {
        if (!button)
            return;
        // The button's own size (44 square when it has none), within its limits.
        const QSize hint = button->sizeHint().isValid() ? button->sizeHint() : QSize(44, 44);
        const QSize size = hint.expandedTo(button->minimumSize()).boundedTo(button->maximumSize());
        // A third of the row at most for a button, so two of them leave room for the text: in a
        // row 120 wide a 44 wide button shrinks to 40.
        const int w = std::min(size.width(), width() / 3);
        const int h = std::min(size.height(), height());
        button->setGeometry(left ? 5 : width() - 5 - w, (height() - h) / 2, w, h);
    };
    place(m_menu, true);
    place(m_deck, false);
}

// ---------------------------------------------------------------------------------------------
// RevealColumn

RevealColumn::RevealColumn(ui::CardContext context, QWidget *menuButton, QWidget *deckButton,
                           QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reveal-column"));
    setAttribute(Qt::WA_NoSystemBackground);
    // The three parts are children of the column, which deletes them; the two buttons pass on to
    // the resolving row.
    m_pair = new RevealPair(context, this);
    m_summary = new RevealSummary(context.lookup, this);
    m_resolving = new ResolvingRow(context.lookup, menuButton, deckButton, this);
}

void RevealColumn::setReveal(const Json &pending, bool narrow, bool reducedMotion)
{
    setReveal(Json::object(), pending, narrow, reducedMotion);
}

void RevealColumn::setReveal(const Json &state, const Json &pending, bool narrow,
                             bool reducedMotion)
{
    bool changed = !m_laidOut || narrow != m_narrow;
    m_narrow = narrow;
    // The call stands before the || so that it runs even when something has already changed; the
    // other way round, a changed form would skip setting the reveal. The next two lines rely on
    // the same order.
    changed = m_pair->setReveal(state, pending, narrow, false, reducedMotion) || changed;
    changed = m_summary->setReveal(pending, narrow, false) || changed;
    changed = m_resolving->refreshTexts() || changed;
    // The same reveal set again keeps its layout.
    if (changed) {
        m_laidOut = true;
        relayout();
    }
}

void RevealColumn::resizeEvent(QResizeEvent *)
{
    relayout();
}

// Shares the height from the bottom up. In a box of 800 by 600 with a summary 100 high and a row
// of 44, the summary is 760 wide and takes 112 with its spacing, leaving 444 for the pair. The
// summary then starts at 450 and the row at 556. In a box too low for this the pair shrinks to 0
// first.
void RevealColumn::relayout()
{
    const QRect box = rect();
    const int rowHeight = m_resolving->sizeHint().height();
    // The summary takes its content's height within its limits; the pair fills what is left.
    const qreal maxWidth = m_narrow ? 520 : 760;
    const qreal maxHeight = m_narrow ? 110 : 146;
    const qreal summaryWidth = std::min(maxWidth, std::max(0.0, box.width() - 22.0));
    // A tight summary scrolls its content, so it takes the full limit instead of measuring;
    // otherwise the content's height counts up to that limit.
    const qreal summaryHeight = std::min(
        maxHeight, std::ceil(m_summary->isTight() ? maxHeight : m_summary->sizeHint().height()));
    const qreal summaryBlock = summaryHeight + 12;
    const qreal pairHeight = std::max(0.0, box.height() - summaryBlock - rowHeight);
    m_pair->setPairGeometry(QRect(0, 0, box.width(), qFloor(pairHeight)));
    m_summary->setGeometry(
        QRectF((box.width() - summaryWidth) / 2, pairHeight + 6, summaryWidth, summaryHeight)
            .toRect());
    m_resolving->setGeometry(QRect(0, qRound(pairHeight + summaryBlock), box.width(), rowHeight));
}

} // namespace duel
