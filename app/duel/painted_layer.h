#pragma once

#include "app/kit/display.h"
#include "app/kit/images.h"

#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace duel {

// A widget's painting kept as a picture: drawn once for each size, pixel ratio, text scale, asset
// bundle and key (a text naming everything else the painting shows) and copied on later paints. A
// frame that repaints the whole duel then copies pictures instead of filtering scaled art and
// shaping text again. Only for painting that composes over what lies beneath (the painter's default
// mode), which a transparent picture copied over it reproduces.
class PaintedLayer
{
public:
    // Copies the picture for key into the widget, drawing it first through draw(QPainter &) when
    // the size, the pixel ratio or the key changed; opacity applies to the whole picture.
    template<typename Draw>
    void paint(QWidget &widget, const QString &key, Draw &&draw, qreal opacity = 1)
    {
        if (widget.width() <= 0 || widget.height() <= 0) {
            return;
        }
        const qreal ratio = widget.devicePixelRatioF();
        const double textScale = ui::displaySettings().textScale();
        const quint64 bundle = ui::images().bundle();
        if (m_picture.isNull() || m_key != key || m_size != widget.size() || m_ratio != ratio
            || m_textScale != textScale || m_bundle != bundle) {
            m_picture = QPixmap((QSizeF(widget.size()) * ratio).toSize());
            m_picture.setDevicePixelRatio(ratio);
            m_picture.fill(Qt::transparent);
            QPainter painter(&m_picture);
            painter.setFont(widget.font());
            painter.setPen(widget.palette().color(widget.foregroundRole()));
            draw(painter);
            painter.end();
            m_key = key;
            m_size = widget.size();
            m_ratio = ratio;
            m_textScale = textScale;
            m_bundle = bundle;
        }
        if (opacity <= 0 || m_picture.isNull()) {
            return;
        }
        QPainter painter(&widget);
        painter.setOpacity(opacity);
        painter.drawPixmap(QPointF(0, 0), m_picture);
    }

    // Forgets the picture (the next paint draws it again).
    void clear() { m_picture = QPixmap(); }

private:
    QPixmap m_picture;
    QString m_key;
    QSize m_size;
    qreal m_ratio = 0;
    double m_textScale = 0;
    quint64 m_bundle = 0;
};

} // namespace duel
