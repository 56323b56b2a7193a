#pragma once

#include "app/duel/painted_layer.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class GameController;

namespace duel {

// A duel utility button on the secondary button art: labelled, its glyph and text; unlabelled,
// its glyph alone. The text is its tooltip either way.
class UtilityButton final : public QAbstractButton
{
    Q_OBJECT

public:
    UtilityButton(QString icon, std::function<void()> onPressed, QWidget *parent = nullptr);
    void setLabel(const QString &text, bool labelled);
    bool labelled() const { return m_labelled; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    bool m_labelled = false;
    PaintedLayer m_layer;
};

// The discard pile's row ("discard-pile"): the layers icon and the count; in the reveal phase a
// cell before them that says the unplayed card went to the pile when its flight is not shown.
class DiscardPile final : public QWidget
{
    Q_OBJECT

public:
    struct Content
    {
        QString count;     // "Discard: n"
        QString note;      // the unplayed-card line, or empty
        bool full = false; // takes the whole width (reveal phase)
        bool operator==(const Content &) const = default;
    };
    explicit DiscardPile(QWidget *parent = nullptr);
    void setContent(Content content);
    const Content &content() const { return m_content; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Content m_content;
};

// The utility bar under the hand: the menu button (wide layouts), the deck's remaining cards, the
// discard pile, and the rules and deck-details buttons.
class UtilityBar final : public QWidget
{
    Q_OBJECT

public:
    struct Content
    {
        QString menu, rules, details;
        QString remaining;
        std::optional<QString> discard; // the discard pile's count text, none: no pile shown
        bool narrow = false;
        bool labelled = false;
        bool operator==(const Content &) const = default;
    };
    UtilityBar(std::function<void()> openMenu, std::function<void()> openRules,
               std::function<void()> openDeck, QWidget *parent = nullptr);
    void setContent(Content content);
    const Content &content() const { return m_content; }
    UtilityButton *menuButton() const { return m_menu; }
    UtilityButton *rulesButton() const { return m_rules; }
    UtilityButton *detailsButton() const { return m_details; }
    DiscardPile *discardPile() const { return m_pile; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    Content m_content;
    UtilityButton *m_menu;
    UtilityButton *m_rules;
    UtilityButton *m_details;
    DiscardPile *m_pile;
    QRectF m_remaining;
};

// The deck details: each card of the hand as it is now (its name, type rule and effect), the
// ability limit and a close button, in the duel dialog. Nothing opens for an empty hand.
void showCardDetails(QWidget *context, const std::shared_ptr<GameController> &controller);

} // namespace duel
