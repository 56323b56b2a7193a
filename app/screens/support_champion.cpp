/*
 * Shows the champion of the selected deck in a panel, with its schools and, when a callback is
 * given, a button to change the deck. Text and identity come from the model's functions: read()
 * copies them into members, and refresh() repeats that only when a value it compares has changed.
 * The inner Body computes all its boxes in placement(), which sizing, child placement and painting
 * each call afresh, so they agree for the same width and state. The figure is a portrait without
 * the callback; with it, either a champion figure or the deck's school cards.
 */
#include "app/screens/support_champion.h"

#include "app/core/controller.h"
#include "app/kit/cards.h"
#include "app/kit/display.h"
#include "app/kit/images.h"
#include "app/kit/pictures.h"

#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace screens {

namespace {

// Text scale comparisons allow for the rounding of the factor itself.
constexpr qreal textEpsilon = 1e-9;

} // namespace

// With the change button, a width of 440 gives a figure of 118.8 and leaves 321.2 beside it,
// enough for an inline button. At 330 the figure is 89.1 and the remaining 240.9 falls short of
// 245, so the button moves below. The text limit allows scales up to about 1.105. Without the
// button the figure takes 0.54 of the width, but at most 195.
SupportChampionLook supportChampionLook(qreal width, bool change, const QString &language,
                                        qreal textScale)
{
    SupportChampionLook look;
    look.figure = std::clamp<qreal>(change ? 0.27 * width : 0.54 * width, 66, change ? 138 : 195);
    look.inlineButton = change && width - look.figure >= 245 && language == QLatin1String("en")
                        && 19 * textScale <= 21 + textEpsilon;
    return look;
}

// ---------------------------------------------------------------------------------------------
// SupportChampion

namespace {

// Used both for the panel's margins and in SupportChampion::heightForWidth, which must add exactly
// what the panel takes away from the body.
constexpr int championLeft = 12;
constexpr int championTop = 8;
constexpr int championRight = 18;
constexpr int championBottom = 12;

// Paints the deck's school cards into a box s wide and 0.87 s high: the first turned left at the
// box's left, the others turned right at its right.
void paintSchoolCards(QPainter &painter, const QRectF &box, qreal s, const QStringList &schools)
{
    // Turned by 0.15 radians, a card of this size spans about 0.84 s from top to bottom, so it
    // stays within the box's 0.87 s.
    const QSizeF card(0.52 * s, 0.77 * s);
    for (int index = 0; index < schools.size(); ++index) {
        const QString &school = schools[index];
        const bool first = index == 0;
        const qreal left = first ? box.left() : box.right() - card.width();
        const QRectF face(QPointF(left, box.center().y() - card.height() / 2), card);
        painter.save();
        // QPainter rotates about its origin, so the origin moves to the card's centre for the turn
        // and back again afterwards.
        painter.translate(face.center());
        painter.rotate(qRadiansToDegrees(first ? -0.15 : 0.14));
        painter.translate(-face.center());
        const QRectF art = face.adjusted(5, 5, -5, -5);
        // The school name becomes part of a picture path only if isSafeName accepts it. A rejected
        // name, or art that does not load, leaves the card with just its frame and emblem.
        if (ui::isSafeName(school)) {
            const QPixmap picture =
                ui::images().pixmap(ui::pictures::inAssets(ui::pictures::cardArt(school, 1)));
            if (!picture.isNull()) {
                // The inner save and restore limit the bevelled clip to the art; the frame drawn
                // next covers the full face and would otherwise be cut.
                painter.save();
                painter.setClipPath(ui::bevelPath(art, 6));
                ui::drawCover(painter, art, picture, Qt::AlignCenter);
                painter.restore();
            }
        }
        const QPixmap frame = ui::images().pixmap(ui::pictures::inAssets(ui::pictures::cardFrame));
        if (!frame.isNull())
            painter.drawPixmap(face, frame, QRectF(frame.rect()));
        const qreal badge = 0.3 * s;
        ui::drawContain(painter,
                        QRectF(face.center().x() - badge / 2, face.bottom() - badge, badge, badge),
                        ui::images().pixmap(ui::schoolEmblem(school)));
        painter.restore();
    }
}

} // namespace

// The panel's content: figure, texts and the change button, placed by hand.
class SupportChampion::Body final : public QWidget
{
public:
    explicit Body(SupportChampion *owner)
        : m_owner(owner)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    struct Placement
    {
        SupportChampionLook look;
        QRectF figure;
        QRectF label;
        QRectF name;
        QRectF schools;
        QRectF button;
        qreal height = 0;
    };

    // Works out the layout for a width without changing anything. The column starts 10 to the
    // right of the figure and is filled from the top: label, name, then schools and button side by
    // side or stacked. Label and button boxes stay empty without the change callback.
    Placement placement(qreal width) const
    {
        Placement p;
        const bool change = bool(m_owner->m_onChangeDeck);
        p.look = supportChampionLook(width, change, m_owner->m_language,
                                     ui::displaySettings().textScale());
        const qreal s = p.look.figure;
        const bool cards = change && !m_owner->m_figureVariant;
        const QSizeF figure(s, cards ? 0.87 * s : s);
        const qreal left = s + 10;
        const qreal column = std::max<qreal>(0, width - left);
        const QSize button = m_owner->m_change ? m_owner->m_change->sizeHint() : QSize();
        qreal y = 0;
        if (change) {
            const qreal h =
                ui::measureText(labelStyle(), m_owner->t(QStringLiteral("social.selected_deck")),
                                column)
                    .height();
            p.label = QRectF(left, y, column, h);
            y += h;
        }
        const qreal nameHeight = ui::measureText(nameStyle(), m_owner->m_name, column).height();
        p.name = QRectF(left, y, column, nameHeight);
        y += nameHeight + 2;
        if (change && p.look.inlineButton) {
            const qreal buttonWidth = std::min<qreal>(button.width(), column);
            // The button takes its width first and the schools' text wraps in what is left after a
            // gap of 6. The row is as high as the taller of the two, and each is centred in it.
            const qreal textWidth = std::max<qreal>(0, column - buttonWidth - 6);
            const qreal textHeight =
                ui::measureText(schoolsStyle(), m_owner->m_schoolsLine, textWidth).height();
            const qreal row = std::max<qreal>(textHeight, button.height());
            p.schools = QRectF(left, y + (row - textHeight) / 2, textWidth, textHeight);
            p.button = QRectF(left + column - buttonWidth, y + (row - button.height()) / 2,
                              buttonWidth, button.height());
            y += row;
        } else {
            const qreal textHeight =
                ui::measureText(schoolsStyle(), m_owner->m_schoolsLine, column).height();
            p.schools = QRectF(left, y, column, textHeight);
            y += textHeight;
            if (change) {
                y += 4;
                const qreal buttonWidth = std::min<qreal>(button.width(), column);
                p.button = QRectF(left + column - buttonWidth, y, buttonWidth, button.height());
                y += button.height();
            }
        }
        p.height = std::max(y, figure.height());
        // The row centres the figure and the column on each other.
        const qreal shift = (p.height - y) / 2;
        for (QRectF *box : {&p.label, &p.name, &p.schools, &p.button})
            box->translate(0, shift);
        p.figure = QRectF(QPointF(0, (p.height - figure.height()) / 2), figure);
        return p;
    }

    bool hasHeightForWidth() const override { return true; }
    // Rounded up, so a fractional text height does not lose its last pixel row.
    int heightForWidth(int width) const override { return qCeil(placement(width).height); }
    QSize sizeHint() const override { return {440, heightForWidth(440)}; }

    // Brings the child widgets in line with placement(). It runs on each resize, and
    // SupportChampion::refresh calls it directly because new text can arrive without a change of
    // size.
    void place()
    {
        const Placement p = placement(width());
        if (m_owner->m_change) {
            m_owner->m_change->setGeometry(p.button.toRect());
        }
        const bool cards = m_owner->m_onChangeDeck && !m_owner->m_figureVariant;
        const qreal side = p.look.figure;
        // A new figure for a new size or character: the portrait's recovery starts over.
        if (cards) {
            delete m_owner->m_figure;
        } else if (!m_owner->m_figure || m_figureSide != side
                   || m_figureCharacter != m_owner->m_characterId) {
            delete m_owner->m_figure;
            // The label is a function, so it gives the current name even after a refresh that
            // keeps the figure. The QPointer makes it return empty text once the owner is gone.
            const QPointer<SupportChampion> owner = m_owner;
            ui::TextSource label = [owner] { return owner ? owner->m_name : QString(); };
            QWidget *figure = nullptr;
            if (m_owner->m_figureVariant && m_owner->m_onChangeDeck) {
                figure = new ui::ChampionFigure(m_owner->m_characterId, side,
                                                ui::ChampionPose::Normal, label, this);
            } else {
                figure = new ui::Portrait(
                    m_owner->m_characterId, side,
                    ui::Portrait::Options{true, ui::ChampionPose::Normal, label}, this);
            }
            figure->setAttribute(Qt::WA_TransparentForMouseEvents);
            // A child created after its parent is already visible stays hidden until it is shown
            // explicitly.
            figure->show();
            m_owner->m_figure = figure;
            m_figureSide = side;
            m_figureCharacter = m_owner->m_characterId;
        }
        if (m_owner->m_figure)
            m_owner->m_figure->move(p.figure.topLeft().toPoint());
        update();
    }

    static ui::TextStyle labelStyle() { return ui::supportType(16, ui::palette::gold); }
    // Measuring and painting both take their styles from these functions; a size changed in only
    // one of them would make the text overflow or misfit its box.
    ui::TextStyle nameStyle() const { return ui::supportType(m_owner->m_onChangeDeck ? 28 : 30); }
    static ui::TextStyle schoolsStyle()
    {
        return ui::supportType(19, ui::palette::lightText, true);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                               | QPainter::TextAntialiasing);
        const Placement p = placement(width());
        if (m_owner->m_onChangeDeck && !m_owner->m_figureVariant)
            paintSchoolCards(painter, p.figure, p.look.figure, m_owner->m_schools);
        // The label's box is empty without the change callback, and the heading is then left out.
        if (!p.label.isEmpty()) {
            ui::drawText(painter, p.label, labelStyle(),
                         m_owner->t(QStringLiteral("social.selected_deck")),
                         Qt::AlignLeft | Qt::AlignTop);
        }
        ui::drawText(painter, p.name, nameStyle(), m_owner->m_name, Qt::AlignLeft | Qt::AlignTop);
        ui::drawText(painter, p.schools, schoolsStyle(), m_owner->m_schoolsLine,
                     Qt::AlignLeft | Qt::AlignTop);
    }

private:
    SupportChampion *m_owner;
    qreal m_figureSide = 0;
    QString m_figureCharacter;
};

// Leaves the construction to the model constructor, then follows the controller's updates. The
// shared pointer is not moved into deckModelOf because the connection still needs it.
SupportChampion::SupportChampion(std::shared_ptr<GameController> controller,
                                 std::function<void()> onChangeDeck, bool figure, QWidget *parent)
    : SupportChampion(deckModelOf(controller), std::move(onChangeDeck), figure, parent)
{
    connect(controller.get(), &GameController::updated, this, &SupportChampion::refresh);
}

// The order matters: the body is the button's parent and the panel's content, and read() writes to
// both the button and the panel, so it comes after them.
SupportChampion::SupportChampion(DeckModel model, std::function<void()> onChangeDeck, bool figure,
                                 QWidget *parent)
    : QWidget(parent)
    , m_model(std::move(model))
    , m_onChangeDeck(std::move(onChangeDeck))
    , m_figureVariant(figure)
{
    setObjectName(QStringLiteral("support-champion"));
    m_body = new Body(this);
    if (m_onChangeDeck) {
        ui::SupportButtonOptions options;
        options.chevronRow = true;
        options.fontSize = 19;
        options.height = 44;
        // Created with an empty label; read() fills it in, and does so again when the language
        // changes.
        m_change = new ui::SupportButton(QString(), m_onChangeDeck, options, m_body);
        m_change->setObjectName(QStringLiteral("support-change-deck"));
    }
    m_panel = new ui::SupportPanel(
        m_body, QMargins(championLeft, championTop, championRight, championBottom),
        ui::SupportPanel::defaultTint, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    read();
    connect(&ui::displaySettings(), &ui::DisplaySettings::changed, this, &SupportChampion::refresh);
}

QString SupportChampion::t(const QString &key) const
{
    return ui::textOf(m_model.lookup, key);
}

// The deck id comes first because the name, the character and the schools are looked up from it.
// Functions missing from the model give empty text.
void SupportChampion::read()
{
    m_deckId = m_model.deckId ? m_model.deckId() : QString();
    m_language = m_model.language ? m_model.language() : QString();
    m_textScale = ui::displaySettings().textScale();
    m_name = m_model.championName ? m_model.championName(m_deckId) : QString();
    m_characterId = m_model.characterId ? m_model.characterId(m_deckId) : QString();
    // The deck id is its school names joined by hyphens: "a-b" gives the schools a and b, and the
    // line joins their translations with " / ". Empty parts, as in "a--b", are dropped.
    m_schools = m_deckId.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    QStringList names;
    for (const QString &school : std::as_const(m_schools))
        names.append(t(school));
    m_schoolsLine = names.join(QStringLiteral(" / "));
    if (m_change)
        m_change->setLabel(t(QStringLiteral("social.change_deck")));
    m_panel->setAccessibleName(m_name);
}

// The controller may report updates that do not concern this panel, so the deck, language, name
// and text scale are compared with those of the last read(), and nothing happens when they are
// equal.
void SupportChampion::refresh()
{
    const QString deckId = m_model.deckId ? m_model.deckId() : QString();
    const QString language = m_model.language ? m_model.language() : QString();
    const QString name = m_model.championName ? m_model.championName(deckId) : QString();
    if (deckId == m_deckId && language == m_language && name == m_name
        && m_textScale == ui::displaySettings().textScale())
        return;
    read();
    // Both size hints may have changed with the text, so the panel's own layout and the one around
    // it are told.
    updateGeometry();
    m_body->updateGeometry();
    m_body->place();
}

// The body gets the width less the side margins of 12 and 18, so 480 leaves it 450; the top and
// bottom margins add 20 to the height it asks for.
int SupportChampion::heightForWidth(int width) const
{
    return m_body->heightForWidth(width - championLeft - championRight) + championTop
           + championBottom;
}

QSize SupportChampion::sizeHint() const
{
    return {480, heightForWidth(480)};
}

// Computed from the body's present width rather than stored, so it matches what is painted at that
// moment.
SupportChampionLook SupportChampion::look() const
{
    return m_body->placement(m_body->width()).look;
}

} // namespace screens
