/*
 * Turns card JSON into painted playing cards and shows champion portraits. cardFields reads the
 * JSON, cardFace combines it with the context's texts and decks into ready strings, and
 * paintPlayingCard draws that face through the pixmap cache, then lays the glow and frame over it.
 * PlayingCard keeps such a face and rebuilds it on refresh. Portrait loads a champion's picture,
 * follows the asset bundle and retries a missing picture; ChampionFigure reuses its square
 * painting and fades the edges, caching the result.
 */
#include "app/kit/cards.h"

#include "app/core/json_fields.h"
#include "app/kit/accessible.h"
#include "app/kit/display.h"
#include "app/kit/images.h"
#include "app/kit/slate.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace ui {

namespace {

// A string member's text; empty when it is missing or no string.
QString jsonText(const Json &object, const char *key)
{
    return fields::text(object, key).value_or(QString());
}

const QString creature = QStringLiteral("creature");
const QString spell = QStringLiteral("spell");
const QString heal = QStringLiteral("heal");
const QString cancel = QStringLiteral("cancel");

} // namespace

QList<DeckCharacter> deckCharacters(const Json &catalog)
{
    QList<DeckCharacter> decks;
    if (!catalog.is_object())
        return decks;
    const auto list = catalog.find("deck_characters");
    if (list == catalog.end() || !list->is_array())
        return decks;
    for (const Json &entry : *list) {
        DeckCharacter deck{jsonText(entry, "deck_id"), jsonText(entry, "character_id"),
                           jsonText(entry, "name")};
        // The deck id is what cardChampion matches against, so an entry without one could not be
        // found and is dropped.
        if (!deck.deckId.isEmpty())
            decks.append(deck);
    }
    return decks;
}

CardFields cardFields(const Json &card)
{
    CardFields fields;
    fields.id = jsonText(card, "id");
    fields.type = jsonText(card, "type");
    fields.effect = jsonText(card, "effect");
    if (!card.is_object())
        return fields;
    if (const auto schools = card.find("schools"); schools != card.end() && schools->is_array()) {
        for (const Json &school : *schools) {
            if (school.is_string())
                fields.schools.append(QString::fromStdString(school.get<std::string>()));
        }
    }
    if (const auto power = card.find("power"); power != card.end() && power->is_number_integer()) {
        // A power beyond int is not a card the game can show; it reads as the nearest int.
        const auto value = power->is_number_unsigned() ? std::int64_t(std::min<std::uint64_t>(
                               power->get<std::uint64_t>(), std::numeric_limits<int>::max()))
                                                       : power->get<std::int64_t>();
        // An unsigned value was already cut to the int maximum above, because one beyond the
        // signed 64-bit range would turn negative in the cast and land at the minimum here. So
        // 5000000000 reads as 2147483647. A power written as 3.0 is no integer to the JSON library
        // and does not get this far.
        fields.power = int(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max()));
        fields.hasIntegerPower = true;
    }
    return fields;
}

QString championArt(const QString &characterId, ChampionPose pose)
{
    if (!isSafeName(characterId))
        return {};
    return pictures::inAssets(pose == ChampionPose::Defeated
                                  ? pictures::defeatedPortrait(characterId)
                                  : pictures::championPortrait(characterId));
}

// Only a creature of exactly two schools can be a champion. The schools are joined in the card's
// own order, so "fire", "water" finds the deck "fire-water" but not "water-fire"; the first deck
// with the id wins.
std::optional<DeckCharacter> cardChampion(const Json &card, const QList<DeckCharacter> &decks)
{
    const CardFields fields = cardFields(card);
    if (fields.type != creature || fields.schools.size() != 2)
        return std::nullopt;
    const QString deckId = fields.schools.join(QLatin1Char('-'));
    for (const DeckCharacter &deck : decks) {
        if (deck.deckId == deckId)
            return deck;
    }
    return std::nullopt;
}

// In a pair, mind decides the art wherever it stands; otherwise the first school does. A card
// without schools gives an empty string, since value(0) does not fail on an empty list.
QString artSchool(const Json &card)
{
    const CardFields fields = cardFields(card);
    if (fields.schools.size() == 2 && fields.schools.contains(QStringLiteral("mind")))
        return QStringLiteral("mind");
    return fields.schools.value(0);
}

QString cardArt(const Json &card, const QList<DeckCharacter> &decks)
{
    if (const auto champion = cardChampion(card, decks))
        return championArt(champion->characterId);
    const CardFields fields = cardFields(card);
    const QString school = artSchool(card);
    if (!isSafeName(school))
        return {};
    const int p = fields.power;
    // The picture number when no branch below sets another, as for a fire spell of any power.
    // Worked cases: a fire creature takes 3 at power 3 and 5 at power 4; an earth creature takes 5
    // at power 2 and 3 at power 3; a water spell takes 4 at power 3 and 5 at power 4; an air spell
    // takes 5 at power 2 and 4 at power 3.
    int index = 4;
    if (fields.type == heal) {
        index = 1;
    } else if (fields.type == cancel) {
        index = 2;
    } else if (fields.type == creature) {
        if (school == QLatin1String("fire") || school == QLatin1String("mind"))
            index = p < 4 ? 3 : 5;
        else if (school == QLatin1String("earth") || school == QLatin1String("light")
                 || school == QLatin1String("dark"))
            index = p < 3 ? 5 : 3;
        else
            index = 3;
    } else if (school == QLatin1String("water")) {
        index = p < 4 ? 4 : 5;
    } else if (school == QLatin1String("air")) {
        index = p < 3 ? 5 : 4;
    }
    return pictures::inAssets(pictures::cardArt(school, index));
}

// Two schools alone make the key, as in "pair.fire-water"; type and power play no part. With one
// school, a power above 3 adds ".strong" for creatures and for water or air spells: a water spell
// of power 4 gives "water.spell.strong", a fire spell of power 4 just "fire.spell".
QString cardNameKey(const Json &card)
{
    const CardFields fields = cardFields(card);
    if (fields.schools.size() >= 2)
        return QStringLiteral("pair.") + fields.schools[0] + QLatin1Char('-') + fields.schools[1];
    const QString school = fields.schools.value(0);
    const bool waterOrAir = school == QLatin1String("water") || school == QLatin1String("air");
    const bool strong =
        fields.power > 3 && (fields.type == creature || (fields.type == spell && waterOrAir));
    return school + QLatin1Char('.') + fields.type
           + (strong ? QStringLiteral(".strong") : QString());
}

DeckSource fixedDecks(QList<DeckCharacter> decks)
{
    return [decks = std::move(decks)] { return decks; };
}

namespace {

QList<DeckCharacter> decksOf(const CardContext &context)
{
    return context.decks ? context.decks() : QList<DeckCharacter>{};
}

} // namespace

QString cardName(const CardContext &context, const Json &card)
{
    if (const auto champion = cardChampion(card, decksOf(context))) {
        const QString name =
            context.characterName ? context.characterName(champion->characterId) : QString();
        // The catalogue's own name stands in when the context has no name function or that
        // function returns nothing.
        return name.isEmpty() ? champion->name : name;
    }
    return textOf(context.lookup, cardNameKey(card));
}

QString cardEffect(const Json &card)
{
    const QString effect = jsonText(card, "effect");
    return effect.isEmpty() ? QStringLiteral("none") : effect;
}

QString cardTypeLabel(const CardContext &context, const Json &card)
{
    const QString type = cardFields(card).type;
    return textOf(context.lookup, type == cancel ? QStringLiteral("cancel_type") : type);
}

// The flags are independent. Base text of 16 passes 20 at a text scale above 1.25, so a 300 by 400
// card at scale 1.5 is both large and compact, and the painting code has to handle that pair.
CardClasses cardClasses(QSizeF box, double textScale)
{
    CardClasses classes;
    classes.large = box.width() >= 245 && box.height() >= 360;
    classes.compact = box.height() < 215 || 16 * textScale > 20;
    classes.parchmentTitle = box.width() >= 90;
    return classes;
}

CardFace cardFace(const CardContext &context, const Json &card, const CardOptions &options)
{
    const CardFields fields = cardFields(card);
    CardFace face;
    face.art = cardArt(card, decksOf(context));
    face.badgeSchool = fields.schools.value(0);
    face.name = cardName(context, card);
    face.cancel = fields.type == cancel;
    const QString typeLabel = cardTypeLabel(context, card);
    face.typeLine = face.cancel ? typeLabel + QStringLiteral(" ×") : typeLabel;
    face.powerLabel = textOf(context.lookup, QStringLiteral("card_power"));
    // A power given in the options wins over the card's own; with neither, the shown power stays
    // empty.
    const std::optional<int> shown = options.power            ? options.power
                                     : fields.hasIntegerPower ? std::optional<int>(fields.power)
                                                              : std::nullopt;
    face.shownPower = shown ? QString::number(*shown) : QString();
    // A bonus needs both numbers. A card of power 5 shown with 7 gets the line for base 5 and
    // "+2"; shown with 3 it gets "−2", written with a real minus sign, which is why the value is
    // negated first.
    const int bonus = (fields.hasIntegerPower && options.power) ? *options.power - fields.power : 0;
    if (bonus != 0) {
        const QString signedBonus =
            bonus > 0 ? QStringLiteral("+%1").arg(bonus) : QStringLiteral("−%1").arg(-bonus);
        face.bonusLine = textOf(
            context.lookup, QStringLiteral("base_power"),
            {{QStringLiteral("base"), fields.power}, {QStringLiteral("bonus"), signedBonus}});
    }
    face.effectText = textOf(context.lookup, QStringLiteral("effect.") + cardEffect(card));
    face.highlighted = options.highlighted;
    face.accessibleName =
        face.name + QStringLiteral(", ") + typeLabel + QStringLiteral(", ") + face.shownPower;
    return face;
}

// ---------------------------------------------------------------------------------------------
// Card face painting

namespace {

const QColor faceBase = QColor::fromRgba(0xFF1B171D);
const QColor faceTint = QColor::fromRgba(0xFF6A5A63);
const QColor plateFill = QColor::fromRgba(0xFF211B21);
const QColor plateBorder = QColor::fromRgba(0xFFB87B46);
const QColor highlightGlow = QColor::fromRgba(0xFFFFC04A);
constexpr qreal highlightSigma = 7;
constexpr qreal cardDivisor = 5;

TextStyle cardText(qreal size, qreal lineHeight = 1.08)
{
    return displayStyle(size, 700, lineHeight, palette::lightText);
}

// The body column: title (when compact), type, power plate, effect. Returns its height.
qreal paintBody(QPainter *painter, const QRectF &area, const CardFace &face,
                const CardClasses &classes)
{
    const bool large = classes.large;
    qreal y = area.top();
    // Measures first and draws only when there is a painter, but moves y down either way.
    // wheelEvent passes a null painter to learn the body's height, so every step that changes y
    // has to stay outside the painter checks, or scrolling and painting would disagree.
    auto text = [&](const TextStyle &style, const QString &value) {
        const qreal height = measureText(style, value, area.width()).height();
        if (painter)
            drawText(*painter, QRectF(area.left(), y, area.width(), height), style, value,
                     Qt::AlignHCenter | Qt::AlignTop);
        y += height;
    };
    // A compact card has no title under its art, so the name heads the body and scrolls with it.
    if (classes.compact)
        text(cardText(large ? 23 : 16), face.name);
    text(cardText(large ? 23 : 16), face.typeLine);
    y += 4;
    if (!face.cancel) {
        const TextStyle label = cardText(large ? 28 : 18, 1.0);
        const TextStyle value = cardText(large ? 47 : 28, 1.0);
        const TextStyle bonus = cardText(large ? 18 : 12, 1.1);
        const qreal vertical = large ? 7 : 4;
        const qreal rowHeight = std::max(lineHeightOf(label), lineHeightOf(value));
        const qreal bonusHeight =
            face.bonusLine.isEmpty()
                ? 0
                : measureText(bonus, face.bonusLine, area.width() - 6).height();
        const QRectF plate(area.left(), y, area.width(), rowHeight + bonusHeight + 2 * vertical);
        if (painter) {
            painter->setPen(QPen(plateBorder, 1.2));
            painter->setBrush(plateFill);
            // The pen is centred on the outline, so an inset of half its 1.2 width keeps the whole
            // border inside the plate.
            painter->drawPath(bevelPath(plate.adjusted(0.6, 0.6, -0.6, -0.6), 10));
            // The row shrinks as one piece when it is wider than the plate.
            const qreal labelWidth = measureText(label, face.powerLabel).width();
            const qreal valueWidth = measureText(value, face.shownPower).width();
            const qreal natural = labelWidth + 7 + valueWidth;
            const qreal room = plate.width() - 6;
            // Only ever shrinks. A row 120 wide on a plate 106 wide has room for 100 and is scaled
            // by about 0.83. The origin is moved to the row's centre before scaling, so the
            // smaller row stays centred and its left end is simply minus half its natural width.
            const qreal scale = natural > room ? room / natural : 1.0;
            painter->save();
            const QPointF rowCentre(plate.center().x(), plate.top() + vertical + rowHeight / 2);
            painter->translate(rowCentre);
            painter->scale(scale, scale);
            const qreal left = -natural / 2;
            drawText(*painter, QRectF(left, -rowHeight / 2, labelWidth + 1, rowHeight), label,
                     face.powerLabel, Qt::AlignLeft | Qt::AlignVCenter, TextFit::SingleLine);
            drawText(*painter,
                     QRectF(left + labelWidth + 7, -rowHeight / 2, valueWidth + 1, rowHeight),
                     value, face.shownPower, Qt::AlignLeft | Qt::AlignVCenter, TextFit::SingleLine);
            painter->restore();
            if (bonusHeight > 0)
                drawText(*painter,
                         QRectF(plate.left() + 3, plate.top() + vertical + rowHeight,
                                plate.width() - 6, bonusHeight),
                         bonus, face.bonusLine, Qt::AlignHCenter | Qt::AlignTop);
        }
        y = plate.bottom() + (large ? 8 : 4);
    }
    text(cardText(large ? 20 : 14, 1.1), face.effectText);
    return y - area.top();
}

// Draws in the card's logical units from the origin; the canvas's pixel ratio does the rest. The
// rounded clip set at the start holds for the whole face, because the later clips only intersect
// it. Title, art and emblem stay still; scrollOffset moves the body alone.
void renderFace(QPainter &painter, const QSizeF &size, const CardFace &face,
                const CardClasses &classes, qreal scrollOffset)
{
    const QRectF box(QPointF(0, 0), size);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                           | QPainter::TextAntialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box.adjusted(1, 1, -1, -1), 6, 6);
    painter.setClipPath(shape);
    paintSlate(painter, box, faceTint, faceBase, 0.85);

    const QRectF content = box.adjusted(12, 12, -12, -15);
    const QRectF artBox(content.left(), content.top(), content.width(),
                        size.height() * (classes.compact ? 0.22 : 0.32));
    painter.save();
    painter.setClipRect(artBox, Qt::IntersectClip);
    painter.fillRect(artBox, palette::placeholder);
    drawCover(painter, artBox, images().pixmap(face.art), Qt::AlignTop | Qt::AlignHCenter);
    // A soft shade at the art's foot so the title plate sits on it.
    QLinearGradient shade(artBox.bottomLeft() - QPointF(0, artBox.height() * 0.35),
                          artBox.bottomLeft());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 90));
    painter.fillRect(artBox, shade);
    painter.restore();
    const qreal badge = classes.large ? 55 : 35;
    // Drawn after the restore so the art's clip does not cut it. On a compact card 150 high the
    // art is 33 high, while the small emblem reaches 38 below the art's top.
    drawContain(painter, QRectF(artBox.left() + 3, artBox.top() + 3, badge, badge),
                images().pixmap(schoolEmblem(face.badgeSchool)));

    qreal y = artBox.bottom();
    if (!classes.compact) {
        const qreal titleSize = classes.large ? 29 : 19;
        if (classes.parchmentTitle) {
            const qreal height =
                ParchmentTitle::heightFor(face.name, titleSize, true, content.width());
            ParchmentTitle::paint(painter, QRectF(content.left(), y, content.width(), height),
                                  face.name, titleSize, true);
            y += height;
        } else {
            const TextStyle style = cardText(titleSize);
            const qreal height = measureText(style, face.name, content.width()).height();
            drawText(painter, QRectF(content.left(), y, content.width(), height), style, face.name,
                     Qt::AlignHCenter | Qt::AlignTop);
            y += height;
        }
    }
    const qreal side = classes.large ? 11 : 5;
    // Leaves 4 free under the title and 4 above the content's bottom, hence the 8. A title tall
    // enough to use up the room gives a height of 0 instead of a negative one.
    const QRectF body(content.left() + side, y + 4, content.width() - 2 * side,
                      std::max(0.0, content.bottom() - y - 8));
    painter.save();
    painter.setClipRect(body, Qt::IntersectClip);
    // The clip is set before the shift, so the window stays in place while the text moves up
    // beneath it. The other order would move the window along with the text.
    painter.translate(0, -scrollOffset);
    paintBody(&painter, body, face, classes);
    painter.restore();
}

QString faceKey(const QSize &pixels, const CardFace &face, qreal scale, qreal scroll)
{
    // The highlight is not part of the key, because glow and frame are painted over the cached
    // picture, so a lit and an unlit card share one entry. A cancel card differs by the "×" in its
    // type line. The eight texts go into one arg call, which fills them in together; chained calls
    // would take a "%1" inside a card text for a placeholder. The bundle number makes a new asset
    // bundle miss the old entries.
    return QStringLiteral("card:%1x%2:%3:%4:%5|%6|%7|%8|%9|%10|%11|%12")
        .arg(pixels.width())
        .arg(pixels.height())
        .arg(scale)
        .arg(scroll)
        .arg(face.art, face.badgeSchool, face.name, face.typeLine, face.shownPower, face.bonusLine,
             face.effectText, face.powerLabel)
        .append(QString::number(images().bundle()));
}

} // namespace

void paintPlayingCard(QPainter &painter, const QRectF &box, const CardFace &face,
                      qreal scrollOffset)
{
    if (box.isEmpty())
        return;
    const double textScale = displaySettings().textScale();
    const CardClasses classes = cardClasses(box.size(), textScale);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded up so a fractional size loses no edge: 100.5 wide at ratio 1.5 is 150.75 and takes
    // 151 pixels.
    const QSize pixels(qCeil(box.width() * ratio), qCeil(box.height() * ratio));
    const QString key = faceKey(pixels, face, textScale, scrollOffset);
    QPixmap rendered;
    if (!QPixmapCache::find(key, &rendered)) {
        QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(ratio);
        // A new QImage holds arbitrary memory, and the corners outside the rounded clip are never
        // painted, so they must be cleared.
        canvas.fill(Qt::transparent);
        {
            // The inner block destroys this painter before the canvas is converted to a pixmap.
            QPainter facePainter(&canvas);
            renderFace(facePainter, box.size(), face, classes, scrollOffset);
        }
        rendered = QPixmap::fromImage(canvas);
        QPixmapCache::insert(key, rendered);
    }
    painter.drawPixmap(box.topLeft(), rendered);

    const QPixmap frame = images().pixmap(chrome::thinFrame);
    // A small card takes the whole frame scaled, since the slices' corners would meet.
    const bool stretchWhole = box.width() < 60 || box.height() < 60;
    if (face.highlighted && !frame.isNull()) {
        const QPixmap glow = glowPixmap(frame, box.size().toSize(), highlightGlow, highlightSigma,
                                        !stretchWhole, chrome::thinFrameCentre, cardDivisor);
        // The glow reaches past the card, so its picture starts one margin above and to the left
        // of the box. It goes on before the frame, which then covers its inner part.
        const int margin = glowMargin(highlightSigma);
        painter.drawPixmap(box.topLeft() - QPointF(margin, margin), glow);
    }
    if (stretchWhole) {
        // The painter belongs to the caller, so its smoothing hint is put back after the scaled
        // frame.
        const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(box, frame, QRectF(frame.rect()));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    } else {
        drawThinFrame(painter, box, cardDivisor);
    }
}

// ---------------------------------------------------------------------------------------------
// Card accessibility

namespace {

// A card is a button with a press action when it has a tap action, else a picture with a name;
// the highlighted card is the selected one.
class CardAccessible final : public QAccessibleWidget
{
public:
    explicit CardAccessible(PlayingCard *card)
        : QAccessibleWidget(card, QAccessible::Graphic)
    {}
    QAccessible::Role role() const override
    {
        // Asked anew each time, so the role and the offered actions follow whether the card has a
        // tap action at that moment.
        return card()->hasTapAction() ? QAccessible::Button : QAccessible::Graphic;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = card()->isHighlighted();
        return state;
    }
    QStringList actionNames() const override
    {
        return role() == QAccessible::Button ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &name) override
    {
        // No role check is needed: activate does nothing without a tap action.
        if (name == pressAction())
            card()->activate();
    }

private:
    PlayingCard *card() const { return static_cast<PlayingCard *>(widget()); }
};

} // namespace

// The face is built from the members, not from the parameters, which have been moved from by then.
// This relies on m_face being declared after m_context, m_card and m_options, since members are
// initialised in declaration order.
PlayingCard::PlayingCard(CardContext context, Json card, CardOptions options, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_card(std::move(card))
    , m_options(std::move(options))
    , m_face(cardFace(m_context, m_card, m_options))
{
    registerAccessible<PlayingCard>([](QObject *object) -> QAccessibleInterface * {
        return new CardAccessible(static_cast<PlayingCard *>(object));
    });
    setObjectName(QStringLiteral("playing-card"));
    setAccessibleName(m_face.accessibleName);
    // A card that can be tapped takes focus by the Tab key but not by a click; a plain one is
    // skipped.
    setFocusPolicy(m_options.onTap ? Qt::TabFocus : Qt::NoFocus);
    if (m_options.height)
        setFixedHeight(qCeil(*m_options.height));
}

CardClasses PlayingCard::classes() const
{
    return cardClasses(size(), displaySettings().textScale());
}

void PlayingCard::setHighlighted(bool highlighted)
{
    if (m_face.highlighted == highlighted)
        return;
    // Changed before the event goes out, so a screen reader that asks for the state in response
    // already reads the new one. The options follow so that both copies agree.
    m_face.highlighted = highlighted;
    m_options.highlighted = highlighted;
    // In a state change event the set flags name what changed, not the new value, so selected is
    // set for lighting and unlighting alike.
    QAccessible::State selected;
    selected.selected = true;
    QAccessibleStateChangeEvent event(this, selected);
    QAccessible::updateAccessibility(&event);
    update();
}

// Rebuilds the face from the stored card with the context's present texts, as after a language
// change. Assistive technology hears of it only when the spoken name really differs.
void PlayingCard::refresh()
{
    CardFace face = cardFace(m_context, m_card, m_options);
    face.highlighted = m_face.highlighted;
    const bool renamed = face.accessibleName != m_face.accessibleName;
    m_face = std::move(face);
    if (renamed) {
        setAccessibleName(m_face.accessibleName);
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

void PlayingCard::activate()
{
    if (m_options.onTap)
        m_options.onTap();
}

QSize PlayingCard::sizeHint() const
{
    const qreal height = m_options.height.value_or(300);
    // A card with no set height suggests 204 by 300.
    return {qRound(height * 0.68), qRound(height)};
}

void PlayingCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintPlayingCard(painter, rect(), m_face, m_scroll);
}

void PlayingCard::wheelEvent(QWheelEvent *event)
{
    const CardClasses classes = this->classes();
    // Lays the body out without painting, at the width renderFace gives it: 12 off each side, then
    // the inner margin. The height of the area is not used by the layout, so any large number
    // does.
    const qreal bodyHeight = paintBody(
        nullptr, QRectF(0, 0, width() - 24 - 2 * (classes.large ? 11 : 5), 1e6), m_face, classes);
    const qreal room = height() * (classes.compact ? 0.6 : 0.4);
    const qreal limit = std::max(0.0, bodyHeight - room);
    // One usual wheel notch is 120, so it moves the text by 30. With a body 200 high on a normal
    // card 300 high the room is taken as 120 and the limit is 80: the offsets run 30, 60, 80.
    const qreal next = std::clamp(m_scroll - event->angleDelta().y() / 4.0, 0.0, limit);
    // At either end nothing moves, and ignoring the event lets a scrolling parent take it. Both
    // sides get 1 added because qFuzzyCompare is of no use next to zero, where the offset starts.
    if (qFuzzyCompare(next + 1, m_scroll + 1)) {
        event->ignore();
        return;
    }
    m_scroll = next;
    update();
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// Portraits

Portrait::Portrait(QString characterId, qreal size, Options options, QWidget *parent)
    : QWidget(parent)
    , m_characterId(std::move(characterId))
    , m_size(size)
    , m_options(std::move(options))
{
    applyLabel();
    setFixedSize(sizeHint());
    load();
}

TextSource fixedText(QString text)
{
    return [text = std::move(text)] { return text; };
}

void Portrait::applyLabel()
{
    const QString label = m_options.semanticLabel ? m_options.semanticLabel() : QString();
    // Keeps a refresh that changes nothing from announcing a new name.
    if (label == accessibleName())
        return;
    setAccessibleName(label);
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void Portrait::refresh()
{
    applyLabel();
    // A new asset bundle may bring the picture (or a newer one).
    if (m_state.bundle != images().bundle()) {
        load();
        update();
    }
}

QSize Portrait::sizeHint() const
{
    return {qCeil(m_size), qCeil(m_size)};
}

void Portrait::setCharacter(const QString &characterId, ChampionPose pose)
{
    if (characterId == m_characterId && pose == m_options.pose)
        return;
    m_characterId = characterId;
    m_options.pose = pose;
    // Must come before load: it frees the retry for the new picture and makes a timer still
    // pending for the old one give up.
    resetRecovery();
    load();
    update();
}

void Portrait::setSize(qreal size)
{
    if (size == m_size)
        return;
    m_size = size;
    setFixedSize(sizeHint());
    update();
}

QString Portrait::shownPicture() const
{
    // Empty while a fallback or the placeholder is on screen, so it names only a picture that
    // really loaded.
    return m_picture.isNull() ? QString() : championArt(m_characterId, m_options.pose);
}

void Portrait::resetRecovery()
{
    ++m_state.generation;
    m_state.attempts = 0;
    m_state.recovering = false;
}

void Portrait::load()
{
    // A new asset bundle (including the first look at one) starts a new generation.
    if (m_state.bundle != images().bundle()) {
        m_state.bundle = images().bundle();
        resetRecovery();
    }
    const QString path = championArt(m_characterId, m_options.pose);
    m_picture = images().pixmap(path);
    m_idle = media::IdleMedia(media::idleMediaKey(m_characterId), m_picture);
    // Cleared on each load so that an earlier champion's fallback cannot linger.
    m_fallback = QPixmap();
    if (!m_picture.isNull())
        return;
    // The normal portrait stands in for a missing defeated one. m_picture stays null, so the retry
    // below still goes after the right picture.
    if (m_options.pose == ChampionPose::Defeated)
        m_fallback = images().pixmap(championArt(m_characterId));
    recover();
}

// Allows one retry per generation. The first failure queues a pass that sets attempts to 1 and
// loads again; if that fails too, the second pass finds attempts at 1 and stops. It leaves
// recovering set, so further loads in the same generation return at once instead of looping.
void Portrait::recover()
{
    if (m_state.recovering)
        return;
    m_state.recovering = true;
    // Taken now because the character, pose or bundle may change before the timer fires. The
    // comparison then tells a stale pass from a current one.
    const int generation = m_state.generation;
    const QString path = championArt(m_characterId, m_options.pose);
    // After the current frame: forget the picture, then load it once more if nothing moved on.
    QTimer::singleShot(0, this, [this, generation, path] {
        images().remove(path);
        if (isHidden() || m_state.generation != generation || m_state.attempts != 0)
            return;
        m_state.attempts = 1;
        m_state.recovering = false;
        load();
        update();
    });
}

void Portrait::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Catches a bundle that changed while the portrait was hidden.
    if (m_state.bundle != images().bundle()) {
        load();
        update();
    }
}

// Tries the picture, then the fallback, then a plain fill, which carries the person icon only in
// the normal pose. Taking any painter lets ChampionFigure draw the same square onto its own
// canvas.
void Portrait::paintSquare(QPainter &painter, const QRectF &box) const
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    if (m_options.framed)
        clip.addRoundedRect(box, 8, 8);
    else
        clip.addRect(box);
    painter.save();
    painter.setClipPath(clip);
    if (!m_picture.isNull()) {
        m_idle.paint(painter, box);
    } else if (!m_fallback.isNull()) {
        drawCover(painter, box, m_fallback, Qt::AlignCenter);
    } else {
        painter.fillRect(box, palette::placeholder);
        if (m_options.pose == ChampionPose::Normal) {
            const QRectF icon(box.center() - QPointF(19, 19), QSizeF(38, 38));
            paintPlainIcon(painter, icon, QStringLiteral("person"),
                           withAlpha(palette::lightText, 0.6));
        }
    }
    painter.restore();
    if (m_options.framed) {
        const QPixmap frame = images().pixmap(chrome::thinFrame);
        // Comes after the restore so the rounded clip does not cut the frame's corners.
        painter.drawPixmap(box, frame, QRectF(frame.rect()));
    }
}

void Portrait::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSquare(painter, QRectF(QPointF(0, 0), QSizeF(m_size, m_size)));
}

ChampionFigure::ChampionFigure(QString characterId, qreal size, ChampionPose pose, TextSource label,
                               QWidget *parent)
    : Portrait(std::move(characterId), size, Options{false, pose, std::move(label)}, parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

QImage ChampionFigure::faded(qreal ratio) const
{
    // The canvas has real pixels, 150 by 150 for a 100 square at ratio 1.5, while the drawing
    // below keeps to logical units.
    QImage canvas((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    QPainter square(&canvas);
    const QRectF box(QPointF(0, 0), QSizeF(size()));
    paintSquare(square, box);
    // Two fades multiplied: top to bottom, then left to right.
    square.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    // This mode multiplies what is already painted by the gradient's alpha, so black means keep
    // and transparent means erase. At 12% from the top the first fade leaves half; at 13% from the
    // left the second halves it again, so a quarter remains where they meet.
    QLinearGradient vertical(box.topLeft(), box.bottomLeft());
    vertical.setStops({{0, Qt::transparent},
                       {0.06, Qt::transparent},
                       {0.18, Qt::black},
                       {0.80, Qt::black},
                       {0.94, Qt::transparent},
                       {1, Qt::transparent}});
    square.fillRect(box, vertical);
    QLinearGradient horizontal(box.topLeft(), box.topRight());
    horizontal.setStops({{0, Qt::transparent},
                         {0.06, Qt::transparent},
                         {0.20, Qt::black},
                         {0.80, Qt::black},
                         {0.94, Qt::transparent},
                         {1, Qt::transparent}});
    square.fillRect(box, horizontal);
    // Closes the painter before the image it works on is returned.
    square.end();
    return canvas;
}

void ChampionFigure::setPaintedBeneath(bool beneath)
{
    if (beneath == m_paintedBeneath)
        return;
    m_paintedBeneath = beneath;
    update();
}

void ChampionFigure::paintEvent(QPaintEvent *)
{
    // The widget itself then draws nothing, while picture() can still supply the faded square for
    // painting elsewhere.
    if (m_paintedBeneath)
        return;
    QPainter painter(this);
    painter.drawPixmap(QPointF(0, 0), picture());
}

// Looks in two places before fading anew: the figure's own copy, valid while size, ratio, picture
// and pose match, then the shared pixmap cache. The own copy survives when the shared cache drops
// its entry, so repaints stay cheap.
QPixmap ChampionFigure::picture()
{
    const FadedKey key{size(), devicePixelRatioF(), pictureKey(), pose()};
    if (m_faded.isNull() || !(key == m_fadedKey)) {
        // Shared between figures: a figure that takes another size (the duel between its
        // phases), or another figure of that size, finds the faded square of the last time.
        const QString shared = QStringLiteral("figure:%1:%2:%3:%4x%5:%6")
                                   .arg(key.picture.first)
                                   .arg(key.picture.second)
                                   .arg(int(key.pose))
                                   .arg(key.size.width())
                                   .arg(key.size.height())
                                   .arg(key.ratio);
        if (!QPixmapCache::find(shared, &m_faded)) {
            m_faded = QPixmap::fromImage(faded(key.ratio));
            QPixmapCache::insert(shared, m_faded);
        }
        m_fadedKey = key;
    }
    return m_faded;
}

} // namespace ui
