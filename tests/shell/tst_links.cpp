/*
 * Checks how invitation links get into the game: reading a code out of a link, picking the start
 * link from the command line, framing a request in bytes, and passing it between two launches over
 * a local socket. The parsing and framing tests are tables of rows; the channel tests run real
 * sockets in temporary folders. Each channel test points XDG_RUNTIME_DIR at the folder it wants
 * before it touches the channel, because the variable stays set for the whole process. A receiver
 * answers from this thread's event loop, so a blocking sender runs in another thread or process
 * while the loop turns here. The program also starts itself as another user, with main choosing
 * between the tests and that helper role.
 */
#include "app/shell/link_forwarding.h"
#include "app/shell/links.h"
#include "tests/support/required.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <pwd.h>
#include <unistd.h>

using link_forwarding::DecodeStatus;

namespace {

// Sends request bytes to the channel from another thread (the running game answers on this one)
// and gives back what it answered.
QByteArray exchange(const QString &channel, const QByteArray &request)
{
    // Written only by the thread and read only after wait() below, so it needs no lock.
    QByteArray answer;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        QLocalSocket socket;
        socket.connectToServer(channel);
        if (!socket.waitForConnected(2000))
            return;
        socket.write(request);
        socket.waitForBytesWritten(2000);
        // Ends when the other end closes the connection or after two seconds without new bytes. A
        // refused request therefore gives an empty array.
        while (socket.waitForReadyRead(2000))
            answer += socket.readAll();
    }));
    thread->start();
    // qWaitFor keeps this thread's events running, which is what lets a receiver living here
    // accept and answer. A bare wait() would block both ends until the socket timeouts ran out.
    [[maybe_unused]] const bool ended =
        QTest::qWaitFor([&] { return thread->isFinished(); }, 10000);
    // A QThread must not be destroyed while it runs, so the function does not leave before the
    // thread has ended.
    thread->wait();
    return answer;
}

// Builds only the eight bytes in front of a link: four of magic, then the length, low byte first.
// header("VOL1", 1) gives VOL1 and 01 00 00 00. The length need not match what follows, which lets
// a test announce a body that never comes. The magic must have at least four characters.
QByteArray header(const char *magic, quint32 length)
{
    QByteArray bytes(magic, 4);
    char size[4];
    qToLittleEndian<quint32>(length, size);
    // The size is given because the length holds zero bytes, at which a plain C string would end.
    return bytes + QByteArray(size, 4);
}

} // namespace

// Invitation links, the start link, the forwarding protocol and the receiver that keeps links
// until the root window takes them.
class TestLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the slots in this order and calls a slot ending in _data first to fill the
    // table for its test.
    void invitationFromLink_data();
    void invitationFromLink();
    void startLinkIsTheFirstLinkArgument_data();
    void startLinkIsTheFirstLinkArgument();
    void requestFraming_data();
    void requestFraming();
    void forwardedLinksWaitForTheSubscriber();
    void forwardingWithoutARunningGameFails();
    void silentGameGetsTheLinkOnceAndTheLaunchGivesUp();
    void malformedRequestIsRefusedUnanswered();
    void secondReceiverDoesNotTakeAHeldChannel();
    void staleSocketFileIsReplaced();
    void queuedDeliveryBelongsToTheReceiver();
    void channelFolderMustBePrivate();
    void anotherUsersEndIsRefused();

private:
    // Lives as long as the test object and serves forwardedLinksWaitForTheSubscriber. The other
    // channel tests make their own folders, so no socket file passes from one to the next.
    QTemporaryDir m_runtime;
};

// Each row is a link and the code expected from it in capitals. The refused rows mostly change one
// thing in an otherwise good link, so a failing row names the rule that was broken.
void TestLinks::invitationFromLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("code"); // empty: none
    const QString host = QStringLiteral("https://vornostle.example");
    QTest::newRow("app link, lower case") << "vornostle://join?invite=acdefh"
                                          << "ACDEFH";
    QTest::newRow("app link with lang") << "vornostle://join?invite=ACDEFH&lang=ru"
                                        << "ACDEFH";
    QTest::newRow("web link /play/") << host + "/play/?invite=HJKMNP&lang=en"
                                     << "HJKMNP";
    QTest::newRow("web link /play") << host + "/play?invite=34679X"
                                    << "34679X";
    // Host names do not depend on case, and QUrl turns them to lower case while parsing, so this
    // must match the host given in lower case.
    QTest::newRow("web host in capitals") << "https://VORNOSTLE.example/play/?invite=ACDEFH"
                                          << "ACDEFH";
    QTest::newRow("path merely beginning with /play") << host + "/playground?invite=ACDEFH"
                                                      << "ACDEFH";
    // %0A decodes to a newline after six good symbols. A regular expression ending in $ would
    // accept that, so this row holds the check to the whole value.
    QTest::newRow("trailing newline") << "vornostle://join?invite=ACDEFH%0A"
                                      << "";
    QTest::newRow("leading space") << "vornostle://join?invite=%20ACDEFH"
                                   << "";
    QTest::newRow("other app host") << "vornostle://play?invite=ACDEFH"
                                    << "";
    QTest::newRow("other web host") << "https://elsewhere.example/play/?invite=ACDEFH"
                                    << "";
    QTest::newRow("plain http") << "http://vornostle.example/play/?invite=ACDEFH"
                                << "";
    QTest::newRow("web path not /play") << host + "/x?invite=ACDEFH"
                                        << "";
    QTest::newRow("five symbols") << "vornostle://join?invite=ACDEF"
                                  << "";
    QTest::newRow("seven symbols") << "vornostle://join?invite=ACDEFHJ"
                                   << "";
    // This row and the next three change only the sixth symbol. The length stays right, so it is
    // the set of allowed symbols that refuses them.
    QTest::newRow("letter B") << "vornostle://join?invite=ACDEFB"
                              << "";
    QTest::newRow("letter O") << "vornostle://join?invite=ACDEFO"
                              << "";
    QTest::newRow("digit 0") << "vornostle://join?invite=ACDEF0"
                             << "";
    QTest::newRow("digit 1") << "vornostle://join?invite=ACDEF1"
                             << "";
    // Dropping the dash would leave the good code ACDEFH; the row demands that the value is judged
    // as it stands.
    QTest::newRow("dash kept") << "vornostle://join?invite=ACD-EFH"
                               << "";
    QTest::newRow("no invite") << "vornostle://join?lang=en"
                               << "";
    QTest::newRow("empty invite") << "vornostle://join?invite="
                                  << "";
    QTest::newRow("not a link") << "ACDEFH"
                                << "";
}

void TestLinks::invitationFromLink()
{
    QFETCH(QString, link);
    QFETCH(QString, code);
    const auto found = presentation::inviteFromUri(QUrl(link), QStringLiteral("vornostle.example"));
    QCOMPARE(found.value_or(QString()), code);
    // value_or makes "no code" and "an empty code" look alike. This second check demands that a
    // refused link gives no value at all.
    QCOMPARE(found.has_value(), !code.isEmpty());
}

void TestLinks::startLinkIsTheFirstLinkArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("link");
    QTest::newRow("none") << QStringList{"vornostle"} << "";
    QTest::newRow("app link") << QStringList{"vornostle", "vornostle://join?invite=ACDEFH"}
                              << "vornostle://join?invite=ACDEFH";
    // The host h is not the game's: startLink only finds the argument that looks like a link, and
    // whether it carries an invitation is decided by inviteFromUri.
    QTest::newRow("after an option")
        << QStringList{"vornostle", "--verbose", "https://h/play/?invite=ACDEFH"}
        << "https://h/play/?invite=ACDEFH";
    // The first argument is the program's own name and is passed over even when it has the form of
    // a link.
    QTest::newRow("program name is no link") << QStringList{"vornostle://join?invite=ACDEFH"} << "";
    QTest::newRow("plain word") << QStringList{"vornostle", "ACDEFH"} << "";
}

void TestLinks::startLinkIsTheFirstLinkArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, link);
    QCOMPARE(links::startLink(arguments).value_or(QString()), link);
}

void TestLinks::requestFraming_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("link");
    const QString link = QStringLiteral("vornostle://join?invite=ACDEFH");
    // The link has 30 characters, all ASCII, so the whole request is 8 + 30 = 38 bytes. The rows
    // below cut it at different points.
    const QByteArray whole = link_forwarding::encodeRequest(link);
    QTest::newRow("whole request") << whole << int(DecodeStatus::Complete) << link;
    QTest::newRow("no link") << link_forwarding::encodeRequest(QString())
                             << int(DecodeStatus::Complete) << "";
    // The header announces 30 bytes and none have come. Bytes may arrive in pieces, so a short
    // request means "wait", not "refuse".
    QTest::newRow("header only") << whole.left(8) << int(DecodeStatus::NeedMore) << "";
    // Two bytes that agree with the magic so far may still become a good request.
    QTest::newRow("part of the magic") << whole.left(2) << int(DecodeStatus::NeedMore) << "";
    // The header and 12 of the 30 link bytes.
    QTest::newRow("half the link") << whole.left(20) << int(DecodeStatus::NeedMore) << "";
    // The first four bytes already differ from the magic, so no later byte could mend the request.
    QTest::newRow("wrong magic") << QByteArray("GET / HTTP/1.1\r\n") << int(DecodeStatus::Invalid)
                                 << "";
    // Refused from the header alone, with no body sent: a reader need not collect bytes for a
    // length it will not accept.
    QTest::newRow("too long") << header("VOL1", link_forwarding::maxLinkBytes + 1)
                              << int(DecodeStatus::Invalid) << "";
    // The limit itself is still allowed; with the row above this fixes the border between
    // maxLinkBytes and one more.
    QTest::newRow("longest") << header("VOL1", link_forwarding::maxLinkBytes)
                                    + QByteArray(link_forwarding::maxLinkBytes, 'a')
                             << int(DecodeStatus::Complete)
                             << QString(link_forwarding::maxLinkBytes, u'a');
    // A request is one header and one link, with nothing after it.
    QTest::newRow("bytes after the request") << whole + "x" << int(DecodeStatus::Invalid) << "";
    // ё is one QChar but two bytes in UTF-8, so a length counted in characters would cut such a
    // link short.
    QTest::newRow("non-ASCII link")
        << link_forwarding::encodeRequest(QStringLiteral("https://h/play/?x=ё"))
        << int(DecodeStatus::Complete) << QStringLiteral("https://h/play/?x=ё");
}

void TestLinks::requestFraming()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QString, link);
    const auto decoded = link_forwarding::decodeRequest(bytes);
    QCOMPARE(int(decoded.status), status);
    // Except for a complete request the rows expect an empty link, so half a link is never handed
    // on.
    QCOMPARE(decoded.link, link);
    // The header is little-endian and starts with the magic, as the channel's readers expect.
    QCOMPARE(link_forwarding::encodeRequest(QStringLiteral("ab")), QByteArray("VOL1\x02\x00\x00\x00"
                                                                              "ab",
                                                                              10));
    // A link too long to send goes as no link (the window still comes forward).
    QCOMPARE(link_forwarding::encodeRequest(QString(link_forwarding::maxLinkBytes + 1, u'a')),
             header("VOL1", 0));
}

void TestLinks::forwardedLinksWaitForTheSubscriber()
{
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    // The start link is kept apart as initialLink and is not delivered to the subscriber: the list
    // taken below holds only the forwarded link.
    links::AppLinks receiver(QStringLiteral("vornostle://join?invite=ACDEFH"));
    QVERIFY(receiver.listen());
    QCOMPARE(receiver.channelName(), m_runtime.filePath(QStringLiteral("vornostle-links")));
    QCOMPARE(receiver.initialLink().value_or(QString()), "vornostle://join?invite=ACDEFH");
    QSignalSpy raised(&receiver, &links::AppLinks::raiseRequested);

    // Two later launches before anyone subscribed: both are answered and kept in order.
    bool first = false;
    bool second = false;
    // forwardToRunning blocks until it is answered, and the answer comes from the receiver in this
    // thread, so the launches need a thread of their own.
    std::unique_ptr<QThread> launches(QThread::create([&] {
        first = links::forwardToRunning(QStringLiteral("vornostle://join?invite=HJKMNP"));
        // An empty link means a launch without one. It is still answered and still asks for the
        // window.
        second = links::forwardToRunning(QString());
    }));
    launches->start();
    QVERIFY(QTest::qWaitFor([&] { return launches->isFinished(); }, 10000));
    launches->wait();
    QVERIFY(first);
    QVERIFY(second);
    // Both launches ask for the window to come forward, though only one brought a link.
    QCOMPARE(raised.size(), 2);

    QStringList taken;
    QObject context;
    // The context object ties the subscription to a lifetime; the callback runs later from the
    // event loop, hence the QTRY checks.
    receiver.subscribe(&context, [&](const QString &link) { taken.append(link); });
    QTRY_COMPARE(taken, QStringList{"vornostle://join?invite=HJKMNP"});
    // Live links go straight to the subscriber; none after it unsubscribed.
    receiver.receive(QStringLiteral("b"));
    QTRY_COMPARE(taken.size(), 2);
    receiver.unsubscribe();
    receiver.receive(QStringLiteral("c"));
    // Delivery is queued, so a wrong call could only show once events have run. Without this wait
    // the next check would pass whatever unsubscribe did.
    QTest::qWait(20);
    QCOMPARE(taken.size(), 2);
}

void TestLinks::forwardingWithoutARunningGameFails()
{
    // The folder is valid but holds no socket, so there is nothing to connect to and the launch
    // must report failure.
    QTemporaryDir empty;
    qputenv("XDG_RUNTIME_DIR", empty.path().toUtf8());
    QVERIFY(!links::forwardToRunning(QStringLiteral("vornostle://join?invite=ACDEFH")));
}

void TestLinks::silentGameGetsTheLinkOnceAndTheLaunchGivesUp()
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // A game whose channel takes connections but never answers: its event loop is held up.
    QLocalServer silent;
    silent.setSocketOptions(QLocalServer::UserAccessOption);
    // The system completes connections to a listening socket before the program accepts them, so a
    // launch can connect and write while nobody here reads.
    QVERIFY(silent.listen(link_forwarding::channelName()));
    const QString link = QStringLiteral("vornostle://join?invite=ACDEFH");

    // A launch waits for the answer as long as it was told, then reports the link not taken.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!links::forwardToRunning(link, 300));
    // Shows that the launch really waited for an answer and did not fail at the connection.
    QVERIFY(clock.elapsed() >= 300);
    // A launch that found the game's data held gives up once its time is over, without taking
    // the lock or sending the link again.
    int lockTries = 0;
    clock.restart();
    // The callback tries to take the lock on the game's data; false means another process still
    // holds it. With neither an answer nor the lock, the result after 400 ms is NotDelivered.
    QCOMPARE(links::forwardWhileHeld(
                 link,
                 [&lockTries] {
                     ++lockTries;
                     return false;
                 },
                 400),
             links::HeldLaunch::NotDelivered);
    QVERIFY(clock.elapsed() >= 400);
    QCOMPARE(lockTries, 1);

    // The game, running again, finds one request from each launch, each the link once.
    QList<QByteArray> requests;
    // The first connection gets two seconds. After that, 200 ms without another one ends the loop.
    while (silent.waitForNewConnection(requests.isEmpty() ? 2000 : 200)) {
        std::unique_ptr<QLocalSocket> socket(silent.nextPendingConnection());
        QByteArray bytes = socket->readAll();
        // The launches have already closed their ends, so this stops once the waiting bytes are
        // read.
        while (socket->waitForReadyRead(500))
            bytes += socket->readAll();
        requests.append(bytes);
    }
    // One request comes from forwardToRunning and one from forwardWhileHeld. Comparing all the
    // bytes also catches a link sent twice over one connection, which would make that entry twice
    // as long.
    QCOMPARE(requests, QList<QByteArray>(2, link_forwarding::encodeRequest(link)));
}

void TestLinks::malformedRequestIsRefusedUnanswered()
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    links::AppLinks receiver;
    QVERIFY(receiver.listen());
    QStringList taken;
    QObject context;
    receiver.subscribe(&context, [&](const QString &link) { taken.append(link); });
    // ignoreMessage is also an expectation: the test fails if the warning does not come. This
    // matters because exchange gives an empty answer for a failed connection too.
    QTest::ignoreMessage(QtWarningMsg, "refused a malformed request on the link channel");
    QCOMPARE(exchange(receiver.channelName(), header("VOL1", link_forwarding::maxLinkBytes + 1)),
             QByteArray());
    QTest::ignoreMessage(QtWarningMsg, "refused a malformed request on the link channel");
    // The length 1 and the body x agree, so only the magic is wrong. The count 9 is 4 + 4 + 1 and
    // is needed because of the zero bytes.
    QCOMPARE(exchange(receiver.channelName(), QByteArray("HELO\x01\x00\x00\x00x", 9)),
             QByteArray());
    QTest::qWait(20);
    QVERIFY(taken.isEmpty());
    // The channel still serves a good request afterwards.
    QCOMPARE(exchange(receiver.channelName(), link_forwarding::encodeRequest(QStringLiteral("z"))),
             QByteArray("K"));
    QTRY_COMPARE(taken, QStringList{"z"});
}

void TestLinks::secondReceiverDoesNotTakeAHeldChannel()
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    links::AppLinks running;
    QVERIFY(running.listen());
    links::AppLinks late;
    QTest::ignoreMessage(QtWarningMsg, "another running game holds the link channel");
    // The failed attempt must leave the first receiver's socket in place, which the exchange below
    // proves by still getting its K.
    QVERIFY(!late.listen());
    QCOMPARE(exchange(running.channelName(), link_forwarding::encodeRequest(QString())),
             QByteArray("K"));
}

void TestLinks::staleSocketFileIsReplaced()
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString path = runtime.filePath(QStringLiteral("vornostle-links"));
    // A plain file stands for a socket left by a game that has ended: the path is taken but nobody
    // answers behind it. That is what sets it apart from a held channel.
    QFile stale(path);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    links::AppLinks receiver;
    QVERIFY(receiver.listen());
    QCOMPARE(exchange(receiver.channelName(), link_forwarding::encodeRequest(QString())),
             QByteArray("K"));
}

void TestLinks::queuedDeliveryBelongsToTheReceiver()
{
    // A link is handed over between events. The receiver ending first takes the pending call with
    // it (the subscriber lives on and is not called into a receiver that is gone)...
    QStringList taken;
    // Declared before both receivers so that it outlives them.
    QObject subscriber;
    {
        auto receiver = std::make_unique<links::AppLinks>();
        receiver->subscribe(&subscriber, [&](const QString &link) { taken.append(link); });
        // No events run between this call and the end of the block, so the receiver is destroyed
        // with the delivery still pending.
        receiver->receive(QStringLiteral("a"));
    }
    QTest::qWait(20);
    QVERIFY(taken.isEmpty());

    // ... and a subscriber that goes away before the call leaves the link for the next one.
    links::AppLinks receiver;
    {
        QObject leaving;
        receiver.subscribe(&leaving, [&](const QString &link) { taken.append(link); });
        // Here it is the subscriber that ends with the call pending. The link counts as delivered
        // only when the callback runs, so "b" stays with the receiver.
        receiver.receive(QStringLiteral("b"));
    }
    QTest::qWait(20);
    QVERIFY(taken.isEmpty());
    receiver.subscribe(&subscriber, [&](const QString &link) { taken.append(link); });
    QTRY_COMPARE(taken, QStringList{"b"});
}

void TestLinks::channelFolderMustBePrivate()
{
    // Without a runtime folder the channel is in a private folder of its own in the temporary
    // folder; a runtime folder others can open is not used.
    QTemporaryDir temp;
    // Qt takes the temporary folder from TMPDIR on Unix, which keeps this test away from the
    // user's real one.
    qputenv("TMPDIR", temp.path().toUtf8());
    qunsetenv("XDG_RUNTIME_DIR");
    const QString own = temp.filePath(QStringLiteral("vornostle-links-%1").arg(::geteuid()));
    // Asking for the name also creates the folder; the permission checks below rely on that.
    QCOMPARE(link_forwarding::channelName(), own + QStringLiteral("/vornostle-links"));
    // Qt keeps permissions as hex digits for owner, user, group and other, so 0x0077 picks out
    // group and other. A folder of mode 0700 reads as 0x7700 and leaves nothing under the mask.
    QCOMPARE(QFileInfo(own).permissions() & 0x0077, QFileDevice::Permissions());
    QVERIFY(QFile::setPermissions(own, QFileInfo(own).permissions() | QFileDevice::ReadOther
                                           | QFileDevice::ExeOther));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not the user's own private folder"));
    QCOMPARE(link_forwarding::channelName(), QString());
    // Each ignoreMessage covers one message, and listen() looks up the channel name again, so the
    // warning is expected a second time.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not the user's own private folder"));
    links::AppLinks receiver;
    QVERIFY(!receiver.listen());
    // The folder it names is removed when this function ends, and later tests make temporary
    // folders of their own.
    qunsetenv("TMPDIR");
}

namespace {

// The tests' own program run as another user: "--serve-links" listens on the channel of
// $XDG_RUNTIME_DIR and prints each link it takes; "--send-request PATH" writes a request for
// the link "x" to the socket PATH without checking whose it is and prints what was answered.
int otherUser(int argc, char **argv)
{
    // Runs in the child process. Exit code 2 means that the channel could not be opened or
    // reached; nothing is printed then, so the test does not mistake it for a refusal.
    QCoreApplication application(argc, argv);
    if (application.arguments().at(1) == QLatin1String("--send-request")) {
        QLocalSocket socket;
        socket.connectToServer(application.arguments().at(2));
        if (!socket.waitForConnected(2000))
            return 2;
        socket.write(link_forwarding::encodeRequest(QStringLiteral("x")));
        socket.waitForBytesWritten(2000);
        QByteArray answer;
        while (socket.waitForReadyRead(2000))
            answer += socket.readAll();
        // The brackets make an empty answer visible: "answer []" is a refusal, "answer [K]" a
        // request that was taken.
        printf("answer [%s]\n", answer.constData());
        return 0;
    }
    links::AppLinks receiver;
    if (!receiver.listen())
        return 2;
    receiver.subscribe(&application, [](const QString &link) {
        printf("link %s\n", qPrintable(link));
        // Output to a pipe is held in a buffer until it is full, so without the flush the test
        // would not see the line in time.
        fflush(stdout);
    });
    // Ends by itself should the test fail before it asks (a kill would reach runuser only).
    QTimer::singleShot(15000, &application, &QCoreApplication::quit);
    // Printed only once listen() has succeeded: the test waits for this line before it moves the
    // socket file.
    printf("listening\n");
    fflush(stdout);
    return application.exec();
}

// This program run as nobody with arguments; the user's id, or -1 when there is none.
std::unique_ptr<QProcess> runAsNobody(const QStringList &arguments, const QString &runtime = {})
{
    auto process = std::make_unique<QProcess>();
    // The two dashes end runuser's own options. env then sets the runtime folder for the child,
    // whatever the parent's environment holds.
    QStringList command{QStringLiteral("-u"),
                        QStringLiteral("nobody"),
                        QStringLiteral("--"),
                        QStringLiteral("env"),
                        QStringLiteral("XDG_RUNTIME_DIR=") + runtime,
                        QCoreApplication::applicationFilePath()};
    process->start(QStringLiteral("runuser"), command + arguments);
    return process;
}

} // namespace

void TestLinks::anotherUsersEndIsRefused()
{
    // The record belongs to the C library and a later lookup may overwrite it; it is null when
    // there is no such user.
    const passwd *nobody = ::getpwnam("nobody");
    VORN_REQUIRE(::geteuid() == 0 && nobody
                     && !QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty(),
                 "root, the user nobody and runuser, to run a channel end as another user");
    QTemporaryDir mine;
    qputenv("XDG_RUNTIME_DIR", mine.path().toUtf8());
    const QString channel = link_forwarding::channelName();
    QCOMPARE(channel, mine.filePath(QStringLiteral("vornostle-links")));
    QTemporaryDir theirs;
    // The other user must own the folder to create a socket in it, and giving a folder away needs
    // root.
    QVERIFY(::chown(QFile::encodeName(theirs.path()).constData(), nobody->pw_uid, nobody->pw_gid)
            == 0);
    const QString theirChannel = theirs.filePath(QStringLiteral("vornostle-links"));

    // Their server's socket put where this user's channel is: the launch sends nothing.
    {
        const auto server = runAsNobody({QStringLiteral("--serve-links")}, theirs.path());
        QVERIFY(server->waitForReadyRead(20000));
        QCOMPARE(server->readLine().trimmed(), QByteArray("listening"));
        // A listening Unix socket goes on working when its file is renamed, so the launch finds a
        // live server at its usual path, but one run by nobody.
        QVERIFY(QFile::rename(theirChannel, channel));
        QTest::ignoreMessage(QtWarningMsg,
                             "the link channel is served by another user: nothing sent");
        QVERIFY(!links::forwardToRunning(QStringLiteral("vornostle://join?invite=ACDEFH")));
        // Gives the server time to print a link, had one been sent; the empty output checked below
        // then means something.
        QTest::qWait(300);
        server->terminate(); // runuser passes it on to the server
        QVERIFY(server->waitForFinished(5000));
        QCOMPARE(server->readAll(), QByteArray());
    }

    // Their launch reaching this user's server: refused unanswered, and no link is taken.
    QFile::remove(channel);
    links::AppLinks receiver;
    QVERIFY(receiver.listen());
    QStringList taken;
    QObject context;
    receiver.subscribe(&context, [&](const QString &link) { taken.append(link); });
    // Connecting to a Unix socket needs write permission on its file. With all rights open, it is
    // the receiver's check of the user that refuses, not the file system.
    QVERIFY(QFile::setPermissions(channel, QFileDevice::Permissions(0x7777)));
    // The socket goes to the folder owned by nobody, because the temporary folder of this user is
    // closed to others.
    QVERIFY(QFile::rename(channel, theirChannel));
    QTest::ignoreMessage(QtWarningMsg,
                         "refused a connection from another user on the link channel");
    const auto sender = runAsNobody({QStringLiteral("--send-request"), theirChannel});
    // Waits with events running, since the receiver in this thread has to refuse the connection;
    // waitForFinished would hold it up.
    QVERIFY(QTest::qWaitFor([&] { return sender->state() == QProcess::NotRunning; }, 20000));
    QCOMPARE(sender->readAllStandardOutput().trimmed(), QByteArray("answer []"));
    QTest::qWait(50);
    QVERIFY(taken.isEmpty());
}

int main(int argc, char **argv)
{
    // Decided before Qt Test sees the arguments, because these two options are not its own and the
    // child must not start the tests again.
    if (argc >= 2
        && (qstrcmp(argv[1], "--serve-links") == 0 || qstrcmp(argv[1], "--send-request") == 0))
        return otherUser(argc, argv);
    QCoreApplication application(argc, argv);
    TestLinks test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_links.moc"
