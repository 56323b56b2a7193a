/*
 * Checks that the service origin is taken from an environment variable when it holds text, and is
 * the default when the variable is unset or empty.
 */
#include "app/core/origin.h"

#include <QScopeGuard>
#include <QTest>

class TestOrigin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void environmentOverridesTheWebHost_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QUrl>("expected");
        QTest::newRow("unset") << QByteArray() << QUrl(api::defaultOrigin);
        QTest::newRow("empty") << QByteArray("") << QUrl(api::defaultOrigin);
        QTest::newRow("local service")
            << QByteArray("http://127.0.0.1:8770") << QUrl("http://127.0.0.1:8770");
    }
    void environmentOverridesTheWebHost()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QUrl, expected);
        const QByteArray saved = qgetenv("VORN_OSTLE_ORIGIN");
        const bool wasSet = qEnvironmentVariableIsSet("VORN_OSTLE_ORIGIN");
        // A failing QCOMPARE returns from the slot at once, so the guard restores the environment
        // on that path too. The separate flag keeps a variable that was set but empty from being
        // restored as unset.
        const auto restore = qScopeGuard([&] {
            if (wasSet)
                qputenv("VORN_OSTLE_ORIGIN", saved);
            else
                qunsetenv("VORN_OSTLE_ORIGIN");
        });
        // A default-built QByteArray is null and stands for unset, while QByteArray("") is empty
        // but not null and sets an empty variable.
        if (variable.isNull())
            qunsetenv("VORN_OSTLE_ORIGIN");
        else
            qputenv("VORN_OSTLE_ORIGIN", variable);
        QCOMPARE(api::serviceOrigin(), expected);
    }
};

QTEST_GUILESS_MAIN(TestOrigin)
#include "tst_origin.moc"
