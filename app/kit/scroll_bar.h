#pragma once

#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QScrollBar>

#include <optional>

namespace ui {

// The game's vertical scroll bar: a gold thumb in a dark, bronze-edged track, without arrow
// buttons. A scroll area takes it as its own bar (QAbstractScrollArea::setVerticalScrollBar); a
// page that lays a bar over a list's edge lets it follow the list's own, hidden bar, whose range,
// page and position it then shows and moves. Its look, size and thumb do not depend on the style.
class ScrollBar final : public QScrollBar
{
    Q_OBJECT

public:
    // The track leaves endGap free above and below and edgeGap at its right; a bar of its size
    // hint has a track trackWidth wide. The thumb sits thumbInset inside the track's outer edge and
    // is never shorter than minThumb.
    static constexpr int endGap = 6;
    static constexpr int edgeGap = 2;
    static constexpr int trackWidth = 6;
    static constexpr int thumbInset = 2;
    static constexpr int minThumb = 24;

    explicit ScrollBar(QWidget *parent = nullptr);

    // Shows and moves source's position instead of its own (none: its own again).
    void follow(QScrollBar *source);
    // The track's box and the thumb's box, in the bar's coordinates.
    QRect track() const;
    QRectF thumb() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The bar whose range, page and position are shown: the followed one, else this one.
    const QAbstractSlider &shown() const;
    QAbstractSlider &shown();

    QPointer<QScrollBar> m_source;
    QMetaObject::Connection m_valueConnection;
    QMetaObject::Connection m_rangeConnection;
    // While the thumb is dragged: where in the thumb it was taken.
    std::optional<qreal> m_grab;
};

} // namespace ui
