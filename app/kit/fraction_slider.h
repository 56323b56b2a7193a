#pragma once

#include <QSlider>

#include <functional>

namespace ui {

// A slider over a fraction (from minimum to maximum in a number of equal steps) in the game's
// colours. A move is offered to the owner, who may refuse it: the slider then goes back to the
// value it showed, and the owner is told once per drag (a drag refused at every step explains
// itself once) or once per key step. A value outside the range shows at the nearest end without
// being changed by it.
class FractionSlider final : public QSlider
{
    Q_OBJECT

public:
    // A change of value; false refuses it.
    using Change = std::function<bool(double value)>;

    FractionSlider(double minimum, double maximum, int divisions, Change onChange,
                   QWidget *parent = nullptr);

    // Shows value (the owner's, after its own changes); does not call the owner.
    void showValue(double value);
    double fraction() const;
    // Runs once per refused drag or key step.
    void setOnRefused(std::function<void()> onRefused) { m_onRefused = std::move(onRefused); }
    int refusals() const { return m_refusals; }

private:
    int position(double value) const;
    void moved(int position);

    double m_minimum;
    double m_maximum;
    int m_divisions;
    Change m_onChange;
    std::function<void()> m_onRefused;
    int m_shown = 0;
    bool m_applying = false;
    bool m_refusedThisDrag = false;
    int m_refusals = 0;
};

} // namespace ui
