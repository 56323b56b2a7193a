#pragma once

// Starts the real keld-service binary ($KELD_SERVICE) on 127.0.0.1 port 0 with an in-memory
// database and its test-control routes, for end-to-end tests. Header-only; stops the process
// when destroyed.

#include "tests/support/required.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace vorn_test {

class KeldServiceProcess final
{
public:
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

    // Starts it and waits (at most 15 s) for its "listening" line. extraArguments are appended.
    bool start(const QStringList &extraArguments = {})
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        QStringList arguments{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                              QStringLiteral("--db"), QStringLiteral(":memory:"),
                              QStringLiteral("--test-control")};
        arguments += extraArguments;
        m_process->start(binary(), arguments);
        if (!m_process->waitForStarted(10000)) {
            return false;
        }
        static const QRegularExpression listening(
            QStringLiteral("keld-service listening on http://127\\.0\\.0\\.1:(\\d+)"));
        QElapsedTimer clock;
        clock.start();
        QByteArray output;
        while (clock.elapsed() < 15000) {
            m_process->waitForReadyRead(500);
            output += m_process->readAllStandardOutput();
            const auto match = listening.match(QString::fromUtf8(output));
            if (match.hasMatch()) {
                m_port = static_cast<quint16>(match.captured(1).toUInt());
                return true;
            }
            if (m_process->state() == QProcess::NotRunning) {
                return false;
            }
        }
        return false;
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

    quint16 port() const { return m_port; }
    QUrl apiBase() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/api/keld/v1/").arg(m_port));
    }
    QUrl controlUrl(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/_test/%2").arg(m_port).arg(path));
    }
    QByteArray standardError() const
    {
        return m_process ? m_process->readAllStandardError() : QByteArray();
    }

private:
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

} // namespace vorn_test
