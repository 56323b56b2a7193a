// What keld-service holds on the machine: a database file it may use, a write-ahead log that stays
// small under load, and descriptors that run out without the service spinning or falling silent.
#include "tests/service/keld_test_support.h"
#include "tests/support/keld_service_process.h"

#include <SQLiteCpp/Database.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

using namespace keld_test;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Json telemetry(const std::string &id, const std::string &name)
{
    return {{"id", id}, {"action", "telemetry"}, {"payload", {{"name", name}}}};
}

// keld-service started by hand, for what ServiceProcess does not cover: its exit, its standard
// error, and limits set in the child before it runs.
struct HandStarted
{
    QProcess process;
    quint16 port = 0;

    void start(const QStringList &arguments, std::function<void()> inChild = {})
    {
        if (inChild)
            process.setChildProcessModifier(inChild);
        process.start(qEnvironmentVariable("KELD_SERVICE"), arguments);
    }

    // Reads the listening line; false when the service ended instead.
    bool waitListening()
    {
        const auto address = vorn_test::waitForListening(process, QDeadlineTimer(20000));
        port = address ? address->port : 0;
        return address.has_value();
    }
};

} // namespace

class ResourcesTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("KELD_SERVICE"), "KELD_SERVICE"); }

    // Every read ends its statement, so checkpoints complete and the log is written over from its
    // start instead of growing. The load takes each path that once left a read open: the deck
    // lookup when a room is made and joined, the binding check of a wrong secret, and an action id
    // sent again with other content.
    void writeAheadLogStaysSmallUnderMixedLoad()
    {
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("keld.sqlite"));
        ServiceProcess service;
        QVERIFY2(service.start(path), qPrintable(service.lastError()));
        constexpr int rounds = 60;
        constexpr int writesPerRound = 12;
        for (int round = 0; round < rounds; ++round) {
            const auto [host, hostAccount] = service.newAccount();
            const auto [guest, guestAccount] = service.newAccount();
            const HttpResponse created = service.post(
                "sessions", Json{{"mode", "duel"}, {"capacity", 2}, {"public", false}}, host);
            QCOMPARE(created.status, 200);
            QCOMPARE(service.post("join", Json{{"code", created.data()["code"]}}, guest).status,
                     200);

            const Credential wrongSecret{host.id, QByteArray(64, '0')};
            QCOMPARE(service.get("account", wrongSecret).status, 401);

            QCOMPARE(service.post("actions", telemetry("repeated", "first"), guest).status, 200);
            QCOMPARE(service.post("actions", telemetry("repeated", "other"), guest).status, 409);

            for (int write = 0; write < writesPerRound; ++write) {
                const std::string id = "write-" + std::to_string(write);
                QCOMPARE(service.post("actions", telemetry(id, "load"), host).status, 200);
            }
        }
        // About 4 MB is where SQLite checkpoints by default; an open read lets it pass that by
        // tens of megabytes under this load.
        const qint64 walSize = QFileInfo(path + QStringLiteral("-wal")).size();
        QVERIFY2(walSize < 6 * 1024 * 1024, qPrintable(QString::number(walSize)));
        QCOMPARE(service.stop(), 0);
    }

    // A file the service must not or cannot write is refused at start, with the reason, and left
    // exactly as it was.
    void startRefusesFilesItMustNotUse_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("another program's database")
            << QStringLiteral("foreign") << QByteArray("is not a keld-service database");
        QTest::newRow("not a database at all")
            << QStringLiteral("garbage") << QByteArray("file is not a database");
        QTest::newRow("read-only database")
            << QStringLiteral("read-only") << QByteArray("is read-only");
    }

    void startRefusesFilesItMustNotUse()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, message);
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("keld.sqlite"));
        if (kind == QLatin1String("foreign")) {
            SQLite::Database other(path.toStdString(),
                                   SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            other.exec("CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('kept')");
        } else if (kind == QLatin1String("garbage")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(5000, 'x'));
        } else {
            // A database of ours, made by the service, then marked read-only.
            ServiceProcess first;
            QVERIFY2(first.start(path), qPrintable(first.lastError()));
            first.newAccount();
            QCOMPARE(first.stop(), 0);
            QVERIFY(QFile::setPermissions(path,
                                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            QVERIFY(QFile::setPermissions(
                directory.path(), QFile::permissions(directory.path()) | QFile::ExeGroup
                                      | QFile::ExeOther | QFile::ReadGroup | QFile::ReadOther));
        }
        const QByteArray before = fileBytes(path);
        QVERIFY(!before.isEmpty());

        HandStarted service;
        const QStringList arguments = {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                       QStringLiteral("--db"), path};
        if (kind == QLatin1String("read-only")) {
            // The superuser writes any file: the service then runs as nobody, as it would for
            // an operator.
            service.start(arguments, [] {
                if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                    ::_exit(3);
            });
        } else {
            service.start(arguments);
        }
        QVERIFY(service.process.waitForFinished(20000));
        QCOMPARE(service.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(service.process.exitCode(), 1);
        QVERIFY(service.process.readAllStandardOutput().isEmpty());
        const QByteArray errors = service.process.readAllStandardError();
        QVERIFY2(errors.contains(message), errors.constData());
        QCOMPARE(fileBytes(path), before);
    }

    // At the descriptor limit, accepting fails until a connection closes. The service says so
    // once, keeps answering the connections it has, and takes new ones once it can.
    void acceptFailuresPauseAndKeepServing()
    {
        constexpr rlim_t descriptorLimit = 32;
        HandStarted service;
        service.start({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                       QStringLiteral("--db"), QStringLiteral(":memory:")},
                      [] {
                          const rlimit limit{descriptorLimit, descriptorLimit};
                          ::setrlimit(RLIMIT_NOFILE, &limit);
                      });
        QVERIFY(service.waitListening());
        service.process.setReadChannel(QProcess::StandardError);

        const auto ask = [](HttpConnection &connection) {
            connection.sendRequest("GET", "/api/keld/v1/nowhere", {}, {{"X-Keld-Version", "1"}});
            return connection.readResponse().status;
        };
        HttpConnection open(service.port);
        QCOMPARE(ask(open), 404);

        std::vector<std::unique_ptr<HttpConnection>> crowd;
        for (rlim_t i = 0; i < descriptorLimit; ++i)
            crowd.push_back(std::make_unique<HttpConnection>(service.port));
        QByteArray errors;
        while (!errors.contains("accept: ") && service.process.waitForReadyRead(20000))
            errors += service.process.readAllStandardError();
        QVERIFY2(errors.contains("accept: "), errors.constData());

        // Each answer gives a loop that retried at once the time to fail, and say so, many more
        // times. A descriptor the service frees for a moment lets one accept through and starts a
        // new run of failures, which is said once again.
        const auto saidOncePerRun = [&errors] {
            const qsizetype runs = errors.count("accept: ");
            return runs >= 1 && runs <= errors.count("taking new connections again") + 1;
        };
        for (int i = 0; i < 20; ++i)
            QCOMPARE(ask(open), 404);
        errors += service.process.readAllStandardError();
        QVERIFY2(saidOncePerRun(), errors.constData());

        crowd.clear();
        HttpConnection later(service.port);
        QCOMPARE(ask(later), 404);
        service.process.terminate();
        QVERIFY(service.process.waitForFinished(20000));
        errors += service.process.readAllStandardError();
        QVERIFY2(errors.contains("taking new connections again"), errors.constData());
        QVERIFY2(saidOncePerRun(), errors.constData());
    }
};

QTEST_GUILESS_MAIN(ResourcesTest)
#include "tst_resources.moc"
