/*
 * Stacks modal layers over a window, with one host per window that keeps the keyboard focus inside
 * the top layer. A pushed layer covers the window and takes the focus; closing goes through the
 * host, which uncovers the next layer before the closed signal carries the result out. A coroutine
 * can wait for that signal through dialogResult. On top of this, gates return the text key of a
 * refusal or nothing, and a gated action either runs or explains the refusal in such a dialog.
 */
#include "app/kit/dialogs.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <coroutine>

namespace ui {

// ---------------------------------------------------------------------------------------------
// DialogLayer

DialogLayer::DialogLayer(DialogHost *host, QWidget *window, QWidget *content, DialogOptions options)
    : QWidget(window)
    , m_host(host)
    , m_content(content)
    , m_options(options)
{
    setObjectName(QStringLiteral("dialog-layer"));
    // Mouse events the layer does not handle itself, such as releases and moves, would otherwise
    // go on to the window beneath.
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    content->setParent(this);
    // The geometry has to be set first because placeContent measures rect(); a hidden widget gets
    // its resize event only once it is shown, so the content is placed by hand here.
    setGeometry(window->rect());
    placeContent();
}

DialogLayer::~DialogLayer()
{
    // Off the stack first: the focus moves while the widget is torn down, and the host must not
    // take a half-destroyed layer for its top.
    if (m_host)
        m_host->m_stack.removeAll(this);
    // Whoever awaits the result must resume even when the window goes away first.
    markClosed({});
}

void DialogLayer::markClosed(const QVariant &result)
{
    if (m_closed)
        return;
    // Set before the signal, so a slot that closes the layer again, or the destructor later,
    // cannot send a second result.
    m_closed = true;
    Q_EMIT closed(result);
}

void DialogLayer::close(QVariant result)
{
    if (m_host)
        m_host->close(this, std::move(result));
    else
        markClosed(result);
}

// Centres the content in the window less its margins. With margin 20 and maxWidth 440, a window
// 1000 wide leaves 960, so the content is 440 wide at x = 20 + 520 / 2 = 280; a window 360 wide
// gives it 320.
void DialogLayer::placeContent()
{
    const QRect area = rect().marginsRemoved(
        QMargins(m_options.margin, m_options.margin, m_options.margin, m_options.margin));
    // A window narrower than both margins makes the area's width negative: 30 - 40 = -10 becomes
    // 0.
    const int width = std::max(0, std::min(area.width(), m_options.maxWidth));
    int height = m_content->hasHeightForWidth() ? m_content->heightForWidth(width)
                                                : m_content->sizeHint().height();
    // Content taller than the area is cut to it and has to scroll by itself. The inner max keeps
    // the upper bound from falling below 0, which std::clamp requires.
    height = std::clamp(height, 0, std::max(0, area.height()));
    m_content->setGeometry(area.left() + (area.width() - width) / 2,
                           area.top() + (area.height() - height) / 2, width, height);
}

void DialogLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeContent();
}

void DialogLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_options.barrier);
}

void DialogLayer::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // Presses that the content's own widgets ignore also arrive here, so the position decides
    // whether the barrier was hit.
    if (m_options.barrierDismisses && !m_content->geometry().contains(event->position().toPoint()))
        close();
}

void DialogLayer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        // The host closes its top layer and respects refusesBack. The key is accepted even when
        // the layer refuses, so the page does not see it.
        if (m_host)
            m_host->back();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

// The controls inside layer that Tab may reach, in focus-chain order.
QList<QWidget *> tabStops(DialogLayer *layer)
{
    QList<QWidget *> stops;
    // The focus chain is a ring through the whole window, so the walk ends when it comes back to
    // the layer.
    for (QWidget *walk = layer->nextInFocusChain(); walk && walk != layer;
         walk = walk->nextInFocusChain()) {
        // isVisibleTo asks only about hiding between the control and the layer, so the answer does
        // not depend on the window being on screen. Controls that take focus by click alone are
        // left out.
        if (layer->isAncestorOf(walk) && walk->isVisibleTo(layer) && walk->isEnabled()
            && (walk->focusPolicy() & Qt::TabFocus))
            stops.append(walk);
    }
    return stops;
}

} // namespace

// Qt passes Tab from a child up to here; returning true keeps the focus from leaving the layer.
// With three stops, Tab on the last gives (2 + 1) % 3 = 0 and Backtab on the first gives (0 + 2) %
// 3 = 2. When no stop has the focus, Tab starts at the first and Backtab at the last.
bool DialogLayer::focusNextPrevChild(bool next)
{
    const QList<QWidget *> stops = tabStops(this);
    if (stops.isEmpty()) {
        setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    const qsizetype current = stops.indexOf(QApplication::focusWidget());
    qsizetype target = 0;
    if (current < 0)
        target = next ? 0 : stops.size() - 1;
    else
        target = (current + (next ? 1 : stops.size() - 1)) % stops.size();
    stops[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// With no control to focus, the layer takes the focus itself, so Escape and Tab still reach it.
void DialogLayer::takeFocus()
{
    const QList<QWidget *> stops = tabStops(this);
    if (stops.isEmpty())
        setFocus(Qt::OtherFocusReason);
    else
        stops.first()->setFocus(Qt::TabFocusReason);
}

// ---------------------------------------------------------------------------------------------
// DialogHost

DialogHost::DialogHost(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    // of() finds the host by this name among the window's direct children; changing it in one
    // place would create a new host on each call.
    setObjectName(QStringLiteral("dialog-host"));
    window->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { keepFocusInTop(now); });
}

void DialogHost::keepFocusInTop(QWidget *focused)
{
    DialogLayer *layer = top();
    // Focus that went nowhere or to another window is left alone. The focus change caused by
    // takeFocus comes back through here and stops at this test, as it is then inside the top
    // layer.
    if (!layer || !focused || focused == layer || layer->isAncestorOf(focused)
        || !m_window->isAncestorOf(focused))
        return;
    // Focus reached the page or a lower layer (Tab from outside the layer's chain, a click, a
    // page that sets focus): give it back, so Space or Enter cannot press a control beneath.
    layer->takeFocus();
}

DialogHost &DialogHost::of(QWidget *widget)
{
    QWidget *window = widget->window();
    if (auto *host = window->findChild<DialogHost *>(QStringLiteral("dialog-host"),
                                                     Qt::FindDirectChildrenOnly))
        return *host;
    return *new DialogHost(window);
}

DialogLayer *DialogHost::push(QWidget *content, DialogOptions options)
{
    auto *layer = new DialogLayer(this, m_window, content, options);
    // On the stack before it takes the focus: keepFocusInTop would otherwise see the previous
    // layer as the top and pull the focus back.
    m_stack.append(layer);
    layer->show();
    layer->raise();
    layer->takeFocus();
    Q_EMIT changed();
    return layer;
}

void DialogHost::close(DialogLayer *layer, QVariant result)
{
    if (!layer || layer->isClosed())
        return;
    // Off the stack before hiding, since hiding can move the focus and keepFocusInTop would hand
    // it back to the closing layer.
    m_stack.removeAll(layer);
    layer->hide();
    // The layer may be closing from inside its own button's handler: delete it between events.
    layer->deleteLater();
    if (DialogLayer *next = top())
        next->takeFocus();
    Q_EMIT changed();
    // Sent last, when the stack and focus are settled, so a slot may push another dialog at once.
    // The layer still exists here because deleteLater waits for the event loop.
    layer->markClosed(result);
}

// Returns true whenever a layer is open, even one that refuses, so the caller knows not to go back
// on the page beneath.
bool DialogHost::back()
{
    DialogLayer *layer = top();
    if (!layer)
        return false;
    if (!layer->options().refusesBack)
        close(layer);
    return true;
}

void DialogHost::closeAll()
{
    // Each close takes the top layer off the stack, which moves the loop on. refusesBack is not
    // asked here, and a layer pushed by a slot meanwhile is closed too.
    while (DialogLayer *layer = top())
        close(layer);
}

// Tells whether no dialog covers the widget. With layers A and B open, a control in B passes,
// while one in A or on the page does not. A null widget and the window itself pass regardless of
// the stack.
bool DialogHost::isTopRoute(const QWidget *widget) const
{
    if (!widget || widget == m_window)
        return true;
    for (const QWidget *walk = widget; walk; walk = walk->parentWidget()) {
        if (const auto *layer = qobject_cast<const DialogLayer *>(walk))
            return layer == top();
    }
    return m_stack.isEmpty();
}

bool DialogHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        for (const QPointer<DialogLayer> &layer : std::as_const(m_stack)) {
            // The new geometry triggers the layer's resizeEvent, which places its content again.
            if (layer)
                layer->setGeometry(m_window->rect());
        }
    }
    return QObject::eventFilter(watched, event);
}

namespace {

// Waits for a layer's closed signal. The connection is direct so it also sees the signal a layer
// sends from its destructor; the waiting coroutine resumes between events, never inside the
// closing layer's own code.
struct LayerClosed
{
    QPointer<DialogLayer> layer;
    QVariant result;

    // A layer that is gone or already closed does not suspend the caller, and the result is then
    // an empty QVariant; waiting has to start before the close to receive its value.
    bool await_ready() const { return !layer || layer->isClosed(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        // The slot needs its own connection to disconnect after the first signal, but connect
        // returns it only after the lambda is made, so both share it through a pointer.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(
            layer.data(), &DialogLayer::closed, [this, waiting, connection](const QVariant &value) {
                QObject::disconnect(*connection);
                result = value;
                QMetaObject::invokeMethod(
                    qApp, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
            });
    }
    QVariant await_resume() const { return result; }
};

} // namespace

QCoro::Task<QVariant> dialogResult(QPointer<DialogLayer> layer)
{
    // A layer emits closed exactly once, also when it is destroyed unclosed, so this resumes.
    // Built before the co_await: g++ 12 destroys a braced temporary in a co_await twice.
    LayerClosed closed{layer, {}};
    const QVariant result = co_await closed;
    co_return result;
}

// ---------------------------------------------------------------------------------------------
// Explanation dialog and the action gate

DialogLayer *showActionExplanation(QWidget *context, const QString &buttonLabel,
                                   const QString &closeTooltip, const QString &message,
                                   const QString &title)
{
    if (!context)
        return nullptr;
    DialogHost &host = DialogHost::of(context);
    // A control that another dialog now covers gets no explanation; the caller receives null, as
    // it does without a context.
    if (!host.isTopRoute(context))
        return nullptr;

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *closeButton = new IconButton(QStringLiteral("close"), closeTooltip, column);
    closeButton->setObjectName(QStringLiteral("explanation-close"));
    layout->addWidget(closeButton, 0, Qt::AlignRight);
    auto *titleLabel = new TextLabel(title, displayStyle(29, 700, 1.1), Qt::AlignCenter, column);
    titleLabel->setObjectName(QStringLiteral("explanation-title"));
    titleLabel->setHeading(true);
    layout->addWidget(titleLabel);
    layout->addSpacing(8);
    auto *messageLabel = new TextLabel(message, bodyStyle(18, 400, 1.35), Qt::AlignCenter, column);
    messageLabel->setObjectName(QStringLiteral("explanation-message"));
    layout->addWidget(messageLabel);
    layout->addSpacing(12);
    ButtonOptions buttonOptions;
    buttonOptions.compact = true;
    // Its action is set after the push, because it closes a layer that does not exist yet.
    auto *button = new OstleButton(buttonLabel, nullptr, buttonOptions, column);
    button->setObjectName(QStringLiteral("explanation-button"));
    layout->addWidget(button, 0, Qt::AlignHCenter);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The column takes the viewport's width, so its texts wrap, and what exceeds the height
    // scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                                         " { background: transparent; }"));
    scroll->setWidget(column);
    auto *frame = new Frame(scroll, dialogFrame(false));
    frame->setObjectName(QStringLiteral("explanation-dialog"));

    // The frame's height follows its column's height at the width it is given.
    class Sized final : public QWidget
    {
    public:
        Sized(Frame *frame, QWidget *column)
            : m_frame(frame)
            , m_column(column)
        {
            frame->setParent(this);
            setObjectName(QStringLiteral("explanation"));
        }
        bool hasHeightForWidth() const override { return true; }
        // Takes the frame's side spacing off the width, asks the column for its height there and
        // adds the top and bottom spacing. With 20 on each side, a width of 440 measures the texts
        // at 400. The style must match the one given to the frame, or the height will not fit.
        int heightForWidth(int width) const override
        {
            const QMargins spacing = frameSpacing(dialogFrame(false));
            const int inner = width - spacing.left() - spacing.right();
            return m_column->layout()->totalHeightForWidth(inner) + spacing.top()
                   + spacing.bottom();
        }
        QSize sizeHint() const override { return {440, heightForWidth(440)}; }

    protected:
        // No layout manages the frame, so it is resized by hand.
        void resizeEvent(QResizeEvent *) override { m_frame->setGeometry(rect()); }

    private:
        Frame *m_frame;
        QWidget *m_column;
    };
    auto *content = new Sized(frame, column);
    DialogLayer *layer = host.push(content);
    // The buttons may fire again before the layer is deleted; the guard covers a deleted layer,
    // and the host ignores one already closed.
    QPointer<DialogLayer> guard(layer);
    auto pop = [guard] {
        if (guard)
            guard->close();
    };
    QObject::connect(closeButton, &QAbstractButton::clicked, layer, pop);
    button->setOnPressed(pop);
    return layer;
}

// The reason is a text key, not a text to show. busy is asked at each call, and an empty function
// counts as not busy.
Gate busyGate(std::function<bool()> busy)
{
    return [busy = std::move(busy)]() -> std::optional<QString> {
        if (busy && busy())
            return QStringLiteral("home_action_pending");
        return std::nullopt;
    };
}

// Order matters: the first gate that refuses supplies the reason and later ones are not called.
// Empty gates are skipped, and an empty list refuses nothing.
Gate firstRefusal(QList<Gate> gates)
{
    return [gates = std::move(gates)]() -> std::optional<QString> {
        for (const Gate &gate : gates) {
            if (!gate)
                continue;
            if (auto reason = gate())
                return reason;
        }
        return std::nullopt;
    };
}

std::function<void()> gatedAction(QWidget *context, TextLookup lookup, QString labelKey, Gate gate,
                                  std::function<void()> action)
{
    QPointer<QWidget> guard(context);
    return [guard, lookup = std::move(lookup), labelKey = std::move(labelKey),
            gate = std::move(gate), action = std::move(action)] {
        // Asked at each trigger, so the answer follows the current state; without a gate the
        // action runs.
        const std::optional<QString> reason = gate ? gate() : std::nullopt;
        if (!reason) {
            if (action)
                action();
            return;
        }
        // Only the explanation needs the context widget; a permitted action has already run
        // without it.
        if (!guard)
            return;
        // The refused action's label becomes the title and the gate's reason the message, both
        // looked up now so they follow the current texts.
        showActionExplanation(guard, textOf(lookup, QStringLiteral("back")),
                              textOf(lookup, QStringLiteral("close")), textOf(lookup, *reason),
                              textOf(lookup, labelKey));
    };
}

} // namespace ui
