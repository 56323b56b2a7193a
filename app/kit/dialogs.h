#pragma once

#include "app/kit/widgets.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui {

class DialogHost;

struct DialogOptions
{
    // A dialog that refuses back stays up on Escape and the back action; only its own controls
    // close it.
    bool refusesBack = false;
    // Whether a click on the dimmed barrier closes the dialog (with an empty result).
    bool barrierDismisses = true;
    // Space kept between the panel and the window's edges, and the panel's widest width.
    int margin = 20;
    int maxWidth = 440;
    QColor barrier = QColor(5, 7, 12, 150);
};

// One modal layer inside the main window: a barrier over the window that takes all input and the
// dialog's content centred on it. While it is the top layer it holds the keyboard: Tab cycles
// through its own controls and focus cannot move to the page (or a layer) beneath, so no key
// reaches a control there. Created and owned by the DialogHost; it emits closed exactly once,
// with the result it was closed with (an empty one when it went away unclosed).
class DialogLayer final : public QWidget
{
    Q_OBJECT

public:
    ~DialogLayer() override;

    QWidget *content() const { return m_content; }
    const DialogOptions &options() const { return m_options; }
    bool isClosed() const { return m_closed; }
    // Closes the layer with result; the host removes it between events.
    void close(QVariant result = {});

Q_SIGNALS:
    void closed(QVariant result);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class DialogHost;
    // Puts the focus on the layer's first control, or on the layer when it has none.
    void takeFocus();
    DialogLayer(DialogHost *host, QWidget *window, QWidget *content, DialogOptions options);
    void placeContent();
    void markClosed(const QVariant &result);

    QPointer<DialogHost> m_host;
    QWidget *m_content;
    DialogOptions m_options;
    bool m_closed = false;
};

// The stack of dialogs of one window. A page asks it whether it is the top route (no dialog above
// it); the root view hands it the back action. It belongs to the window (a child QObject) and is
// found with DialogHost::of from any widget inside the window.
class DialogHost final : public QObject
{
    Q_OBJECT

public:
    // The host of widget's window, made on first use.
    static DialogHost &of(QWidget *widget);

    // Shows content as a new top layer; the layer takes ownership of content.
    DialogLayer *push(QWidget *content, DialogOptions options = {});
    // Closes layer with result: it leaves the stack now, emits closed, and is deleted later.
    void close(DialogLayer *layer, QVariant result = {});
    // The back action: closes the top layer unless it refuses back. True when a dialog was up
    // (the back action is used up either way), false when no dialog is open.
    bool back();
    // Closes every layer (for example when the window's screen is replaced).
    void closeAll();

    int depth() const { return int(m_stack.size()); }
    DialogLayer *top() const { return m_stack.isEmpty() ? nullptr : m_stack.last().data(); }
    // Whether widget's page is the top-most route: inside the top layer, or under no layer at
    // all. The window itself has no route and counts as top.
    bool isTopRoute(const QWidget *widget) const;

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class DialogLayer;
    explicit DialogHost(QWidget *window);
    // Sends focus that lands outside the top layer back into it.
    void keepFocusInTop(QWidget *focused);

    QWidget *m_window;
    QList<QPointer<DialogLayer>> m_stack;
};

// Waits for a layer's result (empty when the layer is already gone).
QCoro::Task<QVariant> dialogResult(QPointer<DialogLayer> layer);

// Opens the explanation dialog (title, message, one button and a close control) and returns at
// once with its layer. Shows nothing and returns null when context's page is not the top-most
// route, so a second tap behind an open dialog opens nothing.
DialogLayer *showActionExplanation(QWidget *context, const QString &buttonLabel,
                                   const QString &closeTooltip, const QString &message,
                                   const QString &title);

// The action gate: decides at the moment of a tap whether the action runs. Returns the reason's
// text key when it may not, none when it may.
using Gate = std::function<std::optional<QString>()>;
// The refusal most gates check first: "home_action_pending" while busy() says the game is busy.
Gate busyGate(std::function<bool()> busy);
// Runs gates in order; the first refusal wins.
Gate firstRefusal(QList<Gate> gates);

// What a gated control does when pressed: run action when gate allows it, else open the
// explanation with the control's label key as title and the reason as message. The control is
// never disabled for it.
std::function<void()> gatedAction(QWidget *context, TextLookup lookup, QString labelKey, Gate gate,
                                  std::function<void()> action);

} // namespace ui
