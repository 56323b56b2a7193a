/*
 * Provides the duel's utility bar, with its buttons, discard count and remaining text, and the
 * dialog that explains the cards in hand. The bar passes new texts to its child widgets first and
 * then places them by their size hints, so the order matters. Placing also leaves the free space
 * between the buttons in m_remaining, where the bar paints its own text. The card dialog is
 * separate from the bar: it reads the hand from the controller, builds a column for each card and
 * gives the list to the dialog layer.
 */
#include "app/duel/utility.h"

#include "app/core/controller.h"
#include "app/core/json_fields.h"
#include "app/duel/battle_screen_rules.h"
#include "app/duel/battle_screen_text.h"
#include "app/kit/bindings.h"
#include "app/kit/images.h"
#include "app/kit/paint.h"
#include "app/kit/pictures.h"
#include "app/kit/widgets.h"
#include "app/kit/dialogs.h"
#include "app/screens/duel_dialogs.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace duel {

namespace {

ui::TextStyle smallStyle(qreal size)
{
    return ui::bodyStyle(size, 400, 0, ui::palette::lightText);
}

constexpr qreal buttonHeight = 44;
// How far a labelled button's glyph and text stay in from its ends.
constexpr qreal inset = 24;

} // namespace

// ---------------------------------------------------------------------------------------------

UtilityButton::UtilityButton(QString icon, std::function<void()> onPressed, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(std::move(icon))
{
    // Reads m_icon because the icon parameter has already been moved from. The icon "menu" gives
    // the name "battle-utility-menu".
    setObjectName(QStringLiteral("battle-utility-") + m_icon);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The callback moves into the connection and may be empty, in which case a click does nothing.
    connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed) {
            onPressed();
        }
    });
}

void UtilityButton::setLabel(const QString &text, bool labelled)
{
    if (text == this->text() && labelled == m_labelled) {
        return;
    }
    setText(text);
    // The text goes to the tooltip and the accessible name in both forms, since an unlabelled
    // button paints just its glyph.
    setToolTip(text);
    setAccessibleName(text);
    m_labelled = labelled;
    // This informs a parent layout. UtilityBar has none and calls place() itself after setting the
    // labels.
    updateGeometry();
    update();
}

QSize UtilityButton::sizeHint() const
{
    if (!m_labelled) {
        return {qRound(buttonHeight), qRound(buttonHeight)};
    }
    // The glyph and the text keep clear of the art's end ornaments (about 19 in from each end).
    const qreal width = inset + 20 + 8 + duelTextWidth(text(), 20) + inset;
    // A text 60 wide gives 24 + 20 + 8 + 60 + 24 = 136. Rounding up keeps a fraction of a pixel
    // from being taken off the text.
    return {qCeil(width), qRound(buttonHeight)};
}

void UtilityButton::paintEvent(QPaintEvent *)
{
    // The key has to name everything the drawing reads besides the size. The label form and the
    // pressed state share one number, so a pressed button without a label is 2; without that part
    // a press would not change the key.
    m_layer.paint(
        *this,
        QStringList{m_icon, text(), QString::number(int(m_labelled) + 2 * int(isDown()))}.join(
            QLatin1Char('|')),
        [&](QPainter &painter) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            const QPixmap art = ui::images().pixmap(ui::chrome::buttonSecondary);
            // Without the art the button still shows its glyph and label, on no background.
            if (art.isNull()) {
            } else if (m_labelled) {
                // The ends keep their shape however long the label: the ornaments stay clear of
                // the glyph and the text.
                ui::drawNineSlice(painter, QRectF(rect()), art, ui::chrome::buttonSecondaryCentre,
                                  4);
            } else {
                // Without a label there is nothing to keep clear of the ornaments, so the whole
                // picture is simply scaled to the button.
                painter.drawPixmap(QRectF(rect()), art, QRectF(art.rect()));
            }
            // Darkens the art before the glyph and the text are painted, so those keep their full
            // brightness.
            if (isDown()) {
                painter.fillRect(rect(), QColor(0, 0, 0, 60));
            }
            if (!m_labelled) {
                const qreal side = 21;
                ui::paintGlyph(painter,
                               QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                               m_icon, ui::palette::lightText);
                return;
            }
            const qreal side = 20;
            ui::paintGlyph(painter, QRectF(inset, (height() - side) / 2, side, side), m_icon,
                           ui::palette::lightText);
            DuelTextOptions options;
            options.fit = true;
            options.alignment = Qt::AlignLeft | Qt::AlignVCenter;
            // The text starts at 24 + 20 + 8 = 52 and ends 24 before the right edge, matching
            // sizeHint(): a button 136 wide leaves 60. The width stops at 0 when the button is
            // narrower than its insets.
            paintDuelText(painter,
                          QRectF(inset + 28, 0, std::max(0.0, width() - 2 * inset - 28), height()),
                          text(), 20, options);
        });
}

// ---------------------------------------------------------------------------------------------

DiscardPile::DiscardPile(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("discard-pile"));
    // Pointer events pass through to whatever lies beneath the pile.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumHeight(22);
}

void DiscardPile::setContent(Content content)
{
    if (content == m_content) {
        return;
    }
    m_content = std::move(content);
    // The note is read before the count, in the order they are painted; without a note there is no
    // leading space.
    setAccessibleName(m_content.note.isEmpty()
                          ? m_content.count
                          : m_content.note + QLatin1Char(' ') + m_content.count);
    updateGeometry();
    update();
}

// Counts the icon, a gap of 5 and the count, but not the note, which gets just the room left over.
// A count 20.4 wide gives 42.4, rounded up to 43.
QSize DiscardPile::sizeHint() const
{
    const qreal count = ui::measureText(smallStyle(11), m_content.count).width();
    return {qCeil(16 + 5 + count + 1), 22};
}

void DiscardPile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The count and its icon sit at the right end and the note fills the left. At a width of 200
    // with a count 20 wide, the count takes 21, the icon starts at 158 and the note ends at 150.
    const qreal countWidth =
        std::min(qreal(width()), ui::measureText(smallStyle(11), m_content.count).width() + 1);
    // Without a count the icon's place is put 8 past the right edge, so the note's width of
    // iconLeft - 8 comes out as the full width.
    const qreal iconLeft =
        m_content.count.isEmpty() ? width() + 8.0 : std::max(0.0, width() - countWidth - 5 - 16);
    if (!m_content.note.isEmpty()) {
        ui::drawText(painter, QRectF(0, 0, iconLeft - 8, height()), smallStyle(12), m_content.note,
                     Qt::AlignLeft | Qt::AlignVCenter, ui::TextFit::SingleLine);
    }
    if (m_content.count.isEmpty()) {
        // The icon belongs to the count, so neither is painted when the count is empty.
        return;
    }
    ui::paintPlainIcon(painter, QRectF(iconLeft, (height() - 16) / 2.0, 16, 16),
                       QStringLiteral("layers_clear"), ui::palette::lightText);
    // The offset of 21 is the icon's 16 plus the gap of 5.
    ui::drawText(painter, QRectF(iconLeft + 21, 0, width() - iconLeft - 21, height()),
                 smallStyle(11), m_content.count, Qt::AlignLeft | Qt::AlignVCenter,
                 ui::TextFit::SingleLine);
}

// ---------------------------------------------------------------------------------------------

UtilityBar::UtilityBar(std::function<void()> openMenu, std::function<void()> openRules,
                       std::function<void()> openDeck, QWidget *parent)
    : QWidget(parent)
    , m_menu(new UtilityButton(QStringLiteral("menu"), std::move(openMenu), this))
    , m_rules(new UtilityButton(QStringLiteral("menu_book"), std::move(openRules), this))
    , m_details(new UtilityButton(QStringLiteral("style"), std::move(openDeck), this))
    , m_pile(new DiscardPile(this))
{
    setObjectName(QStringLiteral("battle-utilities"));
}

void UtilityBar::setContent(Content content)
{
    if (content == m_content) {
        return;
    }
    m_content = std::move(content);
    // The labels must be set before place(), which reads the buttons' size hints.
    m_menu->setLabel(m_content.menu, m_content.labelled);
    m_rules->setLabel(m_content.rules, m_content.labelled);
    m_details->setLabel(m_content.details, m_content.labelled);
    m_menu->setVisible(!m_content.narrow);
    // A discard text that is present but empty still shows the pile widget; one that is absent
    // hides it.
    m_pile->setVisible(m_content.discard.has_value());
    m_pile->setContent({m_content.discard.value_or(QString()), QString(), false});
    // New labels change the buttons' widths without resizing the bar, so resizeEvent() would not
    // place them again.
    place();
    // The bar paints the remaining text itself, and that text may change while no child moves.
    update();
}

void UtilityBar::resizeEvent(QResizeEvent *)
{
    place();
}

// Works inwards from both ends: the menu from the left, then the details, the rules and the pile
// from the right. In a wide bar of 800 with unlabelled buttons, the menu is at 18, the details at
// 738 and the rules at 688, which leaves 68 to 682 for the pile and the remaining text.
void UtilityBar::place()
{
    const qreal padding = m_content.narrow ? 5 : 18;
    qreal left = padding;
    qreal right = width() - padding;
    const int top = qRound((height() - buttonHeight) / 2);
    // The condition matches the menu's visibility in setContent(), so a hidden menu takes up no
    // room.
    if (!m_content.narrow) {
        const QSize size = m_menu->sizeHint();
        m_menu->setGeometry(qRound(left), top, size.width(), size.height());
        left += size.width() + 6;
    }
    const QSize details = m_details->sizeHint();
    right -= details.width();
    m_details->setGeometry(qRound(right), top, details.width(), details.height());
    const QSize rules = m_rules->sizeHint();
    right -= rules.width() + 6;
    m_rules->setGeometry(qRound(right), top, rules.width(), rules.height());
    right -= 6;
    if (m_content.discard) {
        // The pile may shrink; the remaining count keeps at least a third of the free width.
        const qreal room = std::max(0.0, right - left);
        // With 60 free the pile gets at most 40, however wide its count is.
        const qreal pile = std::min<qreal>(m_pile->sizeHint().width(), room * 2 / 3);
        m_pile->setGeometry(QRectF(right - pile, (height() - 22) / 2.0, pile, 22).toRect());
        right -= pile + 6;
    }
    // Kept for paintEvent(). The width stops at 0 when the buttons take up more than the bar has.
    m_remaining = QRectF(left, 0, std::max(0.0, right - left), height());
}

void UtilityBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The text is centred between the buttons, or starts at the left padding when narrow, where
    // the menu button is gone.
    ui::drawText(painter, m_remaining, smallStyle(11), m_content.remaining,
                 (m_content.narrow ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter,
                 ui::TextFit::SingleLine);
}

// ---------------------------------------------------------------------------------------------

void showCardDetails(QWidget *context, const std::shared_ptr<GameController> &controller)
{
    // Nothing opens without a context widget or a controller, nor below when the hand is empty or
    // not an array.
    if (!context || !controller) {
        return;
    }
    // The hand as it is now: the dialog keeps showing it after the round moves on.
    const keld_client::Json hand = controller->hand();
    if (!hand.is_array() || hand.empty()) {
        return;
    }
    const ui::CardContext cards = ui::cardContextOf(controller);
    const auto t = [&](const QString &key, const i18n::Params &params = {}) {
        return controller->t(key, params);
    };
    // These widgets have no parent until the list goes to duelDialog(), so an early return added
    // in between would leak them.
    QList<QWidget *> children;
    for (const keld_client::Json &card : hand) {
        auto *column = new QWidget;
        column->setObjectName(QStringLiteral("deck-details-card"));
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 12);
        layout->setSpacing(0);
        layout->addWidget(new ui::ParchmentTitle(ui::cardName(cards, card), 25, true));
        layout->addSpacing(6);
        // A power that is missing or not an integer shows as 0 in the rule text.
        const keld_client::Json power = fields::value(card, "power");
        // The type forms the text key: a type "x" looks up "x_rule" and passes the power as its
        // parameter n.
        const QString type = fields::text(card, "type").value_or(QString());
        layout->addWidget(new ui::TextLabel(
            t(type + QStringLiteral("_rule"),
              {{QStringLiteral("n"), power.is_number_integer() ? power.get<int>() : 0}}),
            ui::bodyStyle(15, 400, 1.35), Qt::AlignLeft));
        layout->addSpacing(4);
        layout->addWidget(new ui::TextLabel(t(QStringLiteral("effect.") + ui::cardEffect(card)),
                                            ui::bodyStyle(15, 400, 1.35), Qt::AlignLeft));
        children.append(column);
    }
    children.append(new ui::TextLabel(t(QStringLiteral("ability_limit")),
                                      ui::bodyStyle(14, 400, 1.35), Qt::AlignLeft));
    auto *closeRow = new QWidget;
    auto *closeLayout = new QVBoxLayout(closeRow);
    closeLayout->setContentsMargins(0, 8, 0, 0);
    // The close button is built before the dialog exists, so its callback shares this holder,
    // which is filled once the dialog is shown. The QPointer turns null when the layer is
    // destroyed, and a press after that does nothing.
    auto layer = std::make_shared<QPointer<ui::DialogLayer>>();
    ui::ButtonOptions options;
    options.compact = true;
    options.primary = true;
    options.hPadding = 28;
    auto *close = new ui::OstleButton(
        t(QStringLiteral("close")),
        [layer] {
            if (*layer) {
                (*layer)->close();
            }
        },
        options);
    close->setObjectName(QStringLiteral("deck-details-close"));
    closeLayout->addWidget(close, 0, Qt::AlignHCenter);
    children.append(closeRow);
    *layer = screens::showDuelDialog(
        context, screens::duelDialog(t(QStringLiteral("deck_details")), children));
    // The result can be null, and then there is no layer to name.
    if (*layer) {
        (*layer)->setObjectName(QStringLiteral("deck-details"));
    }
}

} // namespace duel
