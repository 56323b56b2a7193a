#pragma once

#include <QAbstractButton>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace ui {
class Portrait;
} // namespace ui

namespace screens {

// Shared by the tiles and the deck page (deck.cpp): the tiles' resting scale and corner radius
// (the page paints the selected tile's glow), the gold divider (also the page's header) and the
// schools row (also the page's footer).
inline constexpr qreal idleScale = 0.985;
inline constexpr qreal tileRadius = 17;

void paintGoldDivider(QPainter &painter, const QRectF &box);

// A deck's schools as a wrap: each school's badge, a gap and its name, a gold "/" before every
// school but the first; items centred on their run, the runs centred or at the start.
struct SchoolsLook
{
    qreal text = 24;
    qreal badge = 47;
    bool start = false;
};

qreal schoolsRowHeight(const QStringList &schools, const QStringList &names,
                       const SchoolsLook &look, qreal width);
qreal schoolsRowWidth(const QStringList &schools, const QStringList &names,
                      const SchoolsLook &look);
void paintSchoolsRow(QPainter &painter, const QRectF &box, const QStringList &schools,
                     const QStringList &names, const SchoolsLook &look);

// One deck's tile: the champion's portrait, name, schools and quote in a rounded frame, with the
// selected badge on the chosen deck. A press chooses the deck. A button for accessibility,
// marked selected on the chosen deck.
class DeckChoice final : public QAbstractButton
{
    Q_OBJECT

public:
    struct Content
    {
        QString deckId;
        QString characterId;
        QString name;
        QStringList schools;
        QStringList schoolNames;
        QString quote;
        QString selectedWord;
        bool operator==(const Content &) const = default;
    };

    explicit DeckChoice(Content content, QWidget *parent = nullptr);

    const Content &content() const { return m_content; }
    void setContent(Content content);
    QString deckId() const { return m_content.deckId; }
    bool isSelected() const { return m_selected; }
    // Selects or deselects; the tile grows to full size (or shrinks a little) over 170 ms, at once
    // when instant.
    void setSelected(bool selected, bool instant);
    // The tile's size class and width; the height follows from them.
    void setLook(bool narrow, bool large, qreal tileWidth);
    int tileHeight() const;
    bool showsLabel() const;
    qreal scale() const { return m_scale; }
    ui::Portrait *portrait() const;
    // The selected badge's box in the tile (empty when not selected).
    QRectF badgeBox() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    class Overlay;
    struct Geometry;
    Geometry boxes() const;
    // Smooth painting, scaled by the tile's scale about its centre.
    void scalePainter(QPainter &painter) const;
    // The selected badge and the focus ring, painted above the portrait.
    void paintOverlay(QPainter &painter);
    void placePortrait();
    void applyAccessibleName();
    QSizeF badgeSize() const;

    Content m_content;
    bool m_selected = false;
    bool m_narrow = false;
    bool m_large = false;
    qreal m_tileWidth = 300;
    qreal m_scale = 0.985;
    QWidget *m_portraitBox = nullptr;
    ui::Portrait *m_portrait = nullptr;
    QVariantAnimation *m_animation = nullptr;
    QWidget *m_overlay = nullptr;
};

} // namespace screens
