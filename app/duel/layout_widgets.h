#pragma once

#include "app/duel/painted_layer.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

// The pieces only the duel layouts use: the turn clock, the round label and the health plates.
// Each is painted from a small content value the screen sets; setting the same content again
// repaints nothing.
namespace duel {

// The turn clock: the dial picture with the seconds over it, light while more than 5 seconds
// remain and red at 5 or fewer.
class TimerFace final : public QWidget
{
    Q_OBJECT

public:
    explicit TimerFace(QWidget *parent = nullptr);
    void setContent(const QString &text, int seconds);
    QString text() const { return m_text; }
    QColor textColour() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_seconds = 0;
};

// "Round n" (or "Reveal n"), scaled down to fit; on a parchment strip in dark ink when backed.
class RoundLabel final : public QWidget
{
    Q_OBJECT

public:
    explicit RoundLabel(QWidget *parent = nullptr);
    void setContent(const QString &text, qreal size, bool parchment);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    qreal m_size = 29;
    bool m_parchment = false;
    PaintedLayer m_layer;
};

// One seat's plate: its owner, its schools' badges, its health and a bar on the shared scale.
class HealthPlate final : public QWidget
{
    Q_OBJECT

public:
    struct Content
    {
        QString owner;
        QStringList schools;
        QStringList schoolNames; // the schools' names in the player's language, for accessibility
        QString health;
        qreal fraction = 0;
        qreal size = 30;
        bool operator==(const Content &) const = default;
    };
    HealthPlate(bool opponent, QWidget *parent = nullptr);
    void setContent(Content content);
    const Content &content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Bar;
    // Where the row above the bar puts the owner, each school's badge and the health.
    struct RowLook
    {
        QRectF owner;
        QList<QRectF> badges;
        QRectF health;
    };
    RowLook rowLook() const;
    void placeBadgeMarkers();

    Content m_content;
    Bar *m_bar = nullptr;
    QList<QWidget *> m_badgeMarkers;
    PaintedLayer m_layer;
};

} // namespace duel
