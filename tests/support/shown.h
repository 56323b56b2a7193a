#pragma once

#include <QSize>
#include <QTest>
#include <QWidget>

namespace vorn_test {

// Resizes the widget to size, shows it and waits until its window is on screen; false when it
// never is.
[[nodiscard]] inline bool showAt(QWidget &widget, QSize size)
{
    widget.resize(size);
    widget.show();
    return QTest::qWaitForWindowExposed(&widget);
}

} // namespace vorn_test
