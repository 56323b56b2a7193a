#pragma once

// Starts the real keld-service binary on 127.0.0.1 port 0, by default with an in-memory database
// and its test-control routes, and reads where it listens. The one way the tests, the gallery and
// the benchmarks start the service. Header-only; stops the process when destroyed.

#include "tests/support/required.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <optional>

namespace vorn_test {

// Where keld-service listens, as its listening line says.
struct ServiceAddress
{
    QString host;
    quint16 port = 0;

    // "http://<host>:<port>", an IPv6 host in brackets.
    QString origin() const
    {
        const QString shown =
            host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
        return QStringLiteral("http://%1:%2").arg(shown).arg(port);
    }
};

// The line keld-service prints on its standard output once it accepts connections:
// "keld-service listening on http://<address>:<port>" (surrounding white space aside). None for
// any other text and for a port outside 1..65535.
inline std::optional<ServiceAddress> parseListeningLine(const QString &line)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"(keld-service listening on http://(\S+):(\d{1,5}))")));
    const QRegularExpressionMatch match = pattern.match(line.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const uint port = match.captured(2).toUInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return ServiceAddress{match.captured(1), quint16(port)};
}

// Reads process's standard output line by line until the listening line, the end of the process
// or the deadline. On failure error (when given) says why, with the output read so far.
inline std::optional<ServiceAddress> waitForListening(QProcess &process, QDeadlineTimer deadline,
                                                      QString *error = nullptr)
{
    QByteArray read;
    const auto fail = [&](const QString &why) -> std::optional<ServiceAddress> {
        if (error)
            *error = read.isEmpty() ? why
                                    : why + QStringLiteral("; its output: ")
                                          + QString::fromUtf8(read).trimmed();
        return std::nullopt;
    };
    for (;;) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine();
            if (const auto address = parseListeningLine(QString::fromUtf8(line)))
                return address;
            read += line;
        }
        if (process.state() == QProcess::NotRunning)
            return fail(QStringLiteral("keld-service ended before it listened"));
        if (deadline.hasExpired())
            return fail(QStringLiteral("keld-service printed no listening line in time"));
        process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 200)));
    }
}

class KeldServiceProcess final
{
public:
    struct Options
    {
        QString program = binary();
        QString database = QStringLiteral(":memory:");
        bool testControl = true;
        QStringList extraArguments;
        // How the service's error stream is kept (the standard output carries the listening line).
        QProcess::ProcessChannelMode channels = QProcess::SeparateChannels;
        int timeoutMs = 15000;
    };

    KeldServiceProcess() = default;
    KeldServiceProcess(const KeldServiceProcess &) = delete;
    KeldServiceProcess &operator=(const KeldServiceProcess &) = delete;
    ~KeldServiceProcess() { stop(); }

    // The binary the test should run, or empty when $KELD_SERVICE names no file.
    static QString binary()
    {
        const QString path = qEnvironmentVariable("KELD_SERVICE");
        return !path.isEmpty() && QFileInfo(path).isExecutable() ? path : QString();
    }

    // Starts it with the defaults and waits (at most 15 s) for its listening line. extraArguments
    // are appended.
    bool start(const QStringList &extraArguments = {})
    {
        Options options;
        options.extraArguments = extraArguments;
        return startWith(std::move(options));
    }

    // Starts it as options say and waits (at most options.timeoutMs) for its listening line.
    bool startWith(Options options)
    {
        stop();
        m_error.clear();
        if (options.program.isEmpty()) {
            m_error = QStringLiteral("no keld-service program");
            return false;
        }
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(options.channels);
        QStringList arguments{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                              QStringLiteral("--db"), options.database};
        if (options.testControl)
            arguments.append(QStringLiteral("--test-control"));
        arguments += options.extraArguments;
        const QDeadlineTimer deadline(options.timeoutMs);
        m_process->start(options.program, arguments);
        if (!m_process->waitForStarted(int(deadline.remainingTime()))) {
            m_error = QStringLiteral("cannot start ") + options.program;
            return false;
        }
        const std::optional<ServiceAddress> address =
            waitForListening(*m_process, deadline, &m_error);
        if (!address)
            return false;
        m_address = *address;
        return true;
    }

    void stop()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        m_process.reset();
    }

    quint16 port() const { return m_address.port; }
    // "http://<host>:<port>", without a path.
    QString origin() const { return m_address.origin(); }
    QUrl apiBase() const { return QUrl(origin() + QStringLiteral("/api/keld/v1/")); }
    QUrl controlUrl(const QString &path) const
    {
        return QUrl(origin() + QStringLiteral("/_test/") + path);
    }
    QByteArray standardError() const
    {
        return m_process ? m_process->readAllStandardError() : QByteArray();
    }
    // Why the last start failed.
    QString error() const { return m_error; }
    // The running process; null before a start and after stop.
    QProcess *process() const { return m_process.get(); }

private:
    std::unique_ptr<QProcess> m_process;
    ServiceAddress m_address;
    QString m_error;
};

} // namespace vorn_test
