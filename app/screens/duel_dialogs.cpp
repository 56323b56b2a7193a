/*
 * Builds the duel's modal dialogs and runs them as coroutines that wait for the dialog's result. A
 * dialog is a title with a gold rule, an optional long body and a stack of actions, placed by a
 * column that either pins title and actions around a scrolling body or scrolls as one piece. The
 * mode is picked on resize, before the frame gets its new geometry, from the parent's height and
 * the text scale. Button callbacks reach the open layer through a shared pointer that is filled
 * after the push, and reach the game through a weak pointer.
 */
#include "app/screens/duel_dialogs.h"

#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/kit/display.h"
#include "app/screens/rules.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace screens {

namespace {

// Natural height of a piece at a width; a null or hidden piece takes no room. isHidden, unlike
// !isVisible, is false for a child whose parent has not been shown yet, so pieces can be measured
// before the dialog appears. Qt reports -1 where it has no height to give, hence the clamps to 0.
int heightAt(const QWidget *widget, int width)
{
    if (!widget || widget->isHidden())
        return 0;
    if (widget->hasHeightForWidth())
        return std::max(0, widget->heightForWidth(width));
    return std::max(0, widget->sizeHint().height());
}

// A frameless, see-through scroll area with both bars off. PinnedColumn::place turns the vertical
// bar on when it finds an overflow.
QScrollArea *plainScrollArea(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // place() sizes the inner widget itself; a resizable area would fit it to the viewport and
    // override that.
    scroll->setWidgetResizable(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // Keys and the pad move between the dialog's buttons; the column scrolls to the focused one.
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

int scrollBarWidth(const QScrollArea *scroll)
{
    // The size hint is known before the bar has been shown or laid out, so place() can reserve the
    // width in the same pass that turns the bar on.
    return scroll->verticalScrollBar()->sizeHint().width();
}

// The button is made without a parent; the column's footer layout adopts it when the dialog is
// built.
ui::OstleButton *dialogButton(const QString &label, bool primary, std::function<void()> action,
                              const QString &name)
{
    ui::ButtonOptions options;
    options.compact = true;
    options.primary = primary;
    options.expand = true;
    auto *button = new ui::OstleButton(label, std::move(action), options);
    button->setObjectName(name);
    return button;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// GoldDivider and gaps

GoldDivider::GoldDivider(qreal height, qreal fraction, QWidget *parent)
    : QWidget(parent)
    , m_fraction(fraction)
{
    setFixedHeight(qRound(height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize GoldDivider::sizeHint() const
{
    return {120, height()};
}

// Draws a thin line that fades out at both ends. At width 300 and fraction 0.55 it is 165 long,
// from 67.5 to 232.5, and solid gold between the 0.18 and 0.82 stops, about 97 to 203.
void GoldDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal length = width() * m_fraction;
    const qreal left = (width() - length) / 2;
    const qreal y = height() / 2.0;
    QLinearGradient line(QPointF(left, y), QPointF(left + length, y));
    line.setColorAt(0, Qt::transparent);
    line.setColorAt(0.18, ui::palette::gold);
    line.setColorAt(0.82, ui::palette::gold);
    line.setColorAt(1, Qt::transparent);
    painter.fillRect(QRectF(left, y - 0.75, length, 1.5), line);
    // A small diamond at the middle.
    QPainterPath diamond;
    const QPointF centre(width() / 2.0, y);
    diamond.moveTo(centre + QPointF(0, -3.5));
    diamond.lineTo(centre + QPointF(3.5, 0));
    diamond.lineTo(centre + QPointF(0, 3.5));
    diamond.lineTo(centre + QPointF(-3.5, 0));
    diamond.closeSubpath();
    painter.fillPath(diamond, ui::palette::gold);
}

// Vertical space as a widget, so that it can sit in the same list as the buttons.
QWidget *dialogGap(int height, QWidget *parent)
{
    auto *gap = new QWidget(parent);
    gap->setFixedHeight(height);
    gap->setAttribute(Qt::WA_TransparentForMouseEvents);
    return gap;
}

// ---------------------------------------------------------------------------------------------
// PinnedColumn

class PinnedColumn::Column final : public QWidget
{
public:
    using QWidget::QWidget;
};

// Nests two scroll areas: the outer one holds the whole column and the inner one just the body.
// place() lets one of them scroll, depending on the mode. The pieces are reparented here, so they
// may arrive without a parent, and header and body may be null.
PinnedColumn::PinnedColumn(QWidget *header, QWidget *body, QList<QWidget *> footer, QWidget *parent)
    : QWidget(parent)
    , m_header(header)
    , m_body(body)
{
    m_outer = plainScrollArea(this);
    m_outer->setObjectName(QStringLiteral("column-scroll"));
    m_column = new Column;
    m_outer->setWidget(m_column);
    // Must follow setWidget, which switches the widget's background fill on.
    m_column->setAutoFillBackground(false);
    if (m_header)
        m_header->setParent(m_column);
    m_bodyScroll = plainScrollArea(m_column);
    m_bodyScroll->setObjectName(QStringLiteral("body-scroll"));
    if (m_body) {
        m_bodyScroll->setWidget(m_body);
        // The scroll area fills its widget by default; the frame shows through.
        m_body->setAutoFillBackground(false);
    } else
        m_bodyScroll->hide();
    // The footer is created even for an empty list, so place() can use it without a null check.
    m_footer = new QWidget(m_column);
    auto *layout = new QVBoxLayout(m_footer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget *child : footer) {
        if (!child)
            continue;
        // Pieces of fixed width are centred at their own size; the others stretch across the
        // column.
        const bool fixed = child->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed;
        layout->addWidget(child, 0, fixed ? Qt::AlignHCenter : Qt::Alignment());
    }
    // A piece receives a LayoutRequest when something inside it changes size, and no layout
    // manages the three together, so the filter has to trigger the new placement.
    for (QWidget *piece : {m_header, m_body, m_footer}) {
        if (piece)
            piece->installEventFilter(this);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Wrapped text makes the height depend on the width; the flag tells an enclosing layout to ask
    // heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

PinnedColumn::Heights PinnedColumn::heights(int width) const
{
    Heights result;
    result.header = heightAt(m_header, width);
    result.body = heightAt(m_body, width);
    result.footer = heightAt(m_footer, width);
    return result;
}

// The height at which nothing has to scroll, whichever mode is set.
int PinnedColumn::heightForWidth(int width) const
{
    const Heights natural = heights(width);
    return natural.header + natural.body + natural.footer;
}

QSize PinnedColumn::sizeHint() const
{
    // 320 is just a reference width for callers that do not ask by width.
    return {320, heightForWidth(320)};
}

void PinnedColumn::setPinned(bool pinned)
{
    if (pinned == m_pinned)
        return;
    m_pinned = pinned;
    place();
}

void PinnedColumn::scrollToTop()
{
    // Both bars are reset because either area can be the one that scrolls.
    m_outer->verticalScrollBar()->setValue(0);
    m_bodyScroll->verticalScrollBar()->setValue(0);
}

void PinnedColumn::resizeEvent(QResizeEvent *)
{
    place();
}

bool PinnedColumn::eventFilter(QObject *watched, QEvent *event)
{
    // Requests raised while place() is moving the pieces are ignored, or it would answer its own
    // changes. updateGeometry then tells the parent that the natural height may differ. The event
    // still goes on to the piece.
    if (event->type() == QEvent::LayoutRequest && !m_placing) {
        place();
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

// Lays out header, body and footer for the current size and mode. m_placing blocks re-entry, since
// setting geometry can send events back here, so it has to be cleared on the way out.
void PinnedColumn::place()
{
    if (m_placing)
        return;
    m_placing = true;
    const int w = width();
    const int h = height();
    m_outer->setGeometry(rect());
    if (m_pinned) {
        m_outer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const Heights natural = heights(w);
        // The column is exactly as big as the outer area, which leaves the outer area nothing to
        // scroll.
        m_column->setGeometry(0, 0, w, h);
        // The body gets what header and footer leave. With 500 high, a header of 60 and a footer
        // of 140, it gets 300, and a body of 700 scrolls inside that. The clamp keeps a very short
        // window from giving a negative height.
        const int bodyHeight = std::max(0, h - natural.header - natural.footer);
        if (m_header)
            m_header->setGeometry(0, 0, w, natural.header);
        m_bodyScroll->setGeometry(0, natural.header, w, bodyHeight);
        if (m_body) {
            const bool scrolls = natural.body > bodyHeight;
            m_bodyScroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn
                                                             : Qt::ScrollBarAlwaysOff);
            const int bodyWidth = scrolls ? w - scrollBarWidth(m_bodyScroll) : w;
            // Measured again, because the bar narrows the body and its text may wrap onto more
            // lines. Header and footer keep the full width.
            m_body->setGeometry(0, 0, bodyWidth, heightAt(m_body, bodyWidth));
        }
        m_footer->setGeometry(0, h - natural.footer, w, natural.footer);
    } else {
        // The first measurement, at full width, decides whether a bar is needed; if so, the pieces
        // are measured again at the width left beside it.
        Heights natural = heights(w);
        const bool scrolls = natural.header + natural.body + natural.footer > h;
        m_outer->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn
                                                    : Qt::ScrollBarAlwaysOff);
        const int columnWidth = scrolls ? w - scrollBarWidth(m_outer) : w;
        if (columnWidth != w)
            natural = heights(columnWidth);
        const int total = natural.header + natural.body + natural.footer;
        // An overflowing column is as tall as its content, so 640 in a 500 area stays 640 and
        // scrolls. One that fits is stretched to the area: 420 becomes 500, with the spare 80
        // below the footer.
        m_column->setGeometry(0, 0, columnWidth, std::max(total, scrolls ? total : h));
        if (m_header)
            m_header->setGeometry(0, 0, columnWidth, natural.header);
        m_bodyScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The body is shown at its natural height here, so an offset left from pinned mode would
        // cut off its top.
        m_bodyScroll->verticalScrollBar()->setValue(0);
        m_bodyScroll->setGeometry(0, natural.header, columnWidth, natural.body);
        if (m_body)
            m_body->setGeometry(0, 0, columnWidth, natural.body);
        m_footer->setGeometry(0, natural.header + natural.body, columnWidth, natural.footer);
    }
    m_placing = false;
}

// ---------------------------------------------------------------------------------------------
// DuelDialog

bool pinsActions(bool hasScrollBody, qreal innerHeight, qreal textScale)
{
    // Pinning needs a body to scroll, enough height to leave it useful room, and moderate text. A
    // text scale of 1.15 gives 25.3 and passes; 1.2 gives 26.4, and the whole dialog scrolls
    // instead.
    return hasScrollBody && innerHeight >= 390 && 22 * textScale <= 26;
}

// The children become the column's footer, so they appear below scrollBody even though they come
// first in the arguments. A null scrollBody leaves just title and children.
DuelDialog::DuelDialog(const QString &title, QList<QWidget *> children, QWidget *scrollBody,
                       QWidget *parent)
    : QWidget(parent)
    , m_scrollBody(scrollBody)
{
    setObjectName(QStringLiteral("duel-dialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *header = new QWidget;
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    m_title = new ui::TextLabel(title, ui::displayStyle(32, 700, 1.05), Qt::AlignCenter, header);
    m_title->setObjectName(QStringLiteral("duel-dialog-title"));
    m_title->setHeading(true);
    m_title->setAccessibleName(title);
    headerLayout->addWidget(m_title);
    headerLayout->addWidget(new GoldDivider(16, 0.55, header));
    m_column = new PinnedColumn(header, scrollBody, std::move(children));
    m_frame = new ui::Frame(m_column, ui::dialogFrame(true), this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool DuelDialog::pinned() const
{
    return m_column->pinned();
}

// Works inward from the outer width, through side inset and frame spacing, to the width the column
// really gets, then adds the frame's vertical spacing back. It must use the same insets as
// resizeEvent, or the text would be measured at a width it is not shown at.
int DuelDialog::heightForWidth(int width) const
{
    const int sideInset = duelDialogSideInset - duelDialogVerticalInset;
    const QMargins spacing = ui::frameSpacing(ui::dialogFrame(true));
    const int inner = width - 2 * sideInset - spacing.left() - spacing.right();
    return m_column->heightForWidth(inner) + spacing.top() + spacing.bottom();
}

QSize DuelDialog::sizeHint() const
{
    // Wide enough that the frame itself comes out at duelDialogMaxWidth once resizeEvent has taken
    // off the side insets.
    const int width = duelDialogMaxWidth + 2 * (duelDialogSideInset - duelDialogVerticalInset);
    return {width, heightForWidth(width)};
}

int DuelDialog::availableInnerHeight() const
{
    const QMargins spacing = ui::frameSpacing(ui::dialogFrame(true));
    // Uses the parent's height, not the dialog's own, which depends on its content; a short dialog
    // in a tall window can therefore still pin. Without a parent its own height has to do.
    const int window = parentWidget() ? parentWidget()->height() : height();
    return window - 2 * duelDialogVerticalInset - spacing.top() - spacing.bottom();
}

void DuelDialog::resizeEvent(QResizeEvent *)
{
    // The mode is set before the frame is resized, so the column is laid out at its new size in
    // the right mode.
    m_column->setPinned(pinsActions(m_scrollBody != nullptr, availableInnerHeight(),
                                    ui::displaySettings().textScale()));
    const int sideInset = duelDialogSideInset - duelDialogVerticalInset;
    m_frame->setGeometry(sideInset, 0, std::max(0, width() - 2 * sideInset), height());
}

DuelDialog *duelDialog(const QString &title, QList<QWidget *> children, QWidget *scrollBody)
{
    return new DuelDialog(title, std::move(children), scrollBody);
}

ui::DialogOptions duelDialogOptions()
{
    ui::DialogOptions options;
    // The layer keeps one margin on every side; the dialog keeps the rest of the side inset.
    options.margin = duelDialogVerticalInset;
    // The side remainder is added here because the dialog takes it off again inside its own width.
    options.maxWidth = duelDialogMaxWidth + 2 * (duelDialogSideInset - duelDialogVerticalInset);
    options.barrierDismisses = true;
    return options;
}

// Takes over the dialog: without a context it is deleted and null is returned, so the caller must
// not touch it afterwards.
ui::DialogLayer *showDuelDialog(QWidget *context, DuelDialog *dialog)
{
    if (!context) {
        delete dialog;
        return nullptr;
    }
    return ui::DialogHost::of(context).push(dialog, duelDialogOptions());
}

// ---------------------------------------------------------------------------------------------
// The rules dialog and the duel menu

QCoro::Task<> showBattleRulesDialog(QPointer<QWidget> context,
                                    std::shared_ptr<GameController> controller)
{
    // Both arguments are held by value, so they live in the coroutine for as long as it waits.
    if (!context || !controller || controller->disposed())
        co_return;
    const auto t = [&controller](const char *key) { return controller->t(QLatin1String(key)); };
    // The callbacks hold the game weakly, so a button does not keep it alive.
    const std::weak_ptr<GameController> weak = controller;
    // The buttons are built before the layer exists, so their callbacks share this slot, which is
    // filled once the dialog is shown. The QPointer inside turns null when the layer is destroyed,
    // and a late press then closes nothing.
    auto layer = std::make_shared<QPointer<ui::DialogLayer>>();
    auto *rules = new TutorialRules(controller, true, false);
    auto *proceed = dialogButton(
        t("continue"), true,
        [layer] {
            if (*layer)
                (*layer)->close();
        },
        QStringLiteral("rules-continue"));
    auto *home = dialogButton(
        t("home"), false,
        [layer, weak] {
            if (*layer)
                (*layer)->close();
            // The game may have gone or been disposed while the dialog was open, so this is
            // checked at the press, not when the button is made.
            if (const auto game = weak.lock(); game && !game->disposed())
                game->go(QStringLiteral("home"));
        },
        QStringLiteral("rules-home"));
    DuelDialog *dialog =
        duelDialog(t("tutorial"), {dialogGap(12), proceed, dialogGap(3), home}, rules);
    dialog->setObjectName(QStringLiteral("battle-rules-dialog"));
    *layer = showDuelDialog(context, dialog);
    const QPointer<ui::DialogLayer> shown = *layer;
    // Suspends until the dialog has its result, which is not used; the buttons do their work in
    // their own callbacks.
    co_await ui::dialogResult(shown);
}

QCoro::Task<> showDuelMenu(QPointer<QWidget> context, std::shared_ptr<GameController> controller)
{
    if (!context || !controller || controller->disposed())
        co_return;
    const auto t = [&controller](const char *key) { return controller->t(QLatin1String(key)); };
    const std::weak_ptr<GameController> weak = controller;
    auto layer = std::make_shared<QPointer<ui::DialogLayer>>();
    const auto closeMenu = [layer] {
        if (*layer)
            (*layer)->close();
    };
    // Closes the menu, then goes to screen.
    const auto closeAndGo = [closeMenu, weak](QString screen) {
        // Returns the callback with its own copies of the target and both handles, so it does not
        // depend on this function's locals when pressed.
        return [closeMenu, weak, screen] {
            closeMenu();
            if (const auto game = weak.lock(); game && !game->disposed())
                game->go(screen);
        };
    };
    auto *resume = dialogButton(t("resume_match"), true, closeMenu, QStringLiteral("menu-resume"));
    auto *rules = dialogButton(
        t("tutorial"), false,
        [closeMenu, weak, context] {
            // The menu leaves the stack before the rules open: one dialog at a time.
            closeMenu();
            // The context is checked again as well, since the widget may have been destroyed since
            // the menu opened.
            const auto game = weak.lock();
            if (!game || game->disposed() || !context)
                return;
            // A button callback cannot await, so the rules dialog is started as a task of its own,
            // separate from the menu's.
            detached::start(showBattleRulesDialog(context, game), "rules dialog");
        },
        QStringLiteral("menu-rules"));
    auto *settings = dialogButton(t("settings"), false, closeAndGo(QStringLiteral("settings")),
                                  QStringLiteral("menu-settings"));
    // The warning sits directly above the home button it belongs to; its margins of 7 stand in for
    // the gaps used between the other buttons.
    auto *warningBox = new QWidget;
    auto *warningLayout = new QVBoxLayout(warningBox);
    warningLayout->setContentsMargins(10, 7, 10, 7);
    auto *warning = new ui::TextLabel(t("tutorial_home_warning"), ui::displayStyle(16, 700, 1.05),
                                      Qt::AlignCenter, warningBox);
    warning->setObjectName(QStringLiteral("menu-warning"));
    warningLayout->addWidget(warning);
    auto *home = dialogButton(t("home"), false, closeAndGo(QStringLiteral("home")),
                              QStringLiteral("menu-home"));
    DuelDialog *dialog = duelDialog(
        t("menu"), {resume, dialogGap(3), rules, dialogGap(3), settings, warningBox, home});
    dialog->setObjectName(QStringLiteral("duel-menu"));
    *layer = showDuelDialog(context, dialog);
    const QPointer<ui::DialogLayer> shown = *layer;
    co_await ui::dialogResult(shown);
}

} // namespace screens
