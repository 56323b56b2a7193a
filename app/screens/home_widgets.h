#pragma once

#include "app/kit/cards.h"
#include "app/kit/widgets.h"

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class GameController;
class QPainter;

namespace screens {

// The home screen's layout rules (home.h) decide these widgets' looks.
struct HomeLayout;
struct MenuTileLook;

// The home pictures have their own art (the primary button's crossed swords, the tiles' book and
// friends) from this share of their width on; texts keep left of it where they can. Shared by the
// primary button's look (home.cpp) and the tiles' titles.
inline constexpr qreal pictureArtStart = 0.62;

// A plate picture stretched to fill the box and drawn 1.38 times taller about its centre,
// clipped to the box; tiles and the result screen paint it behind their content.
class HomePlate final : public QWidget
{
    Q_OBJECT

public:
    explicit HomePlate(QString picture, qreal opacity = 1, QWidget *parent = nullptr);
    QString picture() const { return m_picture; }
    // Paints picture that way into box.
    static void paint(QPainter &painter, const QRectF &box, const QPixmap &picture,
                      qreal opacity = 1);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_picture;
    qreal m_opacity;
};

// A large menu button: its plate behind a glyph, the title and a chevron.
class HomeMenuTile final : public QAbstractButton
{
    Q_OBJECT

public:
    HomeMenuTile(QString title, QString plate, QString icon, std::function<void()> onPressed,
                 qreal minHeight, std::optional<qreal> maxTitleWidth = {},
                 QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    void setMinHeight(qreal minHeight);
    void setMaxTitleWidth(std::optional<qreal> maxTitleWidth);
    MenuTileLook look(qreal width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_plate;
    QString m_icon;
    qreal m_minHeight;
    std::optional<qreal> m_maxTitleWidth;
};

// The chosen deck as one button: its schools' cards, "selected deck", the champion's name, the
// schools' names and a change-deck link.
class HomeDeckStrip final : public QAbstractButton
{
    Q_OBJECT

public:
    struct Content
    {
        QString label; // "selected deck"
        QString champion;
        QStringList schools;
        QString schoolNames;
        QString changeDeck;
        bool operator==(const Content &) const = default;
    };
    explicit HomeDeckStrip(std::function<void()> onPressed, QWidget *parent = nullptr);

    void setContent(Content content);
    const Content &content() const { return m_content; }
    void setWide(bool wide);
    // The width of one card for a strip width.
    qreal cardWidth(qreal stripWidth) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Content m_content;
    bool m_wide = false;
};

// A footer button: an icon and its label, centred, side by side or the icon above.
class HomeFooterButton final : public QAbstractButton
{
    Q_OBJECT

public:
    // A plain colour draws the icon as a plain icon in it; none draws the glyph picture.
    HomeFooterButton(QString label, QString icon, std::optional<QColor> plainColour,
                     std::function<void()> onPressed, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    void setLabel(const QString &label);
    void setLook(qreal iconSize, qreal fontSize, bool upright);
    bool upright() const { return m_upright; }
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

    // Where the icon and the label go in a button of a size, and the height its label needs at
    // that width: measured once for both the height asked for and the painting, so the label
    // never wraps into more lines than it was given room for.
    struct Placement
    {
        QRectF icon;
        QRectF label;
        qreal height = 0;
    };
    Placement placement(QSizeF size) const;
    ui::TextStyle labelStyle() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QString m_icon;
    std::optional<QColor> m_plainColour;
    qreal m_iconSize = 21;
    qreal m_fontSize = 18;
    bool m_upright = false;
};

// The hero: the chosen deck's champion figure and the game logo, placed about the hero's box with
// the overhangs of its layout. It takes no input and lies under the menu, so what overhangs never
// covers a control.
class HomeHero final : public QWidget
{
    Q_OBJECT

public:
    explicit HomeHero(std::weak_ptr<GameController> controller, QWidget *parent = nullptr);

    // Shows characterId's figure for deckId (none for an empty character or a box with no room)
    // and the logo, about heroBox (in the parent's coordinates). A new deck makes a new figure,
    // keyed "home-hero-" + the deck, so its picture recovery starts over.
    void place(const QRectF &heroBox, const HomeLayout &layout, const QString &deckId,
               const QString &characterId);
    ui::ChampionFigure *figure() const { return m_figure; }
    ui::GameLogo *logo() const { return m_logo; }
    QRectF heroBox() const { return m_heroBox; }

private:
    std::weak_ptr<GameController> m_controller;
    QPointer<ui::ChampionFigure> m_figure;
    QString m_figureKey;
    ui::GameLogo *m_logo = nullptr;
    QRectF m_heroBox;
};

} // namespace screens
