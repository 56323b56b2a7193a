#pragma once

#include "app/duel/painted_layer.h"

#include <QString>
#include <QWidget>

namespace duel {

// The notes line under the battlefield: "drag to play" between two gold divider lines while a
// card may be played (an empty line of the same height otherwise), then the tutorial hint and
// the observation of the other side's last set-aside card when there are.
class ChoiceNote final : public QWidget
{
    Q_OBJECT

public:
    struct Content
    {
        QString hint;        // "drag to play", or empty
        QString tutorial;    // tutorial hint, or empty
        QString observation; // observation line, or empty
        bool narrow = false;
        bool italic = false;
        bool operator==(const Content &) const = default;
    };
    explicit ChoiceNote(QWidget *parent = nullptr);
    void setContent(Content content);
    const Content &content() const { return m_content; }
    // The height the content needs in a width.
    static qreal heightFor(const Content &content, qreal width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Content m_content;
    PaintedLayer m_layer{2}; // with and without the hint, as play opens and closes
};

// Paints a divider line: a line fading in and out of gold with a small gold diamond on it.
void paintDividerLine(QPainter &painter, const QRectF &box);

} // namespace duel
