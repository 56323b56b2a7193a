#pragma once

#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace media {

// The media key a champion's portrait names for its idle media.
QString idleMediaKey(const QString &characterId);

// What stands where a portrait's idle media would play: the still picture only, covering the
// whole area. Nothing is fetched or played for the media key, whatever the catalogue holds.
class IdleMedia final
{
public:
    IdleMedia() = default;
    IdleMedia(QString mediaKey, QPixmap still)
        : m_mediaKey(std::move(mediaKey))
        , m_still(std::move(still))
    {}

    const QString &mediaKey() const noexcept { return m_mediaKey; }
    const QPixmap &still() const noexcept { return m_still; }
    // Paints the still over box, cropped to cover it and centred; nothing without a still.
    void paint(QPainter &painter, const QRectF &box) const;

private:
    QString m_mediaKey;
    QPixmap m_still;
};

} // namespace media
