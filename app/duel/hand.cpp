/*
 * Shows one card of the hand with a lock badge over it, and turns mouse and accessibility input
 * into plays. setContent() is the way in: it compares old and new content, rebuilds the face when
 * needed and raises a version number that keys the painted layer. The widget is larger than the
 * card by glowRoom() on each side, and geometry, painting and the drag picture all rely on that
 * margin. A mouse press hands the card's payload to the drag controller, while activate() passes
 * the same payload straight to the play callback.
 */
#include "app/duel/hand.h"

#include "app/duel/arena.h"
#include "app/duel/battle_screen_text.h"
#include "app/duel/drag.h"
#include "app/kit/images.h"
#include "app/kit/paint.h"
#include "app/kit/pictures.h"
#include "app/kit/widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace duel {

namespace {

// Measuring and painting the label both use this size; if they differed, the plate would not fit
// its text.
constexpr qreal badgeTextSize = 15;

// A hand card reads as its face: a button with a press action while it may be played. The card
// the keyboard or pad points at is focused; only the card the service accepted is selected.
class HandCardAccessible final : public QAccessibleWidget
{
public:
    explicit HandCardAccessible(HandCard *card)
        : QAccessibleWidget(card, QAccessible::Graphic)
    {}
    QAccessible::Role role() const override
    {
        // The role is read from the current look at each query, so it follows the card as it
        // becomes playable or stops being so.
        return card()->content().look.playable ? QAccessible::Button : QAccessible::Graphic;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            return card()->face().accessibleName;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        const HandCardLook &look = card()->content().look;
        state.selected = look.accepted;
        state.focusable = state.focusable || look.highlighted;
        // A highlighted card that is also accepted reports selected but gains no focus from the
        // highlight. Real keyboard focus, already in the base state, is kept in either case.
        state.focused = state.focused || (look.highlighted && !look.accepted);
        state.invisible = state.invisible || card()->dragged();
        return state;
    }
    QStringList actionNames() const override
    {
        return role() == QAccessible::Button ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &name) override
    {
        // activate() checks playability again, so an action requested just after the card stopped
        // being playable does nothing.
        if (name == pressAction()) {
            card()->activate();
        }
    }

private:
    HandCard *card() const { return static_cast<HandCard *>(widget()); }
};

QAccessibleInterface *handCardAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("duel::HandCard")) {
        return new HandCardAccessible(static_cast<HandCard *>(object));
    }
    // Null tells Qt that this factory does not handle the class, so it goes on to other ways of
    // making an interface.
    return nullptr;
}

} // namespace

void paintCardAura(QPainter &painter, const QRectF &box)
{
    aura::paint(painter, box);
}

// ---------------------------------------------------------------------------------------------

LockBadge::LockBadge(QWidget *parent)
    : QWidget(parent)
{
    // The badge has to receive the pointer itself, or the tooltip of its icon form would not show.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setObjectName(QStringLiteral("locked-battle-card"));
}

qreal LockBadge::naturalHeight()
{
    // The taller of the 18 pixel icon and the text line, plus 8 above and below, so at least 34.
    return std::max(18.0, ui::lineHeightOf(duelText(badgeTextSize))) + 16;
}

void LockBadge::setLabel(const QString &label)
{
    if (label == m_label) {
        return;
    }
    m_label = label;
    applyLook();
    update();
}

LockBadgeLook LockBadge::look() const
{
    // The form depends on both width and label, which is why setLabel() and resizeEvent() each
    // apply it again.
    return lockBadgeLook(width(), duelTextWidth(m_label, badgeTextSize));
}

void LockBadge::resizeEvent(QResizeEvent *)
{
    applyLook();
}

void LockBadge::applyLook()
{
    const bool labelled = look().labelled;
    setObjectName(labelled ? QStringLiteral("locked-battle-card")
                           : QStringLiteral("locked-battle-card-icon"));
    // The tooltip stands in for the label when there is room for the icon alone; the accessible
    // name carries it in both forms.
    setToolTip(labelled ? QString() : m_label);
    setAccessibleName(m_label);
}

void LockBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const LockBadgeLook look = this->look();
    if (look.labelled) {
        const qreal text = std::ceil(duelTextWidth(m_label, badgeTextSize));
        // Icon 14, gap 5, text and padding at both ends: a text of 80 with padding 8 gives a plate
        // of 115. The text then starts 19 after the icon's left edge, with one spare pixel of
        // width against rounding.
        const qreal plateWidth = text + 14 + 5 + 2 * look.padding;
        const QRectF plate((width() - plateWidth) / 2, 0, plateWidth, height());
        RecapPlate::paint(painter, plate);
        const qreal left = plate.left() + look.padding;
        ui::paintPlainIcon(painter, QRectF(left, (height() - 14) / 2.0, 14, 14),
                           QStringLiteral("lock"), ui::palette::lightText);
        DuelTextOptions options;
        options.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        paintDuelText(painter, QRectF(left + 19, 0, text + 1, height()), m_label, badgeTextSize,
                      options);
    } else {
        // The 18 pixel icon with 8 on either side makes 34, or less when the badge itself is
        // narrower.
        const qreal plateWidth = std::min(qreal(width()), 18.0 + 16);
        const QRectF plate((width() - plateWidth) / 2, 0, plateWidth, height());
        RecapPlate::paint(painter, plate);
        ui::paintPlainIcon(painter, QRectF(plate.center().x() - 9, (height() - 18) / 2.0, 18, 18),
                           QStringLiteral("lock"), ui::palette::lightText);
    }
}

// ---------------------------------------------------------------------------------------------

int HandCard::glowRoom()
{
    // The larger of the two margins, so neither the glow nor the aura is cut off at the widget's
    // edge.
    return std::max(ui::glowMargin(7), aura::margin());
}

HandCard::HandCard(ui::CardContext context, DragController *drag,
                   std::function<void(const CardDragPayload &)> play, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_drag(drag)
    , m_play(std::move(play))
{
    // A static initialiser runs once per process, so the factory is installed with the first card
    // and not again for later ones.
    static const bool installed = [] {
        QAccessible::installFactory(handCardAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("hand-card"));
    m_badge = new LockBadge(this);
    m_badge->hide();
}

void HandCard::setContent(Content content)
{
    if (content == m_content) {
        return;
    }
    // These comparisons need the old content, so they come before the move. The old version is
    // kept to tell at the end whether the layer changed.
    const bool cardChanged = content.card != m_content.card;
    const bool lookChanged = content.look != m_content.look;
    const bool auraChanged = content.look.accepted != m_content.look.accepted;
    const bool opacityChanged = content.look.opacity != m_content.look.opacity;
    const int version = m_version;
    m_content = std::move(content);
    // An empty name means no face has been built yet, so one is made whatever changed.
    if (cardChanged || lookChanged || m_face.name.isEmpty()) {
        ui::CardOptions options;
        options.highlighted = m_content.look.highlighted;
        ui::CardFace face = ui::cardFace(m_context, m_content.card, options);
        // A look that changes only what is around the face (playable, opacity) keeps the
        // painted layer.
        if (!(face == m_face)) {
            m_face = std::move(face);
            ++m_version;
        }
    }
    // The aura is painted into the layer but is not part of the face, so it needs its own version
    // step. Rising twice in one call does no harm, as the number just has to differ.
    if (auraChanged) {
        ++m_version;
    }
    m_badge->setLabel(m_content.lockedLabel);
    applyLook();
    if (lookChanged) {
        // The flags name which states may have changed, not their new values; those are read back
        // through state().
        QAccessible::State changed;
        changed.selected = true;
        changed.focused = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    // Repainted only when what it paints changed: a repaint of the card repaints the duel
    // beneath it too.
    if (m_version != version || opacityChanged) {
        update();
    }
}

void HandCard::applyLook()
{
    const HandCardLook &look = m_content.look;
    setFocusPolicy(look.playable ? Qt::TabFocus : Qt::NoFocus);
    if (look.playable) {
        setCursor(Qt::OpenHandCursor);
    } else {
        unsetCursor();
    }
    // While the card is dragged its place in the hand is only a dimmed copy, so the badge goes
    // too.
    m_badge->setVisible(look.accepted && !m_dragged);
    // faceRect() is in the parent's coordinates, the badge's geometry in this widget's. The inset
    // is 12 % of the width up to 12: a face 80 wide gives 9.6, one 200 wide gives 12.
    const QRectF face = faceRect().translated(-pos());
    const qreal inset = std::min(0.12 * face.width(), 12.0);
    m_badge->setGeometry(QRectF(face.left() + inset, face.top() + 0.26 * face.height(),
                                std::max(0.0, face.width() - 2 * inset), LockBadge::naturalHeight())
                             .toRect());
}

void HandCard::setFaceRect(const QRectF &face)
{
    const int room = glowRoom();
    // With a room of 20, a face at (50, 60) sized 100 x 150 makes a widget at (30, 40) sized 140 x
    // 190. faceRect() takes the room off again, so it returns the face rounded to whole pixels.
    setGeometry(face.toRect().adjusted(-room, -room, room, room));
    applyLook();
}

QRectF HandCard::faceRect() const
{
    const int room = glowRoom();
    return QRectF(geometry().adjusted(room, room, -room, -room));
}

void HandCard::activate()
{
    // The callback may be empty, and calling an empty std::function throws.
    if (m_content.look.playable && m_play) {
        m_play(m_content.payload);
    }
}

void HandCard::setDragged(bool dragged)
{
    if (dragged == m_dragged) {
        return;
    }
    m_dragged = dragged;
    applyLook();
    // Dragging changes the opacity but not the layer, so the version stays as it is.
    update();
}

QPixmap HandCard::dragPicture() const
{
    const qreal ratio = devicePixelRatioF();
    // The pixmap covers the whole widget, glow room included, at device resolution. Positions in
    // it match positions in the widget, so the press point handed over with it fits.
    QPixmap picture(size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int room = glowRoom();
    const QRectF face(room, room, width() - 2 * room, height() - 2 * room);
    paintCardAura(painter, face);
    ui::paintPlayingCard(painter, face, m_face);
    return picture;
}

void HandCard::paintEvent(QPaintEvent *)
{
    // The version is the layer's key, so anything the function below draws must raise m_version
    // when it changes, or an outdated picture could be shown.
    m_layer.paint(
        *this, QString::number(m_version),
        [&](QPainter &painter) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            const int room = glowRoom();
            const QRectF face(room, room, width() - 2 * room, height() - 2 * room);
            if (m_content.look.accepted) {
                paintCardAura(painter, face);
            }
            ui::paintPlayingCard(painter, face, m_face);
        },
        m_dragged ? 0.35 : m_content.look.opacity);
}

void HandCard::mousePressEvent(QMouseEvent *event)
{
    // A press does not play the card; it offers the controller a possible drag, with the picture
    // taken at this moment. Other buttons and unplayable cards get the default handling.
    if (event->button() == Qt::LeftButton && m_content.look.playable && m_drag) {
        m_drag->press(this, m_content.payload, event->position().toPoint(),
                      event->globalPosition().toPoint(), dragPicture());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void HandCard::mouseMoveEvent(QMouseEvent *event)
{
    // Moves count only while the controller's drag began on this card; others go to the base
    // class.
    if (m_drag && m_drag->source() == this) {
        m_drag->move(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void HandCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_drag && event->button() == Qt::LeftButton) {
        m_drag->release(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace duel
