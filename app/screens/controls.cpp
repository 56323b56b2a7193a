/*
 * Shows the input settings page: a table of actions against devices, a panel shown while a new
 * binding is awaited, two sliders for the gamepad and a reset button. The constructor builds the
 * widgets once, many of them blank, and refresh then fills in texts, visibility and values from
 * Controls and the game controller. User actions go straight to those two objects, and their
 * change signals lead back to refresh, so the widgets hold no settings of their own. The capture
 * panel is one widget that moves between a fixed place above the scrolling list and the top of
 * that list.
 */
#include "app/screens/controls.h"

#include "app/core/controller.h"
#include "app/kit/display.h"
#include "app/kit/fraction_slider.h"
#include "app/kit/scroll_bar.h"
#include "app/kit/support_chrome.h"

#include <QAccessible>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace screens {

using input::Action;
using input::Device;

namespace {

constexpr qreal pageWidth = 660;
// Together with captureTextLimit this decides whether the capture panel is pinned: the body must
// be at least this high and the scaled heading text no larger than the limit.
constexpr qreal capturePinHeight = 220;
// The size of the capture heading before scaling; buildCapturePanel gives its heading the same 22,
// so the two have to change together.
constexpr qreal captureTextSize = 22;
constexpr qreal captureTextLimit = 27;
// These bound what the slider offers, not what may be stored: refresh shows a value outside them
// without writing it back.
constexpr double deadzoneMinimum = 0.1;
constexpr double deadzoneMaximum = 0.6;
constexpr int sliderDivisions = 10;
// The share of a row the action title takes, and each binding column or slider.
constexpr int titleShare = 5;
constexpr int columnShare = 4;
constexpr int sliderShare = 6;

// The enumerator's value serves as the index into the title and button arrays, and plus one as the
// grid column, since column 0 holds the action titles. The enumerators therefore have to stay
// small and gapless from zero.
std::size_t slot(Device device)
{
    return static_cast<std::size_t>(device);
}

std::size_t slot(Action action)
{
    return static_cast<std::size_t>(action);
}

const char *actionKey(Action action)
{
    switch (action) {
    case Action::Left:
        return "left_action";
    case Action::Right:
        return "right_action";
    case Action::Up:
        return "up_action";
    case Action::Down:
        return "down_action";
    case Action::Confirm:
        return "confirm_action";
    case Action::Back:
        return "back_action";
    }
    // Reached only by a value that is none of the listed actions; the switch has no default, so a
    // compiler can warn when a new action lacks a case.
    return "";
}

// refresh runs on every signal from the controller and the controls, mostly with the same texts;
// comparing first spares the label needless work.
void setTextIfChanged(ui::TextLabel *label, const QString &text)
{
    if (label->text() != text) {
        label->setText(text);
    }
}

// Makes a label without text or parent: refresh supplies the text, and the layout it is added to
// supplies the parent that owns it.
ui::TextLabel *label(const QString &name, qreal size, Qt::Alignment alignment, bool italic = false)
{
    auto *made = new ui::TextLabel(QString(), ui::supportType(size, ui::palette::lightText, italic),
                                   alignment);
    made->setObjectName(name);
    return made;
}

} // namespace

// Both conditions must hold. At a height of 220 and a text scale of 1.2 the heading is 26.4,
// within 27, so the panel is pinned; at 1.25 it is 27.5 and the panel scrolls with the list,
// whatever the height.
bool controlsCaptureOnTop(qreal availableHeight, double textScale)
{
    return availableHeight >= capturePinHeight && captureTextSize * textScale <= captureTextLimit;
}

// The order is fixed, keyboard first. With neither device the list is empty, and refresh hides the
// whole binding panel.
QList<Device> controlsColumns(bool keyboardSeen, bool hasGamepad)
{
    QList<Device> columns;
    if (keyboardSeen) {
        columns.append(Device::Keyboard);
    }
    if (hasGamepad) {
        columns.append(Device::Gamepad);
    }
    return columns;
}

// Rounds to whole percent, so 0.256 becomes "26%". NaN and infinities give a dash, and the clamp
// keeps huge values within what llround can return.
QString percentText(double value)
{
    if (!std::isfinite(value)) {
        return QStringLiteral("\u2013");
    }
    const double percent = std::clamp(value * 100, -1e9, 1e9);
    return QString::number(std::llround(percent)) + QLatin1Char('%');
}

// ---------------------------------------------------------------------------------------------

FitLabel::FitLabel(QString text, qreal size, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_size(size)
    , m_alignment(alignment)
{
    // Ignoring the hint's width lets the grid's stretch factors alone set the column widths, so a
    // long translation cannot push a column wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void FitLabel::setText(const QString &text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

// Without wrapping the height is one line, whatever the width; otherwise the text is measured at
// that width. Rounding up keeps a fractional last row of pixels from being cut off.
int FitLabel::heightForWidth(int width) const
{
    const ui::TextStyle style = ui::supportType(m_size);
    if (!wraps()) {
        return qCeil(ui::lineHeightOf(style));
    }
    return qCeil(ui::measureText(style, m_text, width).height());
}

// The 80 is only a nominal width to derive a height from, as the size policy ignores the width of
// the hint.
QSize FitLabel::sizeHint() const
{
    return {80, heightForWidth(80)};
}

QSize FitLabel::minimumSizeHint() const
{
    return {20, qCeil(ui::lineHeightOf(ui::supportType(m_size)))};
}

void FitLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    ui::drawText(painter, rect(), ui::supportType(m_size), m_text, m_alignment,
                 wraps() ? ui::TextFit::Wrap : ui::TextFit::SingleLine);
}

// ---------------------------------------------------------------------------------------------

ControlsScreen::ControlsScreen(std::shared_ptr<GameController> controller, Controls *controls,
                               QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_controls(controls)
{
    setObjectName(QStringLiteral("controls-screen"));
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("controls-body"));
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    // An empty place above the scroll area; m_listSlot is its counterpart at the top of the list.
    // Both have to exist before the capture panel is placed, and buildCapturePanel puts it here
    // first.
    m_pinnedSlot = new QVBoxLayout;
    m_pinnedSlot->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addLayout(m_pinnedSlot);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("controls-list"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 8, 0, 16);
    column->setSpacing(14);
    m_listSlot = new QVBoxLayout;
    m_listSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_listSlot);

    buildCapturePanel();
    m_bindingPanel = new ui::SupportPanel(buildMatrix());
    m_bindingPanel->setObjectName(QStringLiteral("binding-matrix"));
    column->addWidget(m_bindingPanel);
    m_reset = new ui::SupportButton(t("reset_controls"), [this] {
        if (m_controls) {
            m_controls->reset();
        }
    });
    m_reset->setObjectName(QStringLiteral("controls-reset"));
    column->addWidget(m_reset, 0, Qt::AlignHCenter);
    m_hint = label(QStringLiteral("controls-hint"), 16, Qt::AlignCenter);
    // The hint is loose text under the panel: it keeps clear of the window's edges on narrow pages.
    auto *hintRow = new QHBoxLayout;
    hintRow->setContentsMargins(12, 0, 12, 0);
    hintRow->addWidget(m_hint);
    column->addLayout(hintRow);
    column->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("controls-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the width of the viewport, and with the horizontal bar off nothing wider
    // could be reached. That is why the table's cells give up their own width hints.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list shows the page's background and scrolls with the game's scroll bar.
    m_scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroll->setVerticalScrollBar(new ui::ScrollBar);
    m_scroll->setWidget(list);
    bodyLayout->addWidget(m_scroll, 1);

    ui::SupportScreenOptions options;
    options.maxWidth = pageWidth;
    // Leaving the page ends a capture: its keys would otherwise bind unseen on the next page.
    const std::weak_ptr<GameController> weak = controller;
    // The callback holds the controller weakly, so the page does not keep it alive. The capture is
    // cancelled first and on its own condition, so it ends even when there is no controller left
    // to navigate with.
    options.onBack = [this, weak] {
        if (m_controls) {
            m_controls->cancelCapture();
        }
        if (const auto game = weak.lock(); game && !game->disposed()) {
            game->go(QStringLiteral("settings"));
        }
    };
    m_page = new ui::SupportScreen(controller, t("input"), m_body, options, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_page);

    // With this as the context object Qt drops both connections when the screen is destroyed, so
    // refresh is not called on a dead widget.
    if (controller) {
        connect(controller.get(), &GameController::updated, this, &ControlsScreen::refresh);
    }
    if (m_controls) {
        connect(m_controls, &Controls::changed, this, &ControlsScreen::refresh);
    }
    // Fills the labels and binding buttons that were built blank. Without a live controller and
    // controls it returns at once and they stay blank.
    refresh();
}

// Falls back to the key itself once the controller is gone, so building the page without a
// controller still gives visible titles.
QString ControlsScreen::t(const char *key) const
{
    const auto game = m_controller.lock();
    return game ? game->t(QLatin1String(key)) : QString::fromLatin1(key);
}

QString ControlsScreen::columnTitle(Device device) const
{
    return t(device == Device::Keyboard ? "keyboard" : "controller");
}

QString ControlsScreen::actionTitle(Action action) const
{
    return t(actionKey(action));
}

// Builds the panel hidden, with blank labels; refresh shows it and sets its texts while a capture
// is running. Needs m_pinnedSlot to exist.
void ControlsScreen::buildCapturePanel()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_captureHeading = label(QStringLiteral("capture-heading"), 22, Qt::AlignLeft);
    m_captureHeading->setHeading(true);
    column->addWidget(m_captureHeading);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_captureInstruction =
        label(QStringLiteral("capture-instruction"), 18, Qt::AlignLeft | Qt::AlignVCenter, true);
    row->addWidget(m_captureInstruction, 1);
    m_cancel = new ui::SupportButton(t("cancel"), [this] {
        if (m_controls) {
            m_controls->cancelCapture();
        }
    });
    m_cancel->setObjectName(QStringLiteral("capture-cancel"));
    row->addWidget(m_cancel, 0);
    column->addLayout(row);
    column->addWidget(new ui::SupportRule);
    m_swapText = label(QStringLiteral("capture-swap"), 16, Qt::AlignLeft);
    column->addWidget(m_swapText);
    m_cancelHint = label(QStringLiteral("capture-cancel-hint"), 16, Qt::AlignLeft);
    column->addWidget(m_cancelHint);
    m_capturePanel = new ui::SupportPanel(content, {16, 14, 16, 14}, ui::palette::accentSlate);
    m_capturePanel->setObjectName(QStringLiteral("capture-panel"));
    m_capturePanel->hide();
    m_pinnedSlot->addWidget(m_capturePanel);
}

// Builds a cell for every device and action whether or not the device is present. refresh only
// shows or hides them, so plugging in a gamepad needs no rebuild, and bindingButton can return a
// hidden button.
QWidget *ControlsScreen::buildMatrix()
{
    auto *matrix = new QWidget;
    auto *column = new QVBoxLayout(matrix);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *grid = new QGridLayout;
    m_grid = grid;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(0, titleShare);
    for (const Device device : input::devices) {
        auto *title = new FitLabel(columnTitle(device), 17, Qt::AlignCenter);
        title->setObjectName(QStringLiteral("column-") + input::deviceName(device));
        m_columnTitles[slot(device)] = title;
        grid->addWidget(title, 0, int(slot(device)) + 1);
    }
    // Row 0 holds the column titles. Each action then takes two rows, a rule and its buttons: the
    // first action uses rows 1 and 2, the second 3 and 4. The rule's span of three is the title
    // column plus keyboard and gamepad.
    int row = 1;
    for (const Action action : input::actions) {
        grid->addWidget(new ui::SupportRule, row++, 0, 1, 3);
        auto *title = new FitLabel(actionTitle(action), 18, Qt::AlignLeft | Qt::AlignVCenter);
        title->setObjectName(QStringLiteral("action-") + input::actionName(action));
        m_actionTitles[slot(action)] = title;
        grid->addWidget(title, row, 0);
        for (const Device device : input::devices) {
            ui::SupportButtonOptions options;
            options.fontSize = 17;
            options.height = 40;
            // Starts blank, as refresh writes the current binding into it. The click handler
            // copies device and action, because the loop variables are gone by the time it runs.
            auto *button = new ui::SupportButton(
                QString(),
                [this, device, action] {
                    if (m_controls) {
                        m_controls->beginCapture(device, action);
                    }
                },
                options);
            button->setObjectName(QStringLiteral("bind-%1-%2")
                                      .arg(input::deviceName(device), input::actionName(action)));
            // As with the titles, the width comes from the grid's stretch, so a long key name does
            // not widen its column.
            button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            m_buttons[slot(device)][slot(action)] = button;
            grid->addWidget(button, row, int(slot(device)) + 1);
        }
        ++row;
    }
    column->addLayout(grid);

    m_sliderRows = new QWidget;
    m_sliderRows->setObjectName(QStringLiteral("controls-sliders"));
    auto *sliders = new QVBoxLayout(m_sliderRows);
    sliders->setContentsMargins(0, 0, 0, 0);
    sliders->setSpacing(8);
    // Adds a rule and a line of title, slider and value, and stores the new widgets through the
    // reference parameters into the members passed in. It is called only inside this function, so
    // capturing the local layout by reference is sound. The change callback returns whether the
    // new value was taken.
    const auto sliderRow = [&](const QString &name, ui::TextLabel *&title,
                               ui::FractionSlider *&slider, ui::TextLabel *&value, double minimum,
                               double maximum, ui::FractionSlider::Change change) {
        sliders->addWidget(new ui::SupportRule);
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        title = label(name + QStringLiteral("-title"), 18, Qt::AlignLeft | Qt::AlignVCenter);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(title, titleShare);
        slider = new ui::FractionSlider(minimum, maximum, sliderDivisions, std::move(change));
        slider->setObjectName(name);
        slider->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        line->addWidget(slider, sliderShare);
        value = label(name + QStringLiteral("-value"), 17, Qt::AlignRight | Qt::AlignVCenter);
        // A fixed width keeps the slider from shifting as the text goes between, say, "5%" and
        // "100%"; title and slider share the rest 5 to 6.
        value->setFixedWidth(52);
        line->addWidget(value, 0);
        sliders->addLayout(line);
    };
    sliderRow(QStringLiteral("deadzone"), m_deadzoneTitle, m_deadzone, m_deadzoneValue,
              deadzoneMinimum, deadzoneMaximum, [this](double value) {
                  if (!m_controls) {
                      return false;
                  }
                  m_controls->setDeadzone(value);
                  return true;
              });
    sliderRow(QStringLiteral("rumble-strength"), m_rumbleTitle, m_rumble, m_rumbleValue, 0, 1,
              [this](double value) {
                  const auto game = m_controller.lock();
                  if (!game || game->disposed()) {
                      return false;
                  }
                  // Stored by the controller, which notifies.
                  game->setRumbleStrength(value);
                  // Reads the strength back to report whether it took effect. The comparison is
                  // with the clamped value, so a request of 1.2 counts as taken when 1.0 is
                  // stored.
                  return game->rumbleStrength() == std::clamp(value, 0.0, 1.0);
              });
    column->addWidget(m_sliderRows);
    return matrix;
}

QWidget *ControlsScreen::capturePanel() const
{
    return m_capturePanel;
}

ui::SupportButton *ControlsScreen::bindingButton(Device device, Action action) const
{
    return m_buttons[slot(device)][slot(action)];
}

void ControlsScreen::placeCapturePanel()
{
    // Measures the body rather than the screen, since the page around it takes space too.
    const bool onTop = controlsCaptureOnTop(m_body->height(), ui::displaySettings().textScale());
    // Most calls change nothing; returning here avoids taking the panel out and laying it out
    // again on every resize and refresh.
    if (onTop == m_captureOnTop) {
        return;
    }
    m_captureOnTop = onTop;
    // The same panel moves between the two places; its focus and texts go with it.
    if (onTop) {
        // removeWidget only takes the panel out of the layout and does not delete it; addWidget
        // then gives it the parent of the new layout, the list or the body.
        m_listSlot->removeWidget(m_capturePanel);
        m_pinnedSlot->addWidget(m_capturePanel);
    } else {
        m_pinnedSlot->removeWidget(m_capturePanel);
        m_listSlot->addWidget(m_capturePanel);
    }
}

void ControlsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCapturePanel();
}

// Rereads everything instead of tracking what changed, so one path serves a new language, a new
// binding, a capture starting or ending and a device coming or going. When the controller or the
// controls are gone the page keeps what it last showed.
void ControlsScreen::refresh()
{
    const auto game = m_controller.lock();
    if (!game || game->disposed() || !m_controls) {
        return;
    }
    m_page->setTitle(t("input"));
    const Controls &controls = *m_controls;
    const auto capture = controls.capturing();

    m_capturePanel->setVisible(capture.has_value());
    if (capture) {
        const QString heading = actionTitle(capture->action) + QStringLiteral(" \u00b7 ")
                                + columnTitle(capture->device);
        // The comparison also guards the announcement: without it every refresh during a capture
        // would make a screen reader repeat the heading. The accessible name is set before the
        // alert, so that the new text is what gets read.
        if (m_captureHeading->text() != heading) {
            m_captureHeading->setText(heading);
            m_captureHeading->setAccessibleName(heading);
            // Announced as it changes, as a live region would be.
            if (QAccessible::isActive()) {
                QAccessibleEvent alert(m_captureHeading, QAccessible::Alert);
                QAccessible::updateAccessibility(&alert);
            }
        }
        const bool keyboard = capture->device == Device::Keyboard;
        setTextIfChanged(m_captureInstruction,
                         t(keyboard ? "capture_press_keyboard" : "capture_press_gamepad"));
        setTextIfChanged(m_cancelHint,
                         t(keyboard ? "capture_cancel_keyboard" : "capture_cancel_gamepad"));
        setTextIfChanged(m_swapText, t("binding_swap"));
        m_cancel->setLabel(t("cancel"));
    }

    const QList<Device> columns = controlsColumns(controls.keyboardSeen(), controls.hasGamepad());
    m_bindingPanel->setVisible(!columns.isEmpty());
    for (const Device device : input::devices) {
        const bool shown = columns.contains(device);
        // A hidden column has to lose its stretch too, or it would still claim space. With both
        // devices the widths are shared 5:4:4; with one, 5:4.
        m_grid->setColumnStretch(int(slot(device)) + 1, shown ? columnShare : 0);
        m_columnTitles[slot(device)]->setVisible(shown);
        m_columnTitles[slot(device)]->setText(columnTitle(device));
        for (const Action action : input::actions) {
            ui::SupportButton *button = m_buttons[slot(device)][slot(action)];
            button->setVisible(shown);
            button->setLabel(
                input::displayLabel(device, controls.bindings().label(device, action)));
            // Set on every button, so the accent also leaves the previous one when a capture moves
            // on or ends.
            button->setAccent(capture && capture->device == device && capture->action == action);
        }
    }
    for (const Action action : input::actions) {
        m_actionTitles[slot(action)]->setText(actionTitle(action));
    }

    const bool pad = controls.hasGamepad();
    m_sliderRows->setVisible(pad);
    // The sliders concern only the gamepad. While none is connected they are hidden and left
    // stale, and the refresh that shows them again updates them.
    if (pad) {
        setTextIfChanged(m_deadzoneTitle, t("deadzone"));
        setTextIfChanged(m_rumbleTitle, t("rumble_strength"));
        // Taken from the labels just updated above, so the sliders' spoken names follow the
        // language.
        m_deadzone->setAccessibleName(m_deadzoneTitle->text());
        m_rumble->setAccessibleName(m_rumbleTitle->text());
        // A stored dead zone outside the slider's range shows at its end, unchanged.
        m_deadzone->showValue(controls.deadzone());
        m_rumble->showValue(game->rumbleStrength());
        // The text shows the stored value, not the slider's position: a stored 0.05 reads "5%"
        // while the slider stands at its lower end of 0.1.
        setTextIfChanged(m_deadzoneValue, percentText(controls.deadzone()));
        setTextIfChanged(m_rumbleValue, percentText(game->rumbleStrength()));
        m_deadzone->setAccessibleDescription(m_deadzoneValue->text());
        m_rumble->setAccessibleDescription(m_rumbleValue->text());
    }
    m_reset->setLabel(t("reset_controls"));
    setTextIfChanged(m_hint, t("input_hint"));
    // Repeated here because the text scale enters the decision and can change without a resize.
    placeCapturePanel();
}

} // namespace screens
