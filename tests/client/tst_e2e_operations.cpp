/*
 * Checks that an account action is applied exactly once when its request is held, its reply fails
 * or the client stops midway. Each test signs a device in over a store, installs a fault rule for
 * the action request, runs the action, and then compares the journal in the store with the
 * service's own counters. Restarts are played in two ways: by closing the client and building a
 * new one over the same memory store, or by starting this same executable as a child process over
 * a directory and killing it. The fault rule has to be in place before the action is sent, and a
 * held request must be reported before the test closes, kills or releases anything.
 */
#include "service-client/client.h"
#include "service-client/operations.h"
#include "service-client/vault.h"

#include "platform/memory_secure_store.h"
#include "tests/support/coro_test.h"
#include "tests/support/keld_service_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace keld_client;
using namespace std::chrono_literals;
using vorn_test::failureOf;
using vorn_test::failureText;

namespace {

// One run of the program: a client with its vault over the device's store, which outlives it.
struct Device
{
    // The same vault object is given to the client both as credential vault and as journal, so
    // credentials and pending actions end up in the same store.
    std::shared_ptr<RecordCredentialVault> vault;
    std::shared_ptr<KeldClient> client;
};

// Without an id, the tests read the one the action carries from action.id(). A fixed id is passed
// when separate processes have to speak of the same action, since the parent cannot ask a killed
// child which id it used.
KeldAction telemetryAction(std::optional<QString> id = {})
{
    Json payload = Json::object();
    payload["name"] = "lesson_opened";
    return KeldAction(QStringLiteral("telemetry"), payload, std::move(id));
}

// A store that survives the process: one file per slot, replaced atomically.
class FileSlots final
{
public:
    explicit FileSlots(QString directory)
        : m_directory(std::move(directory))
    {}

    // The callback captures the directory by value, so it does not depend on this object staying
    // alive. It is a plain lambda that calls a static coroutine, not a coroutine itself: a
    // suspended coroutine lambda would reach its captures through the lambda object, which may be
    // gone by the time it resumes.
    SlotRead reader() const
    {
        return [directory = m_directory](QString slot) -> QCoro::Task<std::optional<QString>> {
            return read(directory + QLatin1Char('/') + slot);
        };
    }
    // Built like reader(): the path is composed before the coroutine starts, and the text is moved
    // into the coroutine's own parameter.
    SlotWrite writer() const
    {
        return [directory = m_directory](QString slot, QString text) -> QCoro::Task<> {
            return write(directory + QLatin1Char('/') + slot, std::move(text));
        };
    }

private:
    // Parameters are taken by value so that the coroutine frame owns them across suspension.
    static QCoro::Task<std::optional<QString>> read(QString path)
    {
        QFile file(path);
        // A file that cannot be opened counts as an empty slot. That is the normal case on the
        // first run, and it is what makes runDevice register a new guest.
        if (!file.open(QIODevice::ReadOnly))
            co_return std::nullopt;
        co_return QString::fromUtf8(file.readAll());
    }
    static QCoro::Task<> write(QString path, QString text)
    {
        // QSaveFile writes to a temporary file and puts it in place of the target in commit(). A
        // process killed before that leaves the previous slot text whole, which the kill test
        // relies on when it starts again over the same directory.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
            throw std::runtime_error("slot write failed");
        // This statement makes the function a coroutine, so the exception above reaches whoever
        // awaits the task instead of leaving the call itself.
        co_return;
    }

    QString m_directory;
};

// The parent reads these lines through a pipe, where stdout is normally buffered in blocks.
// Without the flush, a killed process would lose lines it had already printed, and the parent's
// check that "executed" is absent would prove nothing.
void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// The device program the crash test starts and kills: "--device BASE DIRECTORY COMMAND [ID]".
// It signs in from the vault in DIRECTORY (a new guest the first time), then runs COMMAND:
// "execute" sends the telemetry action with id ID, "retry" finishes what is journalled.
QCoro::Task<int> runDevice(QUrl base, QString directory, QString command, QString actionId)
{
    // Lives in the coroutine frame until the run ends. The vault keeps only the two callbacks,
    // which hold their own copy of the directory.
    FileSlots files(directory);
    auto vault = std::make_shared<RecordCredentialVault>(files.reader(), files.writer());
    std::shared_ptr<KeldClient> client;
    try {
        client = KeldClient::create(base, std::make_unique<NetworkHttpClient>());
        client->setVault(vault);
        client->setJournal(vault);
        // Decides between the two kinds of run: an empty directory gives no active credential and
        // leads to registration, while a later run over the same directory signs in with what the
        // first one stored.
        std::optional<KeldCredential> credential = co_await vault->read(QStringLiteral("active"));
        if (!credential) {
            credential = KeldCredential::create();
            // The credential is set before the bootstrap request so that the request is made with
            // it. It is stored as active only after the service has answered with an account id,
            // so a run that fails in between leaves no active credential and the next one
            // registers afresh.
            client->setCredential(credential);
            RequestOptions options;
            options.body = Json::object();
            const auto data = co_await client->rawRequest(
                QStringLiteral("POST"), QStringLiteral("auth/bootstrap"), options);
            co_await vault->activate(*credential,
                                     requireString(data.value_or(Json()), "account_id"));
        }
        // Needed for a credential read from the vault, which has not been given to the client yet.
        // For a new guest it sets the same credential again.
        client->setCredential(credential);
        co_await client->refreshAccount();
        say(QStringLiteral("ready"));
        if (command == QLatin1String("execute")) {
            co_await KeldOperations::executeAction(client, telemetryAction(actionId));
            say(QStringLiteral("executed"));
        } else {
            // The action id is not used here: what gets retried comes from the journal alone. The
            // printed count lets the parent tell "retried 1" (the journalled action was finished)
            // from "retried 0" (nothing was pending).
            const auto retried = co_await KeldOperations::retryPendingActions(client);
            say(QStringLiteral("retried %1").arg(retried.size()));
        }
    } catch (const std::exception &error) {
        say(QStringLiteral("failed ") + QString::fromUtf8(error.what()));
        // The client is still null when create() itself threw.
        if (client)
            client->close();
        co_return 1;
    }
    client->close();
    co_return 0;
}

} // namespace

// Account actions against the real keld-service over loopback: a request held by the service, a
// server error after the change was committed, and a program that stops mid-action and starts
// again over the same store. Every case must apply the action exactly once.
class TestE2eOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void heldActionIsJournalledFirstAndAppliedOnce() { CO_RUN(doHeldActionIsJournalledFirst()); }
    void serverErrorAfterCommitIsConfirmedByLookup() { CO_RUN(doServerErrorAfterCommit()); }
    void restartAfterCommitFinishesWithoutResending() { CO_RUN(doRestartAfterCommit()); }
    void restartBeforeCommitResendsAndAppliesOnce() { CO_RUN(doRestartBeforeCommit()); }
    void killedDuringAHeldActionAppliesOnceAfterRestart() { CO_RUN(doKilledDuringAHeldAction()); }

private:
    QCoro::Task<> doHeldActionIsJournalledFirst();
    QCoro::Task<> doServerErrorAfterCommit();
    QCoro::Task<> doRestartAfterCommit();
    QCoro::Task<> doRestartBeforeCommit();
    QCoro::Task<> doKilledDuringAHeldAction();

    // Starts the program over the store: a new client and vault; signs in with the vault's
    // active credential, or registers a new guest and activates it when there is none.
    QCoro::Task<Device> startDevice();
    // The body is sent for POST only; a GET ignores it.
    QCoro::Task<Json> control(QByteArray method, QString path, Json body = Json::object());
    QCoro::Task<> fault(const char *kind);
    QCoro::Task<int> appliedCount(QString actionId);
    QCoro::Task<int> requestCount(QString request);
    QString journalledAction() const;

    std::unique_ptr<vorn_test::KeldServiceProcess> m_service;
    // Control calls go through their own transport, so the tests can still release requests and
    // read counters after the client under test has been closed.
    std::unique_ptr<KeldHttpTransport> m_control;
    std::unique_ptr<platform::MemorySecureStore> m_store;
    // Keeps each client made by startDevice, so cleanup can close them even when a test returned
    // early at a failed check.
    QList<std::shared_ptr<KeldClient>> m_clients;
    // Set when a guest is registered and kept across a restart within the same test, so that the
    // second startDevice can check that it came back to the same account.
    QString m_accountId;
};

void TestE2eOperations::initTestCase()
{
    VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                 "keld-service is not built ($KELD_SERVICE names no program)");
}

// Service and store are new for each test. The tests compare request counts exactly, so requests
// left over from another test must not be in the counters.
void TestE2eOperations::init()
{
    m_service = std::make_unique<vorn_test::KeldServiceProcess>();
    QVERIFY2(m_service->start(), m_service->standardError().constData());
    m_control = std::make_unique<KeldHttpTransport>(std::make_unique<NetworkHttpClient>());
    m_store = std::make_unique<platform::MemorySecureStore>();
    m_accountId.clear();
}

void TestE2eOperations::cleanup()
{
    // Clients are closed while the service and the store still exist. The store is released last
    // because the vault callbacks hold a plain pointer to it.
    for (const auto &client : m_clients)
        client->close();
    m_clients.clear();
    m_control->close();
    m_control.reset();
    m_service.reset();
    m_store.reset();
}

QCoro::Task<Device> TestE2eOperations::startDevice()
{
    // The callbacks capture this plain pointer, so the vault does not keep the store alive. The
    // store belongs to the test and outlasts both the first and the second device, which is what
    // makes it serve as the disk of a restarted program.
    platform::MemorySecureStore *store = m_store.get();
    Device device;
    device.vault = std::make_shared<RecordCredentialVault>(
        [store](QString slot) { return store->read(slot); },
        [store](QString slot, QString text) { return store->write(slot, text); });
    device.client = KeldClient::create(m_service->apiBase(), std::make_unique<NetworkHttpClient>());
    m_clients.append(device.client);
    device.client->setVault(device.vault);
    device.client->setJournal(device.vault);

    std::optional<KeldCredential> credential =
        co_await device.vault->read(QStringLiteral("active"));
    if (!credential) {
        credential = KeldCredential::create();
        device.client->setCredential(credential);
        RequestOptions options;
        options.body = Json::object();
        const auto data = co_await device.client->rawRequest(
            QStringLiteral("POST"), QStringLiteral("auth/bootstrap"), options);
        m_accountId = requireString(data.value_or(Json()), "account_id");
        co_await device.vault->activate(*credential, m_accountId);
    }
    device.client->setCredential(credential);
    const KeldAccount account = co_await device.client->refreshAccount();
    // On a first start this compares the account just registered with what the service reports. On
    // a restart m_accountId still holds the earlier account, so a store that lost its credential
    // or signed in elsewhere fails here instead of giving misleading counts later.
    if (account.accountId() != m_accountId)
        throw KeldException(QStringLiteral("wrong_account"));
    co_return device;
}

QCoro::Task<Json> TestE2eOperations::control(QByteArray method, QString path, Json body)
{
    HttpHeaders headers;
    headers.append(HttpHeader{"Content-Type", "application/json"});
    std::optional<QByteArray> text;
    // For other methods the text stays empty and the request carries no body.
    if (method == "POST")
        text = compactJsonBytes(body);
    const KeldHttpReply reply = co_await m_control->request(
        method, m_service->controlUrl(path), std::move(text), std::nullopt, std::move(headers));
    // The reply is parsed before its status is checked, because a refusal carries its reason in
    // the "error" field of the same envelope. That reason becomes the exception's code, with
    // "control_failed" when the field is absent.
    const Json envelope = parseJson(reply.body);
    if (reply.status != 200)
        throw KeldException(toQString(envelope.value("error", "control_failed")), reply.status);
    co_return envelope.value("data", Json());
}

// The rule matches POST requests to "actions". The status and code are what the client sees under
// "commit_then_fail", where the test expects "KeldException(unavailable, 503)".
QCoro::Task<> TestE2eOperations::fault(const char *kind)
{
    Json rule = Json::object();
    rule["path"] = "actions";
    rule["method"] = "POST";
    rule["kind"] = kind;
    rule["status"] = 503;
    rule["code"] = "unavailable";
    co_await control("POST", QStringLiteral("faults"), std::move(rule));
}

// Asks the service, not the client, how often it applied the action. An id it has not applied is
// missing from the map and counts as 0.
QCoro::Task<int> TestE2eOperations::appliedCount(QString actionId)
{
    const Json counters = co_await control("GET", QStringLiteral("counters"));
    co_return counters.at("applied_actions").value(toStd(actionId), 0);
}

// The key is the method and path joined by a space, such as "POST actions". A path with no
// requests so far counts as 0.
QCoro::Task<int> TestE2eOperations::requestCount(QString request)
{
    const Json counters = co_await control("GET", QStringLiteral("counters"));
    co_return counters.at("requests").value(toStd(request), 0);
}

// The action journalled for the account, read straight from the store ("none" when absent).
QString TestE2eOperations::journalledAction() const
{
    // Reads the store without going through a vault, so the check sees what a restarted program
    // would find and not what a client holds in memory. A slot that was never written also gives
    // "none".
    const auto text = m_store->value(QStringLiteral("a"));
    if (!text)
        return QStringLiteral("none");
    // The text is parsed twice: the outer object holds "payload" as a string, and that string is
    // itself JSON with the "journal" object inside.
    const Json journal = parseJson(parseJson(*text).at("payload").get<std::string>()).at("journal");
    const auto entry =
        journal.find(toStd(accountKeyPrefix(m_accountId) + QStringLiteral("action")));
    return entry == journal.end() ? QStringLiteral("none") : compactJsonText(*entry);
}

QCoro::Task<> TestE2eOperations::doHeldActionIsJournalledFirst()
{
    Device device = co_await startDevice();
    co_await fault("hold_before_commit");
    const KeldAction action = telemetryAction();
    // The action is started without being awaited. Its reply comes only after the release further
    // down, so awaiting it here would leave the test waiting for itself.
    auto running =
        SharedTask<KeldOperation>::start(KeldOperations::executeAction(device.client, action));
    Json wait = Json::object();
    wait["path"] = "actions";
    // Completes once the service holds a matching request. The checks that follow depend on this,
    // as they would otherwise race with the sending of the action.
    co_await control("POST", QStringLiteral("wait-held"), std::move(wait));

    // The service holds the request: the action is already in the store.
    CO_COMPARE(journalledAction(), compactJsonText(action.toJson()));
    CO_COMPARE(co_await appliedCount(action.id()), 0);

    co_await control("POST", QStringLiteral("release"));
    const KeldOperation operation = co_await running.task();
    CO_COMPARE(operation.operationId(), action.id());
    CO_COMPARE(compactJsonText(operation.reply()), QStringLiteral("{\"accepted\":true}"));
    // The entry is removed once the outcome is known, so a later start has nothing to retry.
    CO_COMPARE(journalledAction(), QStringLiteral("none"));
    CO_COMPARE(co_await appliedCount(action.id()), 1);
    // The feed was followed: the cursor is stored for the account.
    const auto cursor = co_await device.vault->readEntry(accountKeyPrefix(m_accountId)
                                                         + QStringLiteral("operations"));
    CO_VERIFY(cursor && cursor->contains("cursor"));
}

QCoro::Task<> TestE2eOperations::doServerErrorAfterCommit()
{
    Device device = co_await startDevice();
    co_await fault("commit_then_fail");
    const KeldAction action = telemetryAction();
    const auto error = co_await failureOf(KeldOperations::executeAction(device.client, action));
    CO_COMPARE(failureText(error), QStringLiteral("KeldException(unavailable, 503)"));
    // Outcome unknown to the client: the action stays journalled.
    CO_COMPARE(journalledAction(), compactJsonText(action.toJson()));

    const auto retried = co_await KeldOperations::retryPendingActions(device.client);
    CO_COMPARE(retried.size(), std::size_t(1));
    CO_COMPARE(retried.front().operationId(), action.id());
    CO_COMPARE(journalledAction(), QStringLiteral("none"));
    // Still one request after the retry: the outcome was learned by asking for the operation, not
    // by posting the action again.
    CO_COMPARE(co_await requestCount(QStringLiteral("POST actions")), 1);
    CO_COMPARE(co_await appliedCount(action.id()), 1);
}

QCoro::Task<> TestE2eOperations::doRestartAfterCommit()
{
    Device first = co_await startDevice();
    co_await fault("hold_after_commit");
    const KeldAction action = telemetryAction();
    auto running =
        SharedTask<KeldOperation>::start(KeldOperations::executeAction(first.client, action));
    Json wait = Json::object();
    wait["path"] = "actions";
    co_await control("POST", QStringLiteral("wait-held"), std::move(wait));

    // The program stops while the service holds the reply of an applied action.
    first.client->close();
    // Awaiting the stopped task makes sure the first run has ended before the store is read and a
    // second device starts over it. Any failure will do, as long as the action did not report
    // success.
    CO_VERIFY(!failureText(co_await failureOf(running.task())).isEmpty());
    co_await control("POST", QStringLiteral("release"));
    // Closing the client must not drop the entry: the outcome is unknown, and this entry is all
    // that the next start has to go by.
    CO_COMPARE(journalledAction(), compactJsonText(action.toJson()));

    // Started again over the same store: the retry finds the operation and sends nothing.
    Device second = co_await startDevice();
    CO_COMPARE((co_await KeldOperations::pendingActions(second.client)).size(), std::size_t(1));
    const auto retried = co_await KeldOperations::retryPendingActions(second.client);
    CO_COMPARE(retried.size(), std::size_t(1));
    CO_COMPARE(journalledAction(), QStringLiteral("none"));
    CO_COMPARE(co_await requestCount(QStringLiteral("POST actions")), 1);
    CO_COMPARE(co_await appliedCount(action.id()), 1);
}

QCoro::Task<> TestE2eOperations::doRestartBeforeCommit()
{
    Device first = co_await startDevice();
    co_await fault("hold_before_commit");
    const KeldAction action = telemetryAction();
    auto running =
        SharedTask<KeldOperation>::start(KeldOperations::executeAction(first.client, action));
    Json wait = Json::object();
    wait["path"] = "actions";
    co_await control("POST", QStringLiteral("wait-held"), std::move(wait));
    first.client->close();
    CO_VERIFY(!failureText(co_await failureOf(running.task())).isEmpty());

    // Started again while the first request is still held: the service has no record yet, so
    // the action is sent again, and the late first request then changes nothing.
    Device second = co_await startDevice();
    const auto retried = co_await KeldOperations::retryPendingActions(second.client);
    CO_COMPARE(retried.size(), std::size_t(1));
    CO_COMPARE(journalledAction(), QStringLiteral("none"));
    // The released request runs on the service's one thread before it reads the next request.
    co_await control("POST", QStringLiteral("release"));
    // Two requests but one application: the first was held before its commit, the second came from
    // the retry, and both carried the same action id. The release precedes these counts so that
    // the late request has had its chance to apply the action again.
    CO_COMPARE(co_await requestCount(QStringLiteral("POST actions")), 2);
    CO_COMPARE(co_await appliedCount(action.id()), 1);
}

QCoro::Task<> TestE2eOperations::doKilledDuringAHeldAction()
{
    QTemporaryDir directory;
    CO_VERIFY(directory.isValid());
    const QString actionId = QStringLiteral("crash-test-action");
    // Starts this executable again in device mode. The lambda captures locals by reference, so it
    // must not be used outside this coroutine. The id is passed for "retry" too, which ignores it.
    const auto device = [&](const char *command) {
        auto process = std::make_unique<QProcess>();
        process->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--device"), m_service->apiBase().toString(),
                        directory.path(), QString::fromLatin1(command), actionId});
        return process;
    };

    // The service applies the action and holds its reply; the program is killed outright.
    co_await fault("hold_after_commit");
    auto first = device("execute");
    Json wait = Json::object();
    wait["path"] = "actions";
    co_await control("POST", QStringLiteral("wait-held"), std::move(wait));
    // kill() gives the process no chance to run cleanup code, unlike closing a client in the other
    // restart tests. Only what had reached the files can be found by the next run.
    first->kill();
    CO_VERIFY(first->waitForFinished(10000));
    // Shows that the process died before it learned the result. Had it printed "executed", the
    // retry below would have nothing to recover.
    CO_VERIFY(!first->readAllStandardOutput().contains("executed"));
    co_await control("POST", QStringLiteral("release"));

    // Started again over the same files: the journalled action is found applied, not resent.
    auto second = device("retry");
    // Blocks this thread, which does no harm here because the service and the device are both
    // separate processes.
    CO_VERIFY(second->waitForFinished(20000));
    const QByteArray output = second->readAllStandardOutput();
    CO_VERIFY2(output.contains("retried 1"), output.constData());
    CO_COMPARE(co_await requestCount(QStringLiteral("POST actions")), 1);
    CO_COMPARE(co_await appliedCount(actionId), 1);

    // Nothing is left to retry.
    auto third = device("retry");
    CO_VERIFY(third->waitForFinished(20000));
    CO_VERIFY(third->readAllStandardOutput().contains("retried 0"));
}

// Written by hand because the program has two roles. Device mode needs at least five arguments
// counting the program name: program, "--device", base, directory and command. A sixth is the
// action id, which is empty when left out. waitFor runs the event loop until the device coroutine
// ends, and its result becomes the exit code. Other arguments go to the test runner.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 5 && qstrcmp(argv[1], "--device") == 0) {
        return QCoro::waitFor(runDevice(QUrl(QString::fromLocal8Bit(argv[2])),
                                        QString::fromLocal8Bit(argv[3]),
                                        QString::fromLocal8Bit(argv[4]),
                                        argc >= 6 ? QString::fromLocal8Bit(argv[5]) : QString()));
    }
    TestE2eOperations test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_e2e_operations.moc"
