/*
 * Draws a vertical scroll bar and handles its mouse input without the style's help. Reads and
 * changes of the position go through shown(), which is the followed bar or, without one, this bar
 * itself. thumb() turns range, page and position into a rectangle used for both painting and hit
 * testing. A drag runs from press to release: the press stores the grab point, moves turn the
 * pointer's height back into a position, and the release clears it.
 */
#include "app/kit/scroll_bar.h"

#include "app/kit/theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace ui {

ScrollBar::ScrollBar(QWidget *parent)
    : QScrollBar(Qt::Vertical, parent)
{
    // The gaps around the track are left unpainted, so what lies behind the bar has to be drawn
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ScrollBar::follow(QScrollBar *source)
{
    // Dropping the old connections first keeps a bar that is no longer followed from repainting
    // this one.
    disconnect(m_valueConnection);
    disconnect(m_rangeConnection);
    m_source = source;
    if (source) {
        m_valueConnection =
            connect(source, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
        m_rangeConnection =
            connect(source, &QScrollBar::rangeChanged, this, qOverload<>(&QWidget::update));
    }
    update();
}

const QAbstractSlider &ScrollBar::shown() const
{
    if (m_source)
        return *m_source;
    return *this;
}

QAbstractSlider &ScrollBar::shown()
{
    if (m_source)
        return *m_source;
    return *this;
}

QRect ScrollBar::track() const
{
    return rect().adjusted(0, endGap, -edgeGap, -endGap);
}

QRectF ScrollBar::thumb() const
{
    const QRectF area = QRectF(track()).adjusted(thumbInset, thumbInset, -thumbInset, -thumbInset);
    const QAbstractSlider &bar = shown();
    // A page of at least 1 keeps the thumb's share of the track above zero.
    const qreal page = std::max(1, bar.pageStep());
    const qreal range = qreal(bar.maximum()) - bar.minimum();
    // The thumb covers the page's share of the content: height 200, page 100 and range 300 give
    // 200 * 100 / 400 = 50. The lower bound is capped at the height because clamp needs its bounds
    // in order, even on a very short bar.
    const qreal length =
        range <= 0 ? area.height()
                   : std::clamp<qreal>(area.height() * page / (range + page),
                                       std::min<qreal>(minThumb, area.height()), area.height());
    const qreal travel = area.height() - length;
    // With 150 left to travel, position 150 of 300 puts the thumb 75 down.
    const qreal at = range <= 0 ? 0 : travel * (bar.sliderPosition() - bar.minimum()) / range;
    return QRectF(area.left(), area.top() + at, std::max<qreal>(0, area.width()), length);
}

QSize ScrollBar::sizeHint() const
{
    // The hint comes to 8 by 40: 6 + 2 wide and 12 + 24 + 4 high, just enough for the shortest
    // thumb.
    return {trackWidth + edgeGap, 2 * endGap + minThumb + 2 * thumbInset};
}

void ScrollBar::paintEvent(QPaintEvent *)
{
    // Square, unblended edges: at a few pixels wide a rounded corner only blurs the track.
    QPainter painter(this);
    const QRect box = track();
    if (box.width() <= 0 || box.height() <= 0)
        return;
    painter.fillRect(box, palette::scrollTrackEdge);
    painter.fillRect(box.adjusted(1, 1, -1, -1), palette::scrollTrack);
    const QRectF handle = thumb();
    if (handle.width() > 0 && handle.height() > 0)
        painter.fillRect(handle.toRect(), palette::scrollThumb);
}

void ScrollBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    const QRectF handle = thumb();
    const qreal y = event->position().y();
    if (y >= handle.top() && y < handle.bottom()) {
        m_grab = y - handle.top();
        shown().setSliderDown(true);
        return;
    }
    // A press beside the thumb pages towards it.
    shown().triggerAction(y < handle.top() ? SliderPageStepSub : SliderPageStepAdd);
}

void ScrollBar::mouseMoveEvent(QMouseEvent *event)
{
    // This tests whether a grab exists, not its value; a thumb taken at its very top stores 0 and
    // still drags.
    if (!m_grab) {
        event->ignore();
        return;
    }
    event->accept();
    QAbstractSlider &bar = shown();
    const QRectF handle = thumb();
    // Top and height must match the area in thumb(), since the next lines invert its formula.
    const QRectF area = QRectF(track()).adjusted(0, thumbInset, 0, -thumbInset);
    const qreal travel = area.height() - handle.height();
    const qreal range = qreal(bar.maximum()) - bar.minimum();
    if (travel <= 0 || range <= 0)
        return;
    // Subtracting the grab point keeps the thumb from jumping to the pointer. An offset of 75 in a
    // travel of 150 over range 300 gives position 150 above the minimum.
    const qreal at = std::clamp<qreal>(event->position().y() - *m_grab - area.top(), 0, travel);
    bar.setSliderPosition(bar.minimum() + qRound(range * at / travel));
    // A bar without tracking sends no valueChanged during a drag, so the repaint is asked for
    // here.
    update();
}

void ScrollBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_grab) {
        event->ignore();
        return;
    }
    event->accept();
    m_grab.reset();
    // Ending the slider-down state also commits the dragged position when tracking is off.
    shown().setSliderDown(false);
}

} // namespace ui
