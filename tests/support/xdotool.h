#pragma once

// Input through the X server, as a player gives it, for the tests that run the game in a real X
// window: xdotool runs as a separate program while the test's event loop keeps running.

#include <QCursor>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace vorn_test::x11 {

// Runs xdotool with arguments and waits (at most 10 s) for it, the event loop running meanwhile.
inline bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForStarted(5000))
        return false;
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Moves the pointer to a point of the screen and waits until it is there. A synchronous move
// waits for the pointer to move, which it never does when it is there already.
inline bool pointTo(QPoint point)
{
    if (QCursor::pos() == point)
        return true;
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                    QString::number(point.x()), QString::number(point.y())});
}

// Clicks button 1 at the widget's centre (4 and 5 turn the wheel).
inline bool clickOn(const QWidget *widget, int button = 1)
{
    return widget && pointTo(widget->mapToGlobal(widget->rect().center()))
           && xdotool({QStringLiteral("click"), QString::number(button)});
}

// Presses and releases a key by its X name ("Return", "Escape", "Left").
inline bool key(const QString &name)
{
    return xdotool({QStringLiteral("key"), name});
}

} // namespace vorn_test::x11
