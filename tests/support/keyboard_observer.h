#pragma once

// Hands a widget's key events to the input hub's keyboard evidence, as the root window does:
// install it as the widget's event filter.
#include "app/core/input.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>

namespace vorn_test {

class KeyboardObserver final : public QObject
{
public:
    explicit KeyboardObserver(Controls *controls)
        : m_controls(controls)
    {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            m_controls->observeKeyboard(static_cast<QKeyEvent *>(event));
        }
        return false;
    }

private:
    Controls *m_controls;
};

} // namespace vorn_test
