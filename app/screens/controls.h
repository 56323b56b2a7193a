#pragma once

#include "app/core/input.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class GameController;
class QGridLayout;
class QScrollArea;
class QVBoxLayout;

namespace ui {
class FractionSlider;
class SupportButton;
class SupportPanel;
class SupportScreen;
class TextLabel;
} // namespace ui

namespace screens {

// Whether the capture panel stays above the scrolling list: with room for it (a body 220 high or
// more) and a text scale that keeps it small (22 points make at most 27); else it scrolls as the
// list's first item.
bool controlsCaptureOnTop(qreal availableHeight, double textScale);
// The binding columns: the keyboard once a physical keyboard was used, the pad while one is
// connected.
QList<input::Device> controlsColumns(bool keyboardSeen, bool hasGamepad);
// A slider's value as the page shows it: the value times 100, rounded, and "%".
QString percentText(double value);

// A text that fits its width: one word shrinks to fit on one line, several words wrap.
class FitLabel final : public QWidget
{
    Q_OBJECT

public:
    FitLabel(QString text, qreal size, Qt::Alignment alignment, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool wraps() const { return m_text.contains(QLatin1Char(' ')); }

    QString m_text;
    qreal m_size;
    Qt::Alignment m_alignment;
};

// The remapping page (screen key "controls"): the binding of each action on the keyboard and
// the pad, a capture panel while a binding waits for its key, the pad's dead zone and rumble
// strength, a reset and a hint. Built once; it follows the controller and the input hub in
// place. The root window owns it; the hub outlives it.
class ControlsScreen final : public QWidget
{
    Q_OBJECT

public:
    ControlsScreen(std::shared_ptr<GameController> controller, Controls *controls,
                   QWidget *parent = nullptr);

    void refresh();

    ui::SupportScreen *page() const { return m_page; }
    QWidget *capturePanel() const;
    bool captureOnTop() const { return m_captureOnTop; }
    ui::SupportPanel *bindingPanel() const { return m_bindingPanel; }
    ui::SupportButton *bindingButton(input::Device device, input::Action action) const;
    ui::FractionSlider *deadzoneSlider() const { return m_deadzone; }
    ui::FractionSlider *rumbleSlider() const { return m_rumble; }
    ui::TextLabel *deadzoneValue() const { return m_deadzoneValue; }
    ui::TextLabel *rumbleValue() const { return m_rumbleValue; }
    ui::SupportButton *resetButton() const { return m_reset; }
    ui::SupportButton *cancelButton() const { return m_cancel; }
    ui::TextLabel *captureHeading() const { return m_captureHeading; }
    QScrollArea *scroll() const { return m_scroll; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildCapturePanel();
    QWidget *buildMatrix();
    void placeCapturePanel();
    QString t(const char *key) const;
    QString columnTitle(input::Device device) const;
    QString actionTitle(input::Action action) const;

    std::weak_ptr<GameController> m_controller;
    QPointer<Controls> m_controls;
    ui::SupportScreen *m_page = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_pinnedSlot = nullptr;
    QVBoxLayout *m_listSlot = nullptr;
    QScrollArea *m_scroll = nullptr;
    bool m_captureOnTop = true;

    ui::SupportPanel *m_capturePanel = nullptr;
    ui::TextLabel *m_captureHeading = nullptr;
    ui::TextLabel *m_captureInstruction = nullptr;
    ui::SupportButton *m_cancel = nullptr;
    ui::TextLabel *m_swapText = nullptr;
    ui::TextLabel *m_cancelHint = nullptr;

    ui::SupportPanel *m_bindingPanel = nullptr;
    QGridLayout *m_grid = nullptr;
    std::array<FitLabel *, 2> m_columnTitles{};
    std::array<FitLabel *, 6> m_actionTitles{};
    std::array<std::array<ui::SupportButton *, 6>, 2> m_buttons{};
    QWidget *m_sliderRows = nullptr;
    ui::TextLabel *m_deadzoneTitle = nullptr;
    ui::TextLabel *m_rumbleTitle = nullptr;
    ui::FractionSlider *m_deadzone = nullptr;
    ui::FractionSlider *m_rumble = nullptr;
    ui::TextLabel *m_deadzoneValue = nullptr;
    ui::TextLabel *m_rumbleValue = nullptr;
    ui::SupportButton *m_reset = nullptr;
    ui::TextLabel *m_hint = nullptr;
};

} // namespace screens
