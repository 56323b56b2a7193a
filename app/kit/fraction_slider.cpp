/*
 * Maps a real-valued range onto whole slider steps and lets the owner accept or refuse each move.
 * QSlider's valueChanged leads to moved(), which offers the step's value to the owner: a yes makes
 * it the new m_shown, a no sets the slider back to m_shown. showValue() goes the other way, from
 * owner to slider, with signals blocked so that the value is not offered back.
 */
#include "app/kit/fraction_slider.h"

#include "app/kit/theme.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace ui {

FractionSlider::FractionSlider(double minimum, double maximum, int divisions, Change onChange,
                               QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_divisions(std::max(1, divisions))
    , m_onChange(std::move(onChange))
{
    setRange(0, m_divisions);
    setSingleStep(1);
    setPageStep(1);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(32);
    const QString gold = palette::gold.name();
    setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 6px; border-radius: 3px;"
                       " background: rgba(0,0,0,110); border: 1px solid %1; }"
                       "QSlider::sub-page:horizontal { border-radius: 3px; background: %1; }"
                       "QSlider::handle:horizontal { width: 18px; height: 18px; margin: -7px 0;"
                       " border-radius: 9px; background: %2; border: 2px solid %1; }"
                       "QSlider::handle:horizontal:focus { border: 2px solid %3; }")
            .arg(gold, palette::darkInk.name(), palette::lightText.name()));
    connect(this, &QSlider::valueChanged, this, &FractionSlider::moved);
    connect(this, &QSlider::sliderPressed, this, [this] { m_refusedThisDrag = false; });
    connect(this, &QSlider::sliderReleased, this, [this] { m_refusedThisDrag = false; });
}

int FractionSlider::position(double value) const
{
    // Not a number shows at the start; outside the range at the nearest end.
    if (!std::isfinite(value) && !std::isinf(value)) {
        return 0;
    }
    // With a range of 0 to 1 in 20 steps, 0.33 gives 6.6 and shows at step 7; fraction() then
    // reads 0.35, not 0.33.
    const double fraction = (value - m_minimum) / (m_maximum - m_minimum);
    return int(std::lround(std::clamp(fraction, 0.0, 1.0) * m_divisions));
}

void FractionSlider::showValue(double value)
{
    m_shown = position(value);
    if (m_shown != QSlider::value()) {
        const QSignalBlocker blocker(this);
        setValue(m_shown);
    }
}

double FractionSlider::fraction() const
{
    return m_minimum + (m_maximum - m_minimum) * QSlider::value() / m_divisions;
}

void FractionSlider::moved(int position)
{
    if (m_applying || position == m_shown) {
        return;
    }
    const double wanted = m_minimum + (m_maximum - m_minimum) * position / m_divisions;
    if (m_onChange && m_onChange(wanted)) {
        m_shown = position;
        return;
    }
    // Back to what the owner holds; a drag explains itself once.
    m_applying = true;
    // This emits valueChanged and re-enters moved(); m_applying keeps the step back from being
    // offered to the owner.
    setValue(m_shown);
    m_applying = false;
    // In a drag the first refusal sets the flag and later ones stay silent until a press or
    // release clears it. A key step finds the slider up, so each refusal counts.
    if (!isSliderDown() || !m_refusedThisDrag) {
        m_refusedThisDrag = isSliderDown();
        ++m_refusals;
        if (m_onRefused) {
            m_onRefused();
        }
    }
}

} // namespace ui
