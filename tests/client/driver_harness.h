#pragma once

// The harness of the end-to-end client tests: keld-service started with its test-control routes,
// and keld-driver run (or left running, to be killed) on a store directory. Tests only: the
// control calls wait on nested loops.

#include "service-client/json.h"
#include "tests/support/keld_service_process.h"
#include "tests/support/required.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace vorn_test {

using keld_client::Json;
using keld_client::parseJson;
using keld_client::toQString;

inline constexpr int processTimeoutMs = 60000;

// keld-service with its test-control routes, on a free loopback port, with a memory database.
class Service
{
public:
    bool start()
    {
        vorn_test::KeldServiceProcess::Options options;
        options.timeoutMs = processTimeoutMs;
        if (!m_process.startWith(options)) {
            qWarning() << "keld-service did not start:" << m_process.error();
            return false;
        }
        m_origin = m_process.origin();
        return true;
    }

    QString apiBase() const { return m_origin + QStringLiteral("/api/keld/v1/"); }

    // A test-control call; returns the reply's "data" (null on failure, after a test failure).
    Json control(const QByteArray &method, const QString &path, const Json &body = Json::object())
    {
        QNetworkRequest request(QUrl(m_origin + QStringLiteral("/_test/") + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
        request.setTransferTimeout(processTimeoutMs);
        QNetworkReply *reply =
            m_network.sendCustomRequest(request, method, QByteArray::fromStdString(body.dump()));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished() && !finished.wait(processTimeoutMs)) {
            qWarning() << "control call did not finish:" << path;
        }
        const QByteArray text = reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        if (status != 200) {
            qWarning() << "control call failed:" << path << status << text;
            return Json();
        }
        const Json envelope = parseJson(text);
        return envelope.contains("data") ? envelope["data"] : Json::object();
    }

    void hold(const char *kind, const char *method, const char *path)
    {
        Json rule = Json::object();
        rule["method"] = method;
        rule["path"] = path;
        rule["kind"] = kind;
        control("POST", QStringLiteral("faults"), rule);
    }

    // Waits until a request to path is held; false when none arrived.
    bool waitHeld(const char *path)
    {
        Json body = Json::object();
        body["path"] = path;
        body["timeout_ms"] = 30000;
        const Json data = control("POST", QStringLiteral("wait-held"), body);
        return data.is_object() && data.value("held", 0) >= 1;
    }

    void clearRules() { control("POST", QStringLiteral("faults/clear")); }
    void releaseAll() { control("POST", QStringLiteral("release")); }

    int requests(const std::string &route)
    {
        const Json counters = control("GET", QStringLiteral("counters"));
        return counters.is_object() ? counters["requests"].value(route, 0) : -1;
    }

    Json counters() { return control("GET", QStringLiteral("counters")); }

private:
    KeldServiceProcess m_process;
    QString m_origin;
    QNetworkAccessManager m_network;
};

// The driver on one store directory.
class Driver
{
public:
    Driver(Service &service, QString store)
        : m_service(service)
        , m_store(std::move(store))
    {}

    static QString program()
    {
        return QFileInfo(qEnvironmentVariable("KELD_SERVICE"))
            .dir()
            .filePath(QStringLiteral("keld-driver"));
    }

    QStringList arguments(const QStringList &command, const QStringList &options = {}) const
    {
        return QStringList{QStringLiteral("--base"), m_service.apiBase(), QStringLiteral("--store"),
                           m_store}
               + options + command;
    }

    // Runs one step to its end and returns its JSON report (null when it printed none).
    Json run(const QStringList &command, const QStringList &options = {}, int *exitCode = nullptr)
    {
        QProcess process;
        process.start(program(), arguments(command, options));
        if (!process.waitForFinished(processTimeoutMs)) {
            process.kill();
            process.waitForFinished();
        }
        if (exitCode) {
            *exitCode = process.exitCode();
        }
        const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
        if (lines.isEmpty() || !lines.last().startsWith('{')) {
            qWarning() << "driver printed no report:" << process.readAllStandardError();
            return Json();
        }
        return parseJson(lines.last());
    }

    // Starts a step and leaves it running.
    std::unique_ptr<QProcess> launch(const QStringList &command, const QStringList &options = {})
    {
        auto process = std::make_unique<QProcess>();
        process->start(program(), arguments(command, options));
        process->waitForStarted();
        return process;
    }

private:
    Service &m_service;
    QString m_store;
};

// SIGKILL, as a crash: nothing of the driver's own clean-up runs.
inline void crash(QProcess &process)
{
    process.kill();
    process.waitForFinished(processTimeoutMs);
}

inline QString text(const Json &report, const char *key)
{
    const auto found = report.find(key);
    return found != report.end() && found->is_string() ? toQString(found->get<std::string>())
                                                       : QString();
}

inline bool hasEntryEndingWith(const Json &report, const QString &suffix)
{
    for (const auto &item : report["journal"].items()) {
        if (toQString(item.key()).endsWith(suffix)) {
            return true;
        }
    }
    return false;
}

} // namespace vorn_test
