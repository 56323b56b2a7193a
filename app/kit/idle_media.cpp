/*
 * Builds an idle-media key from a character's id and paints the still; painting ignores the key.
 */
#include "app/kit/idle_media.h"

#include "app/kit/paint.h"

namespace media {

QString idleMediaKey(const QString &characterId)
{
    return QStringLiteral("champion.%1.idle").arg(characterId);
}

void IdleMedia::paint(QPainter &painter, const QRectF &box) const
{
    ui::drawCover(painter, box, m_still, Qt::AlignCenter);
}

} // namespace media
