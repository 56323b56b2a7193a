#include "platform/keychain_secure_store.h"
#include "tests/support/coro_test.h"
#include "tests/support/required.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <vector>

using namespace std::chrono_literals;
using platform::KeychainOptions;
using platform::KeychainSecureStore;
using platform::SecureStoreError;

namespace {

// Entries of these tests go under a service of their own, so they never touch the game's.
KeychainOptions testOptions()
{
    return KeychainOptions{QStringLiteral("vornostle-test"), 10s};
}

QString uniqueKey(const char *name)
{
    return QStringLiteral("%1-%2").arg(QLatin1String(name),
                                       QUuid::createUuid().toString(QUuid::WithoutBraces));
}

} // namespace

// The secure-store adapter against the real keyring: the README's test command runs the tests in
// a private D-Bus session with an unlocked gnome-keyring.
class TestKeychain : public QObject
{
    Q_OBJECT

private:
    QCoro::Task<> doWriteReadRemove()
    {
        KeychainSecureStore store(testOptions());
        const QString key = uniqueKey("round-trip");
        const QString value = QStringLiteral("{\"v\":1,\"text\":\"ключ \\u00e9\"}\n");
        co_await store.write(key, value);
        CO_COMPARE(co_await store.read(key), std::optional<QString>(value));
        co_await store.write(key, QStringLiteral("second"));
        CO_COMPARE(co_await store.read(key), std::optional<QString>("second"));
        co_await store.remove(key);
        CO_COMPARE(co_await store.read(key), std::optional<QString>());
        // Removing what is not there is not a failure.
        co_await store.remove(key);
    }

    QCoro::Task<> doMissingEntryReadsAsNone()
    {
        KeychainSecureStore store(testOptions());
        CO_COMPARE(co_await store.read(uniqueKey("never-written")), std::optional<QString>());
    }

    // A vault record may reach 1 MiB.
    QCoro::Task<> doLargeRecordRoundTrips()
    {
        KeychainSecureStore store(testOptions());
        const QString key = uniqueKey("large");
        QString value;
        value.reserve(1024 * 1024);
        for (int i = 0; value.size() < 1024 * 1024; ++i)
            value += QString::number(i % 10);
        co_await store.write(key, value);
        const std::optional<QString> back = co_await store.read(key);
        CO_VERIFY(back.has_value());
        CO_COMPARE(back->size(), value.size());
        CO_VERIFY(*back == value);
        co_await store.remove(key);
    }

    // Runs in the child process started by timeLimitWhenNoServiceAnswers.
    QCoro::Task<> doReadUnderSilentService()
    {
        KeychainSecureStore store(KeychainOptions{QStringLiteral("vornostle-test"), 300ms});
        const auto failure = co_await vorn_test::failureOf(store.read(QStringLiteral("any")));
        CO_VERIFY(failure);
        CO_VERIFY2(vorn_test::failureText(failure).contains("did not answer"),
                   qPrintable(vorn_test::failureText(failure)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        VORN_REQUIRE(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
                     "needs a D-Bus session with an unlocked keyring (the README's test command)");
    }

    void writeReadRemove() { CO_RUN(doWriteReadRemove()); }
    void missingEntryReadsAsNone() { CO_RUN(doMissingEntryReadsAsNone()); }
    void largeRecordRoundTrips() { CO_RUN(doLargeRecordRoundTrips(), 60s); }

    // A session bus that accepts connections and never answers stands in for a secret service
    // that hangs. The bus of a process is fixed at its first use, so the read runs in a child
    // process of this program pointed at the silent bus.
    void timeLimitWhenNoServiceAnswers()
    {
        if (qEnvironmentVariableIsSet("VORN_KEYCHAIN_SILENT_CHILD"))
            QSKIP("runs in the parent only");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QLocalServer bus;
        std::vector<QLocalSocket *> held;
        connect(&bus, &QLocalServer::newConnection, this, [&] {
            while (QLocalSocket *socket = bus.nextPendingConnection())
                held.push_back(socket);
        });
        const QString busPath = dir.filePath("bus");
        QVERIFY(bus.listen(busPath));

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + busPath);
        environment.insert("VORN_KEYCHAIN_SILENT_CHILD", "1");
        environment.remove("DISPLAY");
        environment.remove("XDG_CURRENT_DESKTOP");
        // The job that never ends is abandoned on purpose; do not report it as a leak.
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"readUnderSilentService"});
        QVERIFY(child.waitForStarted());
        QSignalSpy finished(&child, &QProcess::finished);
        QVERIFY(finished.wait(30000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
        QVERIFY2(output.contains("PASS   : TestKeychain::readUnderSilentService"),
                 output.constData());
        QVERIFY2(!held.empty(), "the child never reached the silent bus");
    }

    void readUnderSilentService()
    {
        if (!qEnvironmentVariableIsSet("VORN_KEYCHAIN_SILENT_CHILD"))
            QSKIP("runs in the child of timeLimitWhenNoServiceAnswers");
        CO_RUN(doReadUnderSilentService());
    }
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain.moc"
