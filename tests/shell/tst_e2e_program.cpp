// The real desktop program against the real keld-service on the test command's X display, driven
// by real X input (xdotool): it starts with a fresh home and keyring and connects, takes a link a
// second launch forwards, goes home on the Escape key, ends cleanly on SIGTERM and, started again
// on the same home and keyring, is the same account. One game runs per user: a launch while the
// game is still starting hands its link over, and a killed game's lock is taken over.
#include "tests/support/keld_service_process.h"
#include "tests/support/required.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLockFile>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

// What ends a run badly whatever its exit status says.
const QRegularExpression
    sanitizerReport(QStringLiteral("ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:"));

QString tool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// One run of the program in its own D-Bus session with the keyring of home unlocked.
class GameRun final
{
public:
    GameRun(const QString &home, const QString &origin, const QStringList &arguments,
            const QProcessEnvironment &extra = {})
        : m_pidFile(home + QStringLiteral("/game.pid"))
    {
        QFile::remove(m_pidFile);
        QProcessEnvironment environment = environmentFor(home, origin);
        environment.insert(extra);
        environment.insert(QStringLiteral("VORN_PID_FILE"), m_pidFile);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // The program runs as a child of the shell, so it is the one SIGTERM reaches; the
        // session ends with the program's own exit status.
        const QString script =
            QStringLiteral("echo -n vorn-e2e | gnome-keyring-daemon --unlock --components=secrets "
                           ">/dev/null 2>&1; "
                           "\"$0\" \"$@\" & echo $! > \"$VORN_PID_FILE\"; wait $!");
        m_process.start(QStringLiteral("dbus-run-session"),
                        QStringList{QStringLiteral("--"), QStringLiteral("sh"),
                                    QStringLiteral("-c"), script, program()}
                            + arguments);
    }
    ~GameRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            if (const qint64 pid = gamePid(); pid > 0) {
                ::kill(pid_t(pid), SIGKILL);
            }
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    static QString program() { return qEnvironmentVariable("VORNOSTLE"); }

    static QProcessEnvironment environmentFor(const QString &home, const QString &origin)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        environment.insert(QStringLiteral("VORN_OSTLE_ORIGIN"), origin);
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vorn.*.info=true"));
        return environment;
    }

    qint64 gamePid() const
    {
        QFile file(m_pidFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    }

    // Waits until the output so far matches pattern; the match, or an empty one on time-out or
    // when the program ended.
    QRegularExpressionMatch waitFor(const QRegularExpression &pattern, int milliseconds = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds) {
            m_output += m_process.readAll();
            const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(m_output));
            if (match.hasMatch()) {
                return match;
            }
            if (m_process.state() == QProcess::NotRunning) {
                break;
            }
            QTest::qWait(50);
        }
        return {};
    }
    QString output()
    {
        m_output += m_process.readAll();
        return QString::fromUtf8(m_output);
    }
    // The output from here on only.
    void forgetOutput()
    {
        output();
        m_output.clear();
    }
    bool waitForPid(int milliseconds = 20000)
    {
        return QTest::qWaitFor([this] { return gamePid() > 0; }, milliseconds);
    }
    // SIGKILL to the program; true when it then ended.
    bool kill(int milliseconds = 20000)
    {
        const qint64 pid = gamePid();
        if (pid <= 0 || ::kill(pid_t(pid), SIGKILL) != 0) {
            return false;
        }
        return QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; },
                               milliseconds);
    }
    // SIGTERM to the program; true when it then ended by itself with status 0.
    bool terminate(int milliseconds = 20000)
    {
        const qint64 pid = gamePid();
        if (pid <= 0 || ::kill(pid_t(pid), SIGTERM) != 0) {
            return false;
        }
        const bool ended = QTest::qWaitFor(
            [this] { return m_process.state() == QProcess::NotRunning; }, milliseconds);
        output();
        return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

private:
    QString m_pidFile;
    QProcess m_process;
    QByteArray m_output;
};

// Runs a tool to its end; its standard output, trimmed (empty on failure).
QString runTool(const QString &program, const QStringList &arguments, int milliseconds = 20000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(milliseconds) || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(2000);
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// How many different colours a picture has (a window the program painted has many).
int colourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            colours.insert(image.pixel(x, y));
        }
    }
    return int(colours.size());
}

} // namespace

class TestE2eProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void startsConnectsTakesALinkAndEndsCleanly();

    void oneGamePerUser();

private:
    QImage shoot(WId window, const QString &name);
    bool key(WId window, const QString &keyName);

    vorn_test::KeldServiceProcess m_service;
    QString m_shots;
};

void TestE2eProgram::initTestCase()
{
    VORN_REQUIRE(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "an X display (DISPLAY) for the program's window");
    VORN_REQUIRE(!GameRun::program().isEmpty(), "the vornostle program ($VORNOSTLE)");
    VORN_REQUIRE(!vorn_test::KeldServiceProcess::binary().isEmpty(),
                 "keld-service ($KELD_SERVICE)");
    VORN_REQUIRE(!tool("xdotool").isEmpty(), "xdotool for real X input");
    VORN_REQUIRE(!tool("dbus-run-session").isEmpty() && !tool("gnome-keyring-daemon").isEmpty(),
                 "dbus-run-session and gnome-keyring-daemon for the program's keyring");
    QVERIFY(m_service.start());
    m_shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../e2e-shots");
    QVERIFY(QDir().mkpath(m_shots));
}

QImage TestE2eProgram::shoot(WId window, const QString &name)
{
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
    image.save(m_shots + QStringLiteral("/program-") + name + QStringLiteral(".png"));
    return image;
}

bool TestE2eProgram::key(WId window, const QString &keyName)
{
    // No window manager runs on the test display: the window is given the input focus itself,
    // then the key goes through XTEST like a real key press.
    const QString id = QString::number(window);
    QProcess focus;
    focus.start(tool("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
    focus.waitForFinished(10000);
    QProcess press;
    press.start(tool("xdotool"),
                {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50"), keyName});
    return press.waitForFinished(10000) && press.exitCode() == 0;
}

void TestE2eProgram::startsConnectsTakesALinkAndEndsCleanly()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("run")));
    QFile::setPermissions(home.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(m_service.port());
    static const QRegularExpression ready(QStringLiteral("vorn\\.shell: ready, account (\\w+)"));

    QString account;
    {
        GameRun game(home.path(), origin, {});
        QVERIFY2(game.waitForPid(), qPrintable(game.output()));
        // The connected home screen.
        const QRegularExpressionMatch connected = game.waitFor(ready);
        QVERIFY2(connected.hasMatch(), qPrintable(game.output()));
        account = connected.captured(1);
        QVERIFY(account != QLatin1String("none"));
        QVERIFY(game.output().contains(QLatin1String("vorn.shell: screen home")));

        const QString found =
            runTool(tool("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                      QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                      QString::number(game.gamePid()), QStringLiteral("--name"),
                                      QStringLiteral("^Vorn Ostle$")});
        QVERIFY2(!found.isEmpty(), "the program's window is not on the display");
        const WId window = WId(found.split(QLatin1Char('\n')).first().toULongLong());
        QTest::qWait(500);
        const QImage homeShot = shoot(window, QStringLiteral("home"));
        QCOMPARE(homeShot.size(), QSize(1280, 720));
        QVERIFY2(colourCount(homeShot) > 50, "the home screen was not painted");

        // A second launch hands its link over and ends; the running game shows the friend
        // screen with the code.
        game.forgetOutput();
        QProcess second;
        second.setProcessEnvironment(GameRun::environmentFor(home.path(), origin));
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(GameRun::program(), {QStringLiteral("vornostle://join?invite=ACDEFH")});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.exitCode() == 0, second.readAll().constData());
        QVERIFY2(game.waitFor(QRegularExpression(QStringLiteral("invitation ACDEFH"))).hasMatch(),
                 qPrintable(game.output()));
        QVERIFY2(game.waitFor(QRegularExpression(QStringLiteral("vorn\\.shell: screen friend")))
                     .hasMatch(),
                 qPrintable(game.output()));
        // The friend page is painted once it is built (slow under the sanitizers on a busy
        // machine): wait for the window to show something else.
        QImage friendShot;
        QVERIFY(QTest::qWaitFor(
            [&] {
                friendShot = shoot(window, QStringLiteral("friend"));
                return friendShot != homeShot;
            },
            20000));

        // A real Escape key press goes back home.
        game.forgetOutput();
        QVERIFY(key(window, QStringLiteral("Escape")));
        QVERIFY2(
            game.waitFor(QRegularExpression(QStringLiteral("vorn\\.shell: screen home")), 20000)
                .hasMatch(),
            qPrintable(game.output()));

        QVERIFY2(game.terminate(), qPrintable(game.output()));
        QVERIFY2(!sanitizerReport.match(game.output()).hasMatch(), qPrintable(game.output()));
    }

    // Started again on the same home and keyring it is the same account: what the game keeps
    // on the device survived the SIGTERM.
    GameRun again(home.path(), origin, {});
    QVERIFY2(again.waitForPid(), qPrintable(again.output()));
    const QRegularExpressionMatch reconnected = again.waitFor(ready);
    QVERIFY2(reconnected.hasMatch(), qPrintable(again.output()));
    QCOMPARE(reconnected.captured(1), account);
    QVERIFY2(again.terminate(), qPrintable(again.output()));
    QVERIFY2(!sanitizerReport.match(again.output()).hasMatch(), qPrintable(again.output()));
}

void TestE2eProgram::oneGamePerUser()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("run")));
    QFile::setPermissions(home.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(m_service.port());
    const QString lockPath = home.path() + QStringLiteral("/.config/vornostle/vornostle.lock");
    const auto launch = [&](const QStringList &arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(GameRun::environmentFor(home.path(), origin));
        process->start(GameRun::program(), arguments);
        return process;
    };
    const QString link = QStringLiteral("vornostle://join?invite=HJKMNP");

    {
        // A game whose start is held back past the wait for an answer: a launch meanwhile hands
        // its link over (once the game listens) instead of becoming a second game.
        QProcessEnvironment held;
        held.insert(QStringLiteral("VORN_OSTLE_HOLD_START"), QStringLiteral("6000"));
        GameRun game(home.path(), origin, {}, held);
        QVERIFY2(game.waitForPid(), qPrintable(game.output()));
        // The launch comes while the game is held back (after it took its lock, when it has one).
        [[maybe_unused]] const bool locked =
            QTest::qWaitFor([&] { return QFile::exists(lockPath); }, 3000);
        const auto second = launch({link});
        QVERIFY(second->waitForFinished(40000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QVERIFY2(second->exitCode() == 0, second->readAllStandardError().constData());
        QVERIFY2(game.waitFor(QRegularExpression(QStringLiteral("invitation HJKMNP"))).hasMatch(),
                 qPrintable(game.output()));

        // Killed, the game leaves its lock behind; the next launch takes it over and starts.
        QVERIFY(game.kill());
        QVERIFY(QFile::exists(lockPath));
    }
    {
        GameRun again(home.path(), origin, {});
        QVERIFY2(again.waitForPid(), qPrintable(again.output()));
        QVERIFY2(
            again.waitFor(QRegularExpression(QStringLiteral("vorn\\.shell: ready"))).hasMatch(),
            qPrintable(again.output()));
        QVERIFY2(again.terminate(), qPrintable(again.output()));
        QVERIFY2(!sanitizerReport.match(again.output()).hasMatch(), qPrintable(again.output()));
    }

    // A live holder that never answers: the launch says so and fails, and no game starts.
    QLockFile holder(lockPath);
    QVERIFY(holder.tryLock(0));
    const auto refused = launch({link});
    QVERIFY(refused->waitForFinished(60000));
    QCOMPARE(refused->exitStatus(), QProcess::NormalExit);
    QCOMPARE(refused->exitCode(), 1);
    QVERIFY2(refused->readAllStandardError().contains("did not take the link"),
             "the launch did not say why it ended");
}

int main(int argc, char **argv)
{
    // The test looks at the program's window on the X display; without one it runs offscreen
    // and reports the display missing.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication application(argc, argv);
    TestE2eProgram test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_program.moc"
