/*
 * Turns the controller's error state into banner text and draws the window's two message widgets.
 * The state becomes a code, the code a text key and the key a text, each in a free function that
 * needs no widget. Banner pulls: refresh() reads the controller through a weak pointer and changes
 * what differs, so it has to be called again after the state changes. SnackBar is handed its text
 * through show() and hides itself by timer.
 */
#include "app/shell/banner.h"

#include "app/core/api.h"
#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/kit/widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

namespace app {

// A replaced room wins over an error set at the same time; with neither, the result is empty.
std::optional<QString> bannerCode(const std::optional<QString> &error, bool replaced)
{
    if (replaced) {
        return QStringLiteral("CONNECTION_REPLACED");
    }
    return error;
}

QString bannerKey(const QString &code)
{
    static const QHash<QString, QString> special{
        {QStringLiteral("OFFLINE"), QStringLiteral("offline")},
        {QStringLiteral("CONNECTION_REPLACED"), QStringLiteral("error.CONNECTION_REPLACED")},
        {QStringLiteral("SERVICE_UNAVAILABLE"), QStringLiteral("service_error")},
        {QStringLiteral("MATCH_INTERRUPTED"), QStringLiteral("interrupted")},
        {QStringLiteral("APP_UPDATE_REQUIRED"), QStringLiteral("update_required")},
    };
    // A code outside the table gets the prefix: "ROOM_FULL" becomes "error.ROOM_FULL".
    return special.value(code, QStringLiteral("error.") + code);
}

QString bannerText(const QString &code, const std::function<QString(const QString &)> &lookup)
{
    const QString key = bannerKey(code);
    const QString text = lookup(key);
    // Getting the key back is the sign of a missing text, so a lookup that returned an empty
    // string instead would leave the banner blank.
    return text == key ? lookup(QStringLiteral("service_error")) : text;
}

bool bannerShown(const GameController &controller)
{
    // These are the same two inputs errorMessage() passes to bannerCode(), so a shown banner has a
    // code.
    return controller.error() || controller.duelNeedsRetry();
}

QString errorMessage(const GameController &controller)
{
    const auto code = bannerCode(controller.error(), controller.duelNeedsRetry());
    if (!code) {
        return {};
    }
    return bannerText(*code, [&controller](const QString &key) { return controller.t(key); });
}

} // namespace app

namespace shell {

Banner::Banner(std::shared_ptr<GameController> controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("banner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(12);
    m_text = new ui::TextLabel(QString(), ui::bodyStyle(16, 500), Qt::AlignLeft | Qt::AlignVCenter,
                               this);
    m_text->setObjectName(QStringLiteral("banner-text"));
    row->addWidget(m_text, 1);
    ui::ButtonOptions options;
    options.compact = true;
    options.icon = QStringLiteral("refresh");
    // The button's callback holds a weak pointer, so the banner does not keep the controller
    // alive; a click after disposal does nothing.
    const std::weak_ptr<GameController> weak = controller;
    m_retry = new ui::OstleButton(
        controller->t(QStringLiteral("retry")),
        [weak] {
            if (const auto game = weak.lock(); game && !game->disposed()) {
                detached::start(game->retry(), "retry");
            }
        },
        options, this);
    m_retry->setObjectName(QStringLiteral("banner-retry"));
    row->addWidget(m_retry, 0, Qt::AlignVCenter);
    // Sets the first text and hides the banner before it appears if there is nothing to report.
    refresh();
}

QString Banner::text() const
{
    return m_text->text();
}

void Banner::refresh()
{
    const auto game = m_controller.lock();
    if (!game) {
        return;
    }
    // Text and button are updated while the banner is due to show; a hidden one keeps its last
    // words, which text() still returns.
    const bool shown = app::bannerShown(*game);
    if (shown) {
        const QString message = app::errorMessage(*game);
        if (m_text->text() != message) {
            m_text->setText(message);
        }
        const QString retry = game->t(QStringLiteral("retry"));
        if (m_retry->label() != retry) {
            m_retry->setLabel(retry);
        }
        // The one control the game greys out: a retry while an action runs would be dropped.
        if (m_retry->isEnabled() == game->busy()) {
            // Enabled must be the opposite of busy, so equal values mean the button is out of
            // step.
            m_retry->setEnabled(!game->busy());
        }
    }
    // isVisibleTo() ignores whether the window itself is on screen; isVisible() would be false for
    // a banner in a window not yet shown.
    if (isVisibleTo(parentWidget()) != shown) {
        setVisible(shown);
    }
}

void Banner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = ui::palette::error.darker(260);
    fill.setAlpha(235);
    painter.fillRect(rect(), fill);
    painter.setPen(QPen(ui::palette::error, 2));
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
}

SnackBar::SnackBar(QWidget *window, std::chrono::milliseconds duration)
    : QWidget(window)
{
    setObjectName(QStringLiteral("snack-bar"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(duration);
    // The timer hides the widget without deleting it, so one SnackBar serves one notice after
    // another.
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
    window->installEventFilter(this);
    hide();
}

// Placed before it is shown, so it does not appear at the old spot. Starting the running timer
// again gives a new notice its full duration.
void SnackBar::show(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    place();
    raise();
    QWidget::show();
    update();
    m_timer->start();
}

void SnackBar::place()
{
    const QWidget *window = parentWidget();
    const ui::TextStyle style = ui::bodyStyle(16, 500);
    // A window 400 wide gives 368, one 1000 wide gives 640; the floor of 120 applies below 152,
    // even if the box then overhangs the window.
    const int maxWidth = std::max(120, std::min(window->width() - 32, 640));
    const QSizeF size = ui::measureText(style, m_text, maxWidth - 40);
    // The 40 and 28 are twice the 20 and 14 that paintEvent() insets the text by; change them
    // together.
    const int width = std::min(maxWidth, int(std::ceil(size.width())) + 40);
    const int height = int(std::ceil(size.height())) + 28;
    setGeometry((window->width() - width) / 2, window->height() - height - 24, width, height);
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event)
{
    // A hidden notice needs no move, since show() places it. The event is passed on, so the window
    // still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void SnackBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-wide outline on pixels, which keeps its straight edges
    // sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(QColor(20, 22, 34, 240));
    painter.setPen(QPen(ui::palette::gold, 1));
    painter.drawRoundedRect(box, 8, 8);
    const ui::TextStyle style = ui::bodyStyle(16, 500);
    painter.setFont(ui::styleFont(style));
    painter.setPen(style.colour);
    painter.drawText(box.adjusted(20, 14, -20, -14), Qt::AlignCenter | Qt::TextWordWrap, m_text);
}

} // namespace shell
