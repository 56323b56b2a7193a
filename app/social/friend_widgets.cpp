/*
 * Shows one invitation as a framed QR code next to a selectable code with two copy buttons, and
 * adds a painted avatar and a tile that folds a body away. The block is built with empty texts and
 * an empty link, which setInvitation() and setTexts() fill later; presses go straight to the
 * callbacks given at construction. Its geometry has one source, placement(), which answers height
 * queries and positions the children on resize, and painting then takes the frame from where the
 * QR code was put. The tile keeps its open state in one flag that changes only in setExpanded().
 */
#include "app/social/friend_widgets.h"

#include "app/kit/paint.h"
#include "app/kit/support_chrome.h"
#include "app/kit/theme.h"
#include "app/kit/widgets.h"

#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace social_screens {

namespace {

// The frame around the QR code: a thin gold rim a little outside the white square.
constexpr int qrFramePadding = 5;
// Serves as the horizontal gap when side by side and as the vertical one when stacked.
constexpr int blockGap = 16;

} // namespace

InvitationBlockLook invitationBlockLook(qreal width)
{
    InvitationBlockLook look;
    // The two thresholds are separate: a width of 270 is already side by side but still has the 98
    // code, which leaves the column more room.
    look.sideBySide = width >= 250;
    look.qrSize = width >= 290 ? 111 : 98;
    return look;
}

// ---------------------------------------------------------------------------------------------
// InvitationQr

InvitationQr::InvitationQr(const QUrl &link, QString label, int size, QWidget *parent)
    : ui::QrCode(link.toString(QUrl::FullyEncoded), std::move(label), size, parent)
{
    setObjectName(QStringLiteral("friend-qr"));
}

// ---------------------------------------------------------------------------------------------
// FriendAvatar

FriendAvatar::FriendAvatar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("friend-avatar"));
    setFixedSize(sizeHint());
    // Clicks on the avatar go to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FriendAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset keeps the outline, half of which falls outside the ellipse, within the widget: at
    // 58 by 58 the seat is 54 wide, from 2 to 56.
    const QRectF seat = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(ui::palette::gold, 1.5));
    painter.setBrush(ui::withAlpha(ui::palette::darkInk, 0.85));
    painter.drawEllipse(seat);
    const qreal person = seat.width() * 0.62;
    ui::paintPlainIcon(
        painter,
        QRectF(seat.center().x() - person / 2, seat.center().y() - person / 2, person, person),
        QStringLiteral("person"), ui::withAlpha(ui::palette::lightText, 0.55));
    // The question mark on a small gold badge at the lower right.
    const qreal badge = seat.width() * 0.4;
    // Shifted 2 past the seat's corner so the badge overlaps its rim. With a 54 wide seat the
    // badge is 21.6 wide and runs from 36.4 to 58.
    const QRectF badgeBox(seat.right() - badge + 2, seat.bottom() - badge + 2, badge, badge);
    painter.setPen(QPen(ui::palette::darkInk, 1.5));
    painter.setBrush(ui::palette::gold);
    painter.drawEllipse(badgeBox);
    ui::paintPlainIcon(painter, badgeBox.adjusted(3, 3, -3, -3), QStringLiteral("question_mark"),
                       ui::palette::darkInk);
}

// ---------------------------------------------------------------------------------------------
// InvitationBlock

InvitationBlock::InvitationBlock(std::function<void()> copyLink, std::function<void()> copyCode,
                                 QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("friend-invitation-block"));
    // The size here is only a start; resizeEvent() sets the side that fits the real width.
    m_qr = new InvitationQr(QUrl(), QString(), 111, this);
    // Only the column has a layout. The block itself has none, so the QR code and the column stay
    // where resizeEvent() puts them.
    m_column = new QWidget(this);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_caption = new ui::TextLabel(QString(), ui::bodyStyle(14, 600, 0, ui::palette::lightText),
                                  Qt::AlignLeft | Qt::AlignVCenter, m_column);
    column->addWidget(m_caption);
    m_code = new QLabel(m_column);
    m_code->setObjectName(QStringLiteral("friend-code"));
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Plain text keeps the label from reading a code as markup.
    m_code->setTextFormat(Qt::PlainText);
    // The body face: its figures are lining and its letters unambiguous, as a code needs.
    QFont codeFont = ui::styleFont(ui::bodyStyle(30, 700));
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 5);
    m_code->setFont(codeFont);
    QPalette codePalette = m_code->palette();
    codePalette.setColor(QPalette::WindowText, ui::palette::gold);
    m_code->setPalette(codePalette);
    column->addWidget(m_code);
    ui::SupportButtonOptions accent;
    accent.accent = true;
    accent.icon = QStringLiteral("link");
    accent.expand = true;
    accent.fontSize = 18;
    m_copyLink = new ui::SupportButton(QString(), std::move(copyLink), accent, m_column);
    m_copyLink->setObjectName(QStringLiteral("friend-copy"));
    column->addWidget(m_copyLink);
    ui::SupportButtonOptions plain;
    plain.icon = QStringLiteral("content_copy");
    plain.expand = true;
    plain.fontSize = 18;
    m_copyCode = new ui::SupportButton(QString(), std::move(copyCode), plain, m_column);
    m_copyCode->setObjectName(QStringLiteral("friend-copy-code"));
    column->addWidget(m_copyCode);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells a parent layout that the height follows from the width, which heightForWidth()
    // answers.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void InvitationBlock::setInvitation(const QString &code, const QUrl &webLink)
{
    // The label is left alone when the code is unchanged, so setting the same invitation again
    // does not drop a selection the user has made in it.
    if (m_code->text() != code) {
        m_code->setText(code);
        m_code->setAccessibleName(code);
    }
    m_qr->setLink(webLink);
}

void InvitationBlock::setTexts(const QString &caption, const QString &copyLink,
                               const QString &copyCode, const QString &qrLabel)
{
    m_caption->setText(caption);
    m_copyLink->setLabel(copyLink);
    m_copyCode->setLabel(copyCode);
    m_qr->setLabel(qrLabel);
    updateGeometry();
    // New texts can change the column's height while the block's own size stays the same, and then
    // Qt sends no resize event. The handler is therefore run directly; it ignores its argument, so
    // null is fine.
    resizeEvent(nullptr);
}

// Works out both arrangements without moving anything, so it can be asked about widths the block
// does not have. At 420 the frame is 111 + 2 * 5 = 121, the column starts at 137 and is 283 wide.
InvitationBlock::Placement InvitationBlock::placement(int width) const
{
    const InvitationBlockLook look = invitationBlockLook(width);
    const int frame = look.qrSize + 2 * qrFramePadding;
    Placement place;
    if (look.sideBySide) {
        const int columnLeft = frame + blockGap;
        const int columnWidth = std::max(0, width - columnLeft);
        const int columnHeight = m_column->layout()->hasHeightForWidth()
                                     ? m_column->layout()->heightForWidth(columnWidth)
                                     : m_column->sizeHint().height();
        // The taller part sets the height and the other is centred against it: a column 200 high
        // beside a 121 frame puts the frame at 39.
        place.height = std::max(frame, columnHeight);
        place.qrFrame = QRect(0, (place.height - frame) / 2, frame, frame);
        place.column =
            QRect(columnLeft, (place.height - columnHeight) / 2, columnWidth, columnHeight);
    } else {
        const int columnHeight = m_column->layout()->hasHeightForWidth()
                                     ? m_column->layout()->heightForWidth(width)
                                     : m_column->sizeHint().height();
        // Centred above the column, but never left of the edge when the block is narrower than the
        // frame. At width 200 the 108 frame starts at 46 and the column at 124 down.
        place.qrFrame = QRect(std::max(0, (width - frame) / 2), 0, frame, frame);
        place.column = QRect(0, frame + blockGap, width, columnHeight);
        place.height = frame + blockGap + columnHeight;
    }
    return place;
}

int InvitationBlock::heightForWidth(int width) const
{
    return placement(width).height;
}

QSize InvitationBlock::sizeHint() const
{
    return {420, heightForWidth(420)};
}

QSize InvitationBlock::minimumSizeHint() const
{
    return {200, heightForWidth(200)};
}

void InvitationBlock::resizeEvent(QResizeEvent *)
{
    const Placement place = placement(width());
    m_qr->setSide(invitationBlockLook(width()).qrSize);
    m_qr->setGeometry(
        place.qrFrame.adjusted(qrFramePadding, qrFramePadding, -qrFramePadding, -qrFramePadding));
    m_column->setGeometry(place.column);
    // The frame is painted by the block, not by the QR code, so it must be redrawn after the code
    // moves.
    update();
}

void InvitationBlock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Grows the QR code's rectangle back to the frame, less half a pixel so that the one pixel rim
    // falls on whole pixels: a code from 5 to 116 gives 0.5 to 120.5.
    const QRectF frame = QRectF(m_qr->geometry())
                             .adjusted(-qrFramePadding + 0.5, -qrFramePadding + 0.5,
                                       qrFramePadding - 0.5, qrFramePadding - 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(frame, 4, 4);
    painter.setPen(QPen(ui::palette::gold, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, 4, 4);
}

// ---------------------------------------------------------------------------------------------
// OptionsTile

OptionsTile::OptionsTile(QWidget *body, QWidget *parent)
    : QWidget(parent)
    , m_body(body)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    ui::SupportButtonOptions options;
    options.icon = QStringLiteral("expand_more");
    options.expand = true;
    m_header = new ui::SupportButton(
        QString(), [this] { setExpanded(!m_expanded); }, options, this);
    m_header->setObjectName(QStringLiteral("friend-options-toggle"));
    m_header->setCheckable(false);
    layout->addWidget(m_header);
    m_body->setParent(this);
    layout->addWidget(m_body);
    // Hidden explicitly to match the flag's initial value; otherwise showing the tile would show
    // the body too.
    m_body->setVisible(false);
}

void OptionsTile::setTitle(const QString &title)
{
    m_header->setLabel(title);
}

void OptionsTile::setExpanded(bool expanded)
{
    // Repeated calls with the same value end here, so assistive technology hears only of real
    // changes.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_header->setIconName(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    m_body->setVisible(expanded);
    QAccessible::State changed;
    // This marks which state changed, not its new value, so it is true on closing as well.
    changed.expanded = true;
    QAccessibleStateChangeEvent event(m_header, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace social_screens
