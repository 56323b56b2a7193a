/*
 * Turns qtkeychain's signal-based jobs into coroutines that either return a result or throw
 * SecureStoreError. Each operation creates a job and hands it to runJob(), which owns it from then
 * on, waits under the time limit and copies the result out before the job is freed. The operations
 * then decide what an error code means, since a missing entry is a normal answer for reading and
 * removal but not for writing.
 */
#include "platform/keychain_secure_store.h"

#include <QCoroSignal>

#include <qt6keychain/keychain.h>

namespace platform {

namespace {

struct JobOutcome
{
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString text;
};

// Starts job and waits for it under the time limit. The job is freed here once it has finished;
// a job that has not finished in time is told to free itself when it does.
QCoro::Task<JobOutcome> runJob(QKeychain::Job *job, std::chrono::milliseconds timeLimit,
                               QString what)
{
    // With auto-delete on, the job would schedule its own deletion on finishing, while its error
    // and text are still to be read here.
    job->setAutoDelete(false);
    // The wait is set up before start(), so a job that finishes quickly cannot emit its signal
    // unobserved.
    auto finished = qCoro(job, &QKeychain::Job::finished, timeLimit);
    job->start();
    const auto result = co_await finished;
    // An empty result means the time limit passed; the job is still running and must not be
    // deleted here.
    if (!result) {
        job->setAutoDelete(true);
        throw SecureStoreError(QStringLiteral("secure store did not answer a %1 within %2 ms")
                                   .arg(what)
                                   .arg(timeLimit.count()));
    }
    JobOutcome outcome{job->error(), job->errorString(), {}};
    // The cast gives null for write and delete jobs, whose outcome keeps an empty text.
    if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(job);
        reader && outcome.error == QKeychain::NoError)
        outcome.text = reader->textData();
    // The job may still be inside its own finished() emission.
    job->deleteLater();
    co_return outcome;
}

SecureStoreError failure(const QString &what, const JobOutcome &outcome)
{
    return SecureStoreError(QStringLiteral("secure store refused a %1 (%2: %3)")
                                .arg(what)
                                .arg(static_cast<int>(outcome.error))
                                .arg(outcome.errorText));
}

} // namespace

KeychainSecureStore::KeychainSecureStore(KeychainOptions options)
    : m_options(std::move(options))
{}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_options.service);
    job->setKey(key);
    // Members are read only before the suspension, which is what lets the store be destroyed while
    // a call waits.
    const JobOutcome outcome = co_await runJob(job, m_options.timeLimit, QStringLiteral("read"));
    // None is kept apart from an entry that holds an empty text.
    if (outcome.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (outcome.error != QKeychain::NoError)
        throw failure(QStringLiteral("read"), outcome);
    co_return outcome.text;
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(m_options.service);
    job->setKey(key);
    job->setTextData(value);
    const JobOutcome outcome = co_await runJob(job, m_options.timeLimit, QStringLiteral("write"));
    if (outcome.error != QKeychain::NoError)
        throw failure(QStringLiteral("write"), outcome);
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_options.service);
    job->setKey(key);
    const JobOutcome outcome = co_await runJob(job, m_options.timeLimit, QStringLiteral("removal"));
    // Removing an absent entry counts as success, so a removal can be repeated.
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        throw failure(QStringLiteral("removal"), outcome);
}

} // namespace platform
