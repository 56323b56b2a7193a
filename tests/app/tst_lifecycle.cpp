/*
 * Tests the rule that turns a window's visibility and state flags into foreground or background. A
 * table covers the plain function, and two more tests cover a tracker that calls one of two
 * callbacks when the answer changes. One feeds the tracker by hand, the other lets it watch a real
 * widget; both log the callbacks and compare their order.
 */
#include "app/core/lifecycle.h"

#include <QTest>
#include <QWidget>

// The desktop lifecycle: only a hidden or minimised window is the background.
class TestLifecycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void foregroundTable_data();
    void foregroundTable();
    void reportsEachMoveOnce();
    void followsTheWindow();
};

void TestLifecycle::foregroundTable_data()
{
    QTest::addColumn<bool>("visible");
    // Window states travel through the table as a plain int and are turned back into flags in the
    // test.
    QTest::addColumn<int>("states");
    QTest::addColumn<bool>("foreground");
    QTest::newRow("shown") << true << int(Qt::WindowNoState) << true;
    QTest::newRow("shown, not focused") << true << int(Qt::WindowNoState) << true;
    QTest::newRow("maximised") << true << int(Qt::WindowMaximized) << true;
    QTest::newRow("full screen") << true << int(Qt::WindowFullScreen) << true;
    QTest::newRow("minimised") << true << int(Qt::WindowMinimized) << false;
    // States are flags that can be combined; the minimised one decides, whatever else is set.
    QTest::newRow("minimised from maximised")
        << true << int(Qt::WindowMinimized | Qt::WindowMaximized) << false;
    QTest::newRow("hidden") << false << int(Qt::WindowNoState) << false;
}

void TestLifecycle::foregroundTable()
{
    QFETCH(bool, visible);
    QFETCH(int, states);
    QFETCH(bool, foreground);
    QCOMPARE(lifecycle::inForeground(visible, Qt::WindowStates(states)), foreground);
}

void TestLifecycle::reportsEachMoveOnce()
{
    QStringList log;
    lifecycle::DesktopLifecycle tracker([&log] { log << "resumed"; },
                                        [&log] { log << "background"; });
    // Start-up: the window appears and is activated; the game is already in the foreground.
    tracker.update(true, Qt::WindowNoState);
    tracker.update(true, Qt::WindowMaximized);
    QCOMPARE(log, QStringList());
    tracker.update(true, Qt::WindowMinimized);
    // Already in the background, so hiding the minimised window as well must log nothing more.
    tracker.update(false, Qt::WindowMinimized);
    tracker.update(true, Qt::WindowNoState);
    tracker.update(true, Qt::WindowNoState);
    QCOMPARE(log, (QStringList{"background", "resumed"}));
}

void TestLifecycle::followsTheWindow()
{
    QStringList log;
    lifecycle::DesktopLifecycle tracker([&log] { log << "resumed"; },
                                        [&log] { log << "background"; });
    QWidget window;
    // Watching starts before the first show, which must log nothing; only the hide and the second
    // show do.
    tracker.watch(&window);
    window.show();
    window.hide();
    window.show();
    QCOMPARE(log, (QStringList{"background", "resumed"}));
}

// A QWidget needs a full QApplication, so the guiless main would not do here.
QTEST_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
