// keld-driver: one scripted step of the service client, for tests.
//
//   keld-driver --base URL --store DIR [--new-guest] [--crash-after-writes N]
//               [--pause-after-start] COMMAND [ARGS]
//
// Every command but "dump" signs in first (the start-up bootstrap, which also resumes whatever a
// previous run left journalled). Commands: start; action NAME PAYLOAD [ID]; recover-actions;
// issue-pair; pending-pairs; approve-pair ID; request-pair CODE; pair-status; bindings;
// revoke ID; prepare; redeem CODE; recover-transfer; switch-previous; activate; delete; dump.
// Prints one JSON object: "ok", "result", "error" {"code", "status"}, the client "status",
// "account_id", the binding ids of the credential "slots" and the "journal" entries. Secrets are
// never printed. With --pause-after-start it prints "signed-in" on its own line after the
// bootstrap and waits for a line on standard input before the command, so a test can arm a fault
// for the command alone.

#include "service-client/client.h"
#include "service-client/errors.h"
#include "service-client/identity.h"
#include "service-client/operations.h"
#include "service-client/transfer.h"
#include "service-client/vault.h"
#include "tools/keld-driver/file_secure_store.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace keld_client;

namespace {

// The parsed command line. It is passed to run() by value, so the coroutine has its own copy.
struct Options
{
    QUrl base;
    QString store;
    bool newGuest = false;
    bool pause = false;
    int crashAfterWrites = 0;
    // The command's name comes first, then its arguments.
    QStringList command;
};

// Flushes after each line, because stdout to a pipe is buffered and a test waiting for "signed-in"
// would otherwise not see it while the driver waits for input.
void printLine(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The switch has no default, so a compiler can warn when a new status lacks a name. "unknown" is
// left for values outside the enumeration.
const char *statusName(KeldAccountStatus status)
{
    switch (status) {
    case KeldAccountStatus::Idle:
        return "idle";
    case KeldAccountStatus::Loading:
        return "loading";
    case KeldAccountStatus::Ready:
        return "ready";
    case KeldAccountStatus::Offline:
        return "offline";
    case KeldAccountStatus::Unauthorized:
        return "unauthorized";
    case KeldAccountStatus::IdentityPending:
        return "identityPending";
    case KeldAccountStatus::StorageError:
        return "storageError";
    case KeldAccountStatus::Deleted:
        return "deleted";
    case KeldAccountStatus::Closed:
        return "closed";
    }
    return "unknown";
}

// Gives every failure the same two members. A service exception brings its own code and status;
// anything else gets a code from describe() and status 0.
Json errorJson(const std::exception_ptr &failure)
{
    Json error = Json::object();
    if (const auto keld = keldException(failure)) {
        error["code"] = toStd(keld->code);
        error["status"] = keld->status;
    } else {
        error["code"] = toStd(describe(failure));
        error["status"] = 0;
    }
    return error;
}

QCoro::Task<Json> slotIds(std::shared_ptr<RecordCredentialVault> vault)
{
    Json slots = Json::object();
    for (const char *name : {"active", "previous", "candidate"}) {
        const std::optional<KeldCredential> credential = co_await vault->read(QLatin1String(name));
        // Starts as null, so all three names appear in the output even when a slot is empty.
        slots[name] = nullptr;
        if (credential) {
            // Only the id leaves the vault here, never the credential itself.
            slots[name] = toStd(credential->id());
        }
    }
    co_return slots;
}

// Maps a command name to its client call and returns what is to be printed as "result"; commands
// with nothing to report return a null Json. It expects the bootstrap in run() to be done.
// Failures are not handled here but pass to run() as exceptions. The shared pointers are taken by
// value so that client and vault live as long as the coroutine.
QCoro::Task<Json> runCommand(std::shared_ptr<KeldClient> client,
                             std::shared_ptr<RecordCredentialVault> vault, QStringList command)
{
    // value() gives an empty string for an index past the end, so a missing argument reaches the
    // call as an empty string.
    const QString name = command.value(0);
    const QString argument = command.value(1);
    if (name == QLatin1String("start")) {
        co_return Json();
    }
    if (name == QLatin1String("action")) {
        std::optional<QString> id;
        // The name and its two arguments make three entries; a fourth is the caller's own id.
        // Without it the action is built with no id given.
        if (command.size() > 3) {
            id = command.value(3);
        }
        const KeldAction action(argument, parseJson(command.value(2)), id);
        const KeldOperation operation = co_await KeldOperations::executeAction(client, action);
        co_return operation.toJson();
    }
    if (name == QLatin1String("recover-actions")) {
        const std::vector<KeldOperation> operations =
            co_await KeldOperations::retryPendingActions(client);
        Json list = Json::array();
        for (const auto &operation : operations) {
            list.push_back(operation.toJson());
        }
        co_return list;
    }
    if (name == QLatin1String("issue-pair")) {
        co_return co_await KeldPairing::issuePair(client);
    }
    if (name == QLatin1String("pending-pairs")) {
        co_return co_await KeldPairing::pendingPairs(client);
    }
    if (name == QLatin1String("approve-pair")) {
        co_return co_await KeldPairing::approvePair(client, argument);
    }
    if (name == QLatin1String("request-pair")) {
        // The transfer is prepared with the vault before the pairing request is sent; if that
        // throws, no request goes out. "redeem" below keeps the same order.
        co_await KeldIdentity::prepareTransfer(client, vault);
        co_return co_await KeldPairing::requestPair(client, argument);
    }
    if (name == QLatin1String("pair-status")) {
        co_return co_await KeldPairing::pairStatus(client);
    }
    if (name == QLatin1String("bindings")) {
        co_return co_await KeldPairing::bindings(client);
    }
    if (name == QLatin1String("revoke")) {
        co_await KeldPairing::revokeBinding(client, argument);
        co_return Json();
    }
    if (name == QLatin1String("prepare")) {
        co_await KeldIdentity::prepareTransfer(client, vault);
        co_return Json();
    }
    if (name == QLatin1String("redeem")) {
        co_await KeldIdentity::prepareTransfer(client, vault);
        co_return co_await KeldIdentity::redeemBasicTransfer(client, argument);
    }
    if (name == QLatin1String("recover-transfer")) {
        co_return co_await KeldIdentity::recoverBasicTransfer(client);
    }
    if (name == QLatin1String("switch-previous")) {
        co_await KeldIdentity::switchPrevious(client, vault);
        co_return Json();
    }
    if (name == QLatin1String("activate")) {
        co_return co_await KeldIdentity::activateTransfer(client, vault);
    }
    if (name == QLatin1String("delete")) {
        co_await KeldIdentity::deleteAccount(client);
        co_return Json();
    }
    // Reached only after signing in, so a mistyped command still runs the bootstrap before it is
    // reported as an error.
    throw ArgumentError(QStringLiteral("unknown command"));
}

// Carries out one step and gives the exit code: 0 for success, 1 when the sign-in or the command
// failed, 2 when no client could be made from the base address. In the first two cases the full
// JSON object is printed, so a test can look at the account and the store after a failure as well.
QCoro::Task<int> run(Options options)
{
    auto store =
        std::make_shared<keld_driver::FileSecureStore>(options.store, options.crashAfterWrites);
    // The vault reaches the store only through these two functions. Each holds a share of it, so
    // the store lives as long as the vault. Every vault write passes through
    // FileSecureStore::write and so counts towards crashAfterWrites.
    auto vault = std::make_shared<RecordCredentialVault>(
        [store](QString slot) { return store->read(slot); },
        [store](QString slot, QString text) { return store->write(slot, text); });
    std::shared_ptr<KeldClient> client;
    try {
        // Done apart from the main try block, because the report further down needs a client to
        // ask for its status and account.
        client = KeldClient::create(options.base, std::make_unique<NetworkHttpClient>());
    } catch (const std::exception &error) {
        printLine(QByteArray("{\"ok\":false,\"error\":{\"code\":\"invalid_base\",\"status\":0}}"));
        co_return 2;
    }

    Json output = Json::object();
    output["command"] = toStd(options.command.value(0));
    // The exception is kept for later because co_await is not allowed inside a catch handler, and
    // the report below still has to await the vault.
    std::exception_ptr failure;
    Json result;
    try {
        // "dump" skips the sign-in and goes straight to the report, so it shows the store as the
        // last run left it.
        if (options.command.value(0) != QLatin1String("dump")) {
            const auto guest =
                options.newGuest ? KeldIdentity::Guest::New : KeldIdentity::Guest::Keep;
            // Stays the printed result for "start"; any other command replaces it below.
            result =
                co_await KeldIdentity::bootstrapNative(client, vault, guest, KeldInitialRecovery());
            if (options.pause) {
                printLine("signed-in");
                QFile input;
                // The line's content does not matter. End of input ends the wait too, so a test
                // may simply close the pipe.
                if (input.open(stdin, QIODevice::ReadOnly)) {
                    input.readLine();
                }
            }
            if (options.command.value(0) != QLatin1String("start")) {
                result = co_await runCommand(client, vault, options.command);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // An empty exception_ptr tests as false, so "ok" is true when nothing was thrown.
    output["ok"] = !failure;
    output["result"] = result;
    if (failure) {
        output["error"] = errorJson(failure);
    }
    output["status"] = statusName(client->status());
    // Null unless an account is present, so the member is there in either case.
    output["account_id"] = nullptr;
    if (client->account()) {
        output["account_id"] = toStd(client->account()->accountId());
    }
    // Has its own try block, so that a store that cannot be read adds "store_error" but hides
    // neither the command's outcome nor changes the exit code. If only the journal fails, the
    // slots already read stay in the output.
    try {
        output["slots"] = co_await slotIds(vault);
        output["journal"] = co_await vault->entries(QString());
    } catch (...) {
        output["store_error"] = errorJson(std::current_exception());
    }
    printLine(compactJsonBytes(output));
    // Closed last, so the status printed above is the one the command left behind.
    client->close();
    co_return failure ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs one step of the service client (tests only)."));
    parser.addHelpOption();
    const QCommandLineOption baseOption(
        QStringLiteral("base"), QStringLiteral("Service base address."), QStringLiteral("url"));
    const QCommandLineOption storeOption(QStringLiteral("store"),
                                         QStringLiteral("Store directory."), QStringLiteral("dir"));
    const QCommandLineOption guestOption(QStringLiteral("new-guest"),
                                         QStringLiteral("Start a new guest when needed."));
    const QCommandLineOption pauseOption(
        QStringLiteral("pause-after-start"),
        QStringLiteral("Wait for a line on stdin after signing in."));
    const QCommandLineOption crashOption(
        QStringLiteral("crash-after-writes"),
        QStringLiteral("Exit abruptly after that many store writes."), QStringLiteral("n"));
    parser.addOptions({baseOption, storeOption, guestOption, pauseOption, crashOption});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The step to run."));
    // Handles --help and unknown options by itself and ends the process in both cases.
    parser.process(app);

    Options options;
    options.base = QUrl(parser.value(baseOption));
    options.store = parser.value(storeOption);
    options.newGuest = parser.isSet(guestOption);
    options.pause = parser.isSet(pauseOption);
    // A missing option or text that is not a number gives 0, which means no planned crash.
    options.crashAfterWrites = parser.value(crashOption).toInt();
    options.command = parser.positionalArguments();
    if (!options.base.isValid() || options.store.isEmpty() || options.command.isEmpty()) {
        // Prints the usage and exits with code 2; it does not return, so run() never sees an empty
        // store or command.
        parser.showHelp(2);
    }

    int exitCode = 0;
    // The timer starts the work from inside the event loop. Started directly, a step that ended at
    // once would call quit() before exec(), where it has no effect, and the driver would hang. The
    // captured references stay valid because main remains in exec() meanwhile.
    QTimer::singleShot(0, &app, [&options, &exitCode, &app]() {
        // Hands the coroutine's int to the lambda once it ends, which stores it for main to return
        // and then stops the loop.
        QCoro::connect(run(options), &app, [&exitCode, &app](int code) {
            exitCode = code;
            app.quit();
        });
    });
    app.exec();
    return exitCode;
}
