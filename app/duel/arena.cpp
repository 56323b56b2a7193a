/*
 * Draws the battlefield's decoration and the plates, auras and dividers that carry the duel's
 * contents. The painter structs turn a box and a flag into strokes and blurred glows; the pixmap
 * functions around them store the result under a key naming what shapes the picture, so the
 * widgets' paint events mostly copy pixels. Glows spread past their box, so those pictures are
 * larger by a margin and must be drawn that far up and left. The widgets that hold a child place
 * it by hand instead of using a QLayout, and keep it in a QPointer that turns null if the child is
 * deleted.
 */
#include "app/duel/arena.h"

#include "app/kit/blur.h"
#include "app/kit/images.h"
#include "app/kit/paint.h"
#include "app/kit/pictures.h"
#include "app/kit/theme.h"
#include "app/kit/widgets.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>

namespace duel {

namespace {

const QString panelPicture = ui::pictures::inAssets(ui::pictures::panel);
// The second point is the bottom right corner, not a size: the middle part is 515 wide and 206
// high.
const QRectF panelCentre{QPointF(145, 92), QPointF(660, 298)};

QColor argb(QRgb value, qreal alpha = 1)
{
    // The alpha byte of value is overwritten on the next line, so argb(0xFF9E37FF, 0.65) has alpha
    // 0.65 although the number starts with FF.
    QColor colour = QColor::fromRgba(value);
    colour.setAlphaF(alpha);
    return colour;
}

// The sweep of each rune arc: 0.925 of a full turn.
constexpr qreal runeSweep = 5.811946409141117;

// Qt counts arcs in sixteenths of a degree, counter-clockwise; the ring's angles run clockwise
// from three o'clock in radians.
int arcAngle(qreal radians)
{
    // The minus sign turns clockwise into Qt's direction: runeSweep is 333 degrees, which gives a
    // span of -5328.
    return qRound(-qRadiansToDegrees(radians) * 16);
}

// A stroke under a normal blur mask of sigma: drawn onto a clear layer of the painter's size,
// blurred, then laid down.
template<typename Draw>
void blurred(QPainter &painter, QSizeF size, qreal sigma, Draw draw)
{
    // The layer is made in device pixels so the glow stays sharp on dense screens.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage layer((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner block ends this painter before the layer is blurred and replaced; a QImage
        // must not be swapped while a painter is active on it.
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        // Scaled by hand because the layer still has a pixel ratio of 1 here. The ratio is set
        // after the blur; setting it earlier as well would scale the drawing twice.
        layerPainter.scale(ratio, ratio);
        draw(layerPainter);
    }
    // Sigma is given in logical units, so it grows with the ratio: 10 becomes 20 pixels at ratio
    // 2.
    layer = ui::gaussianBlur(layer, sigma * ratio);
    layer.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(0, 0), layer);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Painters

void ArenaRune::paint(QPainter &painter, QSizeF size) const
{
    const qreal w = size.width(), h = size.height();
    if (w <= 0 || h <= 0)
        return;
    // The oval is centred in the box: for 400 by 200 it starts at (54, 25) and measures 292 by
    // 150.
    const QRectF oval(w * (1 - 0.73) / 2, h * (1 - 0.75) / 2, 0.73 * w, 0.75 * h);
    const QColor glow = argb(0xFF9E37FF, active ? 0.87 : 0.65);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The glow is blurred on a layer the size of the painter's device window.
    const QTransform origin = painter.worldTransform();
    // blurred() lays its layer down at (0, 0), so the transform is taken off here and given to the
    // layer's drawing instead. With both in force the glow would be shifted twice.
    painter.resetTransform();
    blurred(painter,
            QSizeF(painter.device()->width(), painter.device()->height())
                / painter.device()->devicePixelRatioF(),
            10, [&](QPainter &layer) {
                // The true combines origin with the ratio scale already on the layer. Replacing
                // the transform would lose that scale and draw the glow too small on dense
                // screens.
                layer.setTransform(origin, true);
                layer.setPen(QPen(glow, 11));
                layer.setBrush(Qt::NoBrush);
                layer.drawEllipse(oval);
            });
    painter.setTransform(origin);

    // Each ring lies one step inside the previous one, at least 1 apart in tiny boxes. At a height
    // of 200 the step is 9.6, so the third ring is inset by 19.2.
    const qreal step = std::max(1.0, 0.048 * h);
    const QPointF centre(w / 2, h / 2);
    for (int i = 0; i < 3; ++i) {
        const QRectF ring = oval.adjusted(i * step, i * step, -i * step, -i * step);
        QLinearGradient gradient(ring.left(), 0, ring.right(), 0);
        gradient.setColorAt(0, argb(glow.rgb(), 0.22));
        gradient.setColorAt(0.25, argb(0xFFC677FF, active ? 0.94 : 0.72));
        gradient.setColorAt(0.5, argb(glow.rgb(), 0.28));
        gradient.setColorAt(0.75, argb(0xFFEDB1FF, active ? 0.92 : 0.64));
        gradient.setColorAt(1, argb(glow.rgb(), 0.3));
        painter.save();
        // Moving to the centre and back makes the turn happen about the middle of the box. The
        // three rings turn by about -3.7, 0 and 3.7 degrees.
        painter.translate(centre);
        painter.rotate(qRadiansToDegrees((i - 1) * 0.065));
        painter.translate(-centre);
        painter.setPen(QPen(QBrush(gradient), active ? 2.6 : 1.6));
        painter.setBrush(Qt::NoBrush);
        // The start moves by 2.1 radians per ring, about 120 degrees, so the 27 degree gaps of the
        // three arcs do not line up.
        painter.drawArc(ring, arcAngle(i * 2.1), arcAngle(runeSweep));
        painter.restore();
    }
    painter.restore();
}

void ArenaDiamond::paint(QPainter &painter, QSizeF size) const
{
    const qreal w = size.width();
    if (w <= 0)
        return;
    // Each control point lies nearer the centre than the middle of its straight edge, which bends
    // the sides inward. For a width of 100 the first edge would pass (75, 25), its control point
    // is (63, 37), and the curve passes (69, 31).
    QPainterPath path(QPointF(w / 2, 0));
    path.quadTo(QPointF(0.63 * w, 0.37 * w), QPointF(w, w / 2));
    path.quadTo(QPointF(0.63 * w, 0.63 * w), QPointF(w / 2, w));
    path.quadTo(QPointF(0.37 * w, 0.63 * w), QPointF(0, w / 2));
    path.quadTo(QPointF(0.37 * w, 0.37 * w), QPointF(w / 2, 0));
    path.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QTransform origin = painter.worldTransform();
    painter.resetTransform();
    blurred(painter,
            QSizeF(painter.device()->width(), painter.device()->height())
                / painter.device()->devicePixelRatioF(),
            6, [&](QPainter &layer) {
                // The violet fill is the same in both states; the flag changes only the outline,
                // stroked afterwards so it stays sharp on top of the blur.
                layer.setTransform(origin, true);
                layer.fillPath(path, QColor::fromRgba(0xFFA530FF));
            });
    painter.setTransform(origin);
    painter.strokePath(path, QPen(active ? QColor(Qt::white) : QColor::fromRgba(0xFFE6B2FF), 1.5));
    painter.restore();
}

QPixmap runePixmap(QSize size, bool active, qreal dpr)
{
    if (size.isEmpty())
        return {};
    // The key has to name everything that changes the pixels. A value left out would bring back a
    // picture made for another size, state or ratio.
    const QString key = QStringLiteral("duel-rune:%1x%2:%3:%4")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(active)
                            .arg(dpr);
    const QSize whole = size + QSize(2 * runeMargin, 2 * runeMargin);
    return ui::cachedPicture(key, (QSizeF(whole) * dpr).toSize(), dpr, [&](QPainter &painter) {
        // The box starts at (runeMargin, runeMargin) inside the picture, so a caller draws the
        // pixmap at minus runeMargin to line the ring up with its own box.
        painter.translate(runeMargin, runeMargin);
        ArenaRune{active}.paint(painter, size);
    });
}

QPixmap diamondPixmap(int width, bool active, qreal dpr)
{
    if (width <= 0)
        return {};
    const QString key = QStringLiteral("duel-diamond:%1:%2:%3").arg(width).arg(active).arg(dpr);
    const int whole = width + 2 * diamondMargin;
    // Rounded up so a fraction of a pixel at the edge is not cut off: a width of 64 makes 100 with
    // its margins, and 125 pixels at ratio 1.25.
    return ui::cachedPicture(key, QSize(qCeil(whole * dpr), qCeil(whole * dpr)), dpr,
                             [&](QPainter &painter) {
                                 painter.translate(diamondMargin, diamondMargin);
                                 ArenaDiamond{active}.paint(painter, QSizeF(width, width));
                             });
}

// ---------------------------------------------------------------------------------------------
// ArenaPlate

ArenaPlate::ArenaPlate(QWidget *content, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("arena-plate"));
    setContent(content);
}

void ArenaPlate::setActive(bool active)
{
    // The painters repaint only when the flag changes.
    if (ArenaRune{active}.shouldRepaint(ArenaRune{m_active})) {
        m_active = active;
        // No picture has to be thrown away: the flag is part of the key in layer(), so the next
        // paint picks the other one.
        update();
    }
}

void ArenaPlate::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    // The previous content is only unhooked. It stays a child of the plate, neither hidden nor
    // deleted here, so what becomes of it is up to the caller.
    if (m_content)
        m_content->removeEventFilter(this);
    m_content = content;
    if (m_content) {
        // setParent() hides a widget, hence the show() below; relayout() may hide it again when it
        // is too tall.
        m_content->setParent(this);
        m_content->installEventFilter(this);
        m_content->show();
    }
    relayout();
}

QRectF ArenaPlate::contentBox() const
{
    return QRectF(rect()).adjusted(23, 6, -23, -6);
}

void ArenaPlate::relayout()
{
    if (!m_content)
        return;
    const QRectF space = contentBox();
    const int width = std::max(0, qFloor(space.width()));
    int height = m_content->hasHeightForWidth() ? m_content->heightForWidth(width)
                                                : m_content->sizeHint().height();
    // The content's own limits win over its hint, and an invalid hint height of -1 ends as 0.
    height =
        std::max(0, std::clamp(height, m_content->minimumHeight(), m_content->maximumHeight()));
    m_contentSize = QSize(width, height);
    // A height of 0 takes this branch even when the space is negative, because the other branch
    // divides by the height.
    if (height <= space.height() || height == 0) {
        // It fits: the content's own height, centred in the space.
        m_scale = 1;
        m_content->setGeometry(
            QRectF(space.left(), space.top() + (space.height() - height) / 2, width, height)
                .toRect());
        // Needed after a layout in which the content was too tall and had been hidden.
        m_content->show();
    } else {
        // Taller than the space: laid out at its height, hidden, and drawn scaled down by the
        // plate.
        m_scale = std::max(0.0, space.height()) / height;
        m_content->setGeometry(
            QRect(QPoint(qRound(space.left()), qRound(space.top())), m_contentSize));
        // A widget cannot draw itself scaled, so paintEvent() renders it instead. While hidden it
        // gets no mouse or keyboard input.
        m_content->hide();
    }
    update();
}

QPixmap ArenaPlate::layer() const
{
    const qreal dpr = devicePixelRatioF();
    const QSize box = size();
    // The asset bundle is in the key because the panel picture comes from it; the ring is fetched
    // from its own cache entry.
    const QString key = QStringLiteral("duel-plate:%1x%2:%3:%4:%5")
                            .arg(box.width())
                            .arg(box.height())
                            .arg(m_active)
                            .arg(dpr)
                            .arg(ui::images().bundle());
    return ui::cachedPicture(key, (QSizeF(box) * dpr).toSize(), dpr, [&](QPainter &painter) {
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        ui::drawNineSlice(painter, QRectF(QPointF(0, 0), QSizeF(box)),
                          ui::images().pixmap(panelPicture), panelCentre, 5);
        // The ring's glow stays inside the plate: the plate clips what it paints.
        painter.drawPixmap(QPointF(-runeMargin, -runeMargin), runePixmap(box, m_active, dpr));
    });
}

void ArenaPlate::paintEvent(QPaintEvent *event)
{
    if (size().isEmpty())
        return;
    QPainter painter(this);
    const QPixmap picture = layer();
    const QRect dirty = event->rect();
    // The source rectangle counts the picture's device pixels, the target logical ones: a dirty
    // area at (10, 20) of 100 by 30 reads (20, 40) of 200 by 60 at ratio 2.
    const qreal dpr = picture.devicePixelRatio();
    // Copy only the area asked for: the 250 ms tick repaints the status text, not the plate.
    painter.drawPixmap(dirty, picture,
                       QRectF(QPointF(dirty.topLeft()) * dpr, QSizeF(dirty.size()) * dpr));
    if (m_content && m_scale < 1 && m_scale > 0) {
        const QRectF space = contentBox();
        // Only the width needs centring, as the scaled height fills the space. With a space of 354
        // by 188 and content 235 high the scale is 0.8, the shown width 283.2 and the left edge
        // 58.4.
        const QSizeF shown = QSizeF(m_contentSize) * m_scale;
        painter.translate(space.left() + (space.width() - shown.width()) / 2, space.top());
        painter.scale(m_scale, m_scale);
        // DrawChildren alone leaves out the content's background, so the plate shows through.
        m_content->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
}

void ArenaPlate::resizeEvent(QResizeEvent *)
{
    relayout();
}

bool ArenaPlate::eventFilter(QObject *watched, QEvent *event)
{
    // Sent when something inside the content changes its size wishes. The plate has no layout to
    // react to it, and the event is passed on so the content still arranges itself.
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// RecapPlate

RecapPlate::RecapPlate(QWidget *child, qreal paddingX, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_paddingX(paddingX)
{
    if (m_child) {
        m_child->setParent(this);
        m_child->show();
    }
}

QSize RecapPlate::sizeHint() const
{
    const QSize inner = m_child ? m_child->sizeHint() : QSize();
    // The 16 is the 8 above plus the 8 below that resizeEvent() takes off again; heightForWidth()
    // adds the same, so the three must change together.
    return inner + QSize(qCeil(2 * m_paddingX), 16);
}

bool RecapPlate::hasHeightForWidth() const
{
    return m_child && m_child->hasHeightForWidth();
}

int RecapPlate::heightForWidth(int width) const
{
    if (!m_child)
        return 16;
    return m_child->heightForWidth(std::max(0, qFloor(width - 2 * m_paddingX))) + 16;
}

void paintCachedPlate(QPainter &painter, const QRectF &box, const QString &name,
                      const std::function<void(QPainter &, const QRectF &)> &draw)
{
    if (box.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize whole = box.size().toSize();
    // The draw function is not part of the key, so two different drawings need two names. For the
    // same reason draw must depend on nothing the key leaves out.
    const QString key = QStringLiteral("%1:%2x%3:%4:%5")
                            .arg(name)
                            .arg(whole.width())
                            .arg(whole.height())
                            .arg(dpr)
                            .arg(ui::images().bundle());
    const QPixmap plate =
        ui::cachedPicture(key, (QSizeF(whole) * dpr).toSize(), dpr, [&](QPainter &plainter) {
            plainter.setRenderHint(QPainter::SmoothPixmapTransform);
            draw(plainter, QRectF(QPointF(0, 0), QSizeF(whole)));
        });
    // The picture has the box's size rounded to whole units and is not stretched to a fractional
    // box.
    painter.drawPixmap(box.topLeft(), plate);
}

void RecapPlate::paint(QPainter &painter, const QRectF &box)
{
    paintCachedPlate(
        painter, box, QStringLiteral("duel-recap"), [](QPainter &plate, const QRectF &whole) {
            ui::drawNineSlice(plate, whole, ui::images().pixmap(panelPicture), panelCentre, 9);
        });
}

void RecapPlate::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect());
}

void RecapPlate::resizeEvent(QResizeEvent *)
{
    if (!m_child)
        return;
    const QRectF inner = QRectF(rect()).adjusted(m_paddingX, 8, -m_paddingX, -8);
    const QSize hint = m_child->sizeHint();
    // A child that wraps is measured at the floored inner width; otherwise its hint counts. Either
    // way it is capped at the inner height and centred: a child 40 high in a plate 116 high starts
    // at 38.
    const qreal height = m_child->hasHeightForWidth()
                             ? m_child->heightForWidth(qFloor(inner.width()))
                             : std::min<qreal>(hint.height(), inner.height());
    const qreal h = std::min(height, inner.height());
    m_child->setGeometry(
        QRectF(inner.left(), inner.top() + (inner.height() - h) / 2, inner.width(), h).toRect());
}

// ---------------------------------------------------------------------------------------------
// Card aura

namespace aura {

namespace {
const QColor colour = QColor::fromRgba(0xFFB851FF);
// margin() and pixmap() must use the same sigma, or the glow would be drawn off its card.
constexpr qreal sigma = 6;
} // namespace

int margin()
{
    return ui::glowMargin(sigma);
}

QPixmap pixmap(QSizeF cardSize)
{
    if (cardSize.width() < minimumSize || cardSize.height() <= 0)
        return {};
    const QPixmap frame = ui::images().pixmap(ui::chrome::thinFrame);
    // Without the frame picture there is nothing to blur; paint() draws nothing for a null result.
    if (frame.isNull())
        return {};
    return ui::glowPixmap(frame, cardSize.toSize(), colour, sigma, true,
                          ui::chrome::thinFrameCentre, 5);
}

void paint(QPainter &painter, const QRectF &cardBox)
{
    const QPixmap glow = pixmap(cardBox.size());
    if (glow.isNull())
        return;
    const int m = margin();
    painter.drawPixmap(cardBox.topLeft() - QPointF(m, m), glow);
}

} // namespace aura

CardAura::CardAura(QWidget *child, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_size(size)
{
    setAttribute(Qt::WA_NoSystemBackground);
    if (m_child) {
        m_child->setParent(this);
        m_child->show();
    }
}

void CardAura::setSize(qreal size)
{
    if (size == m_size)
        return;
    // This size only decides whether the card glows: 60 does, 59 does not. The widget's geometry
    // and the child's are left alone.
    m_size = size;
    update();
}

void CardAura::setCardGeometry(const QRect &rect)
{
    const int m = aura::margin();
    setGeometry(rect.adjusted(-m, -m, m, m));
    // Laid out now: a hidden widget gets its resize event only when shown.
    if (m_child)
        m_child->setGeometry(QRect(QPoint(m, m), rect.size()));
}

QRect CardAura::cardGeometry() const
{
    const int m = aura::margin();
    // The exact inverse of setCardGeometry(), so a rectangle set there is read back unchanged.
    return geometry().adjusted(m, m, -m, -m);
}

void CardAura::paintEvent(QPaintEvent *)
{
    if (!glows())
        return;
    QPainter painter(this);
    const int m = aura::margin();
    aura::paint(painter, QRectF(rect()).adjusted(m, m, -m, -m));
}

void CardAura::resizeEvent(QResizeEvent *)
{
    const int m = aura::margin();
    if (m_child)
        m_child->setGeometry(rect().adjusted(m, m, -m, -m));
}

// ---------------------------------------------------------------------------------------------
// Divider

DuelDividerLine::DuelDividerLine(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(27, 14);
}

void DuelDividerLine::paint(QPainter &painter, const QRectF &box)
{
    // DuelDivider paints two lines with one painter, so the move and turn below must not leak into
    // the second.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor gold = ui::palette::gold;
    QLinearGradient line(box.left(), 0, box.right(), 0);
    line.setColorAt(0, argb(gold.rgb(), 0));
    line.setColorAt(0.5, gold);
    line.setColorAt(1, argb(gold.rgb(), 0));
    const QPointF centre = box.center();
    painter.fillRect(QRectF(box.left(), centre.y() - 0.5, box.width(), 1), line);
    painter.translate(centre);
    painter.rotate(45);
    // A square of 4 turned by 45 degrees, about 5.7 from corner to corner.
    painter.fillRect(QRectF(-2, -2, 4, 4), gold);
    painter.restore();
}

void DuelDividerLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect());
}

DuelDivider::DuelDivider(QString text, ui::TextStyle style, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_style(std::move(style))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Reads the member, because the parameter has been moved from by now.
    setAccessibleName(m_text);
}

void DuelDivider::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

QSize DuelDivider::sizeHint() const
{
    const QSizeF text = ui::measureText(m_style, m_text);
    // Two lines of 27 and two gaps of 9 make 72 besides the text: a text 80 wide asks for 152.
    return QSize(qCeil(2 * 27 + 2 * 9 + text.width()), std::max(14, qCeil(text.height())));
}

void DuelDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QSizeF natural = ui::measureText(m_style, m_text);
    // The text shrinks when the row is narrower than its content; the lines keep their size.
    const qreal textWidth = std::max(0.0, std::min(natural.width(), width() - 2 * (27 + 9.0)));
    // The row is centred. At width 200 with a text of 80 the lines start at 24 and 149 and the
    // text at 60; at width 120 the text gets 48 and the row starts at 0.
    const qreal left = (width() - (textWidth + 2 * (27 + 9))) / 2;
    const qreal middle = height() / 2.0;
    DuelDividerLine::paint(painter, QRectF(left, middle - 7, 27, 14));
    ui::drawText(painter, QRectF(left + 36, 0, textWidth, height()), m_style, m_text,
                 Qt::AlignCenter, ui::TextFit::SingleLine);
    DuelDividerLine::paint(painter, QRectF(left + 36 + textWidth + 9, middle - 7, 27, 14));
}

} // namespace duel
