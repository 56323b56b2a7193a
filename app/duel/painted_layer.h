#pragma once

#include "app/kit/display.h"
#include "app/kit/images.h"

#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace duel {

// A widget's painting kept as a picture: drawn once for each size, pixel ratio, text scale, asset
// bundle and key (a text naming everything else the painting shows) and copied on later paints. A
// frame that repaints the whole duel then copies pictures instead of filtering scaled art and
// shaping text again. Only for painting that composes over what lies beneath (the painter's default
// mode), which a transparent picture copied over it reproduces.
//
// A layer keeps the pictures of its last few keys (one unless made with more), so a widget that
// goes back and forth between a few looks copies each after its first time. A key painted with
// keep false (a passing look, such as a step of an animation) takes one extra place of its own
// and never pushes out the kept ones.
class PaintedLayer
{
public:
    explicit PaintedLayer(int kept = 1)
        : m_kept(std::max(1, kept))
    {}

    // Copies the picture for key into the widget, drawing it first through draw(QPainter &) when
    // the size, the pixel ratio or the key changed; opacity applies to the whole picture.
    template<typename Draw>
    void paint(QWidget &widget, const QString &key, Draw &&draw, qreal opacity = 1,
               bool keep = true)
    {
        if (widget.width() <= 0 || widget.height() <= 0) {
            return;
        }
        const qreal ratio = widget.devicePixelRatioF();
        const double textScale = ui::displaySettings().textScale();
        const quint64 bundle = ui::images().bundle();
        if (m_size != widget.size() || m_ratio != ratio || m_textScale != textScale
            || m_bundle != bundle) {
            m_pictures.clear();
            m_size = widget.size();
            m_ratio = ratio;
            m_textScale = textScale;
            m_bundle = bundle;
        }
        auto found = std::find_if(m_pictures.begin(), m_pictures.end(),
                                  [&key](const Picture &picture) { return picture.key == key; });
        if (found == m_pictures.end()) {
            Picture made{key, QPixmap((QSizeF(widget.size()) * ratio).toSize()), keep};
            made.picture.setDevicePixelRatio(ratio);
            made.picture.fill(Qt::transparent);
            QPainter painter(&made.picture);
            painter.setFont(widget.font());
            painter.setPen(widget.palette().color(widget.foregroundRole()));
            draw(painter);
            painter.end();
            // A passing picture gives its place to the next one.
            std::erase_if(m_pictures, [](const Picture &picture) { return !picture.kept; });
            m_pictures.insert(m_pictures.begin(), std::move(made));
            found = m_pictures.begin();
        } else if (keep && found != m_pictures.begin()) {
            std::rotate(m_pictures.begin(), found, found + 1);
            found = m_pictures.begin();
        }
        const QPixmap picture = found->picture;
        const auto kept = std::count_if(m_pictures.begin(), m_pictures.end(),
                                        [](const Picture &picture) { return picture.kept; });
        if (kept > m_kept) {
            // The kept picture used longest ago goes.
            const auto last = std::find_if(m_pictures.rbegin(), m_pictures.rend(),
                                           [](const Picture &picture) { return picture.kept; });
            m_pictures.erase(std::next(last).base());
        }
        if (opacity <= 0 || picture.isNull()) {
            return;
        }
        QPainter painter(&widget);
        painter.setOpacity(opacity);
        painter.drawPixmap(QPointF(0, 0), picture);
    }

    // Forgets the pictures (the next paint draws again).
    void clear() { m_pictures.clear(); }

private:
    struct Picture
    {
        QString key;
        QPixmap picture;
        bool kept = true;
    };

    int m_kept = 1;
    std::vector<Picture> m_pictures; // the one used last first
    QSize m_size;
    qreal m_ratio = 0;
    double m_textScale = 0;
    quint64 m_bundle = 0;
};

} // namespace duel
