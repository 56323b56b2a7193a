#include "app/duel/notes.h"

#include "app/duel/arena.h"
#include "app/duel/battle_screen_text.h"
#include "app/kit/paint.h"
#include "app/kit/theme.h"

#include <QAccessible>
#include <QPainter>

#include <algorithm>

namespace duel {

namespace {

qreal hintSize(bool narrow)
{
    return narrow ? 17 : 29;
}

ui::TextStyle smallStyle()
{
    return ui::bodyStyle(11, 400, 0, ui::palette::lightText);
}

} // namespace

void paintDividerLine(QPainter &painter, const QRectF &box)
{
    DuelDividerLine::paint(painter, box);
}

ChoiceNote::ChoiceNote(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("battle-note"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChoiceNote::setContent(Content content)
{
    // Equal content returns before the accessible name and the repaint, so setting it again on a
    // refresh costs a comparison.
    if (content == m_content) {
        return;
    }
    m_content = std::move(content);
    // simplified() removes the spaces that empty parts leave behind: with the tutorial text alone,
    // the join gives a space on both sides of it.
    setAccessibleName(QStringList{m_content.hint, m_content.tutorial, m_content.observation}
                          .join(QLatin1Char(' '))
                          .simplified());
    update();
}

qreal ChoiceNote::heightFor(const Content &content, qreal width)
{
    // The hint's line is counted without looking at the hint, so the lines below keep their place
    // when it comes and goes.
    qreal height = ui::lineHeightOf(duelText(hintSize(content.narrow), content.italic));
    const qreal inner = std::max(0.0, width - 16);
    for (const QString &line : {content.tutorial, content.observation}) {
        if (!line.isEmpty()) {
            height += ui::measureText(smallStyle(), line, inner).height();
        }
    }
    return height;
}

void ChoiceNote::paintEvent(QPaintEvent *)
{
    // The two flags become one digit, 0 to 3, so the four forms have different keys; narrow and
    // italic together give 3.
    m_layer.paint(
        *this,
        QStringList{m_content.hint, m_content.tutorial, m_content.observation,
                    QString::number(int(m_content.narrow) + 2 * int(m_content.italic))}
            .join(QLatin1Char('|')),
        [&](QPainter &painter) {
            const qreal size = hintSize(m_content.narrow);
            const qreal lineHeight = ui::lineHeightOf(duelText(size, m_content.italic));
            qreal top = 0;
            if (!m_content.hint.isEmpty()) {
                // The text between two divider lines, the row as wide as its content.
                const qreal lineWidth = 27;
                const qreal gap = 9;
                // Both lines and gaps take 72, so a note 300 wide leaves 228 for the text, which
                // is fitted into that room when it is longer.
                const qreal room = std::max(0.0, width() - 2 * (lineWidth + gap));
                const qreal textWidth =
                    std::min(room, duelTextWidth(m_content.hint, size, m_content.italic) + 2);
                const qreal left = (width() - textWidth) / 2;
                paintDividerLine(painter, QRectF(left - gap - lineWidth,
                                                 top + (lineHeight - 14) / 2, lineWidth, 14));
                paintDividerLine(painter, QRectF(left + textWidth + gap,
                                                 top + (lineHeight - 14) / 2, lineWidth, 14));
                DuelTextOptions options;
                options.italic = m_content.italic;
                options.fit = true;
                paintDuelText(painter, QRectF(left, top, textWidth, lineHeight), m_content.hint,
                              size, options);
            }
            top += lineHeight;
            for (const QString &line : {m_content.tutorial, m_content.observation}) {
                if (line.isEmpty()) {
                    continue;
                }
                const QRectF box(8, top, std::max(0.0, width() - 16.0), height() - top);
                // The height drawText returns moves the next line down, so a wrapped tutorial
                // pushes the observation below it.
                top +=
                    ui::drawText(painter, box, smallStyle(), line, Qt::AlignHCenter | Qt::AlignTop);
            }
        });
}

} // namespace duel
