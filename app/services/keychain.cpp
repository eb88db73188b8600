/*
 * Runs QtKeychain's signal-based jobs as coroutines. Each operation prepares a job and passes it
 * to run(), which starts it and suspends until it has finished; answerOf() then reduces the
 * library's error codes to a KeychainAnswer.
 */
#include "services/keychain.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace velmora {

namespace {

// Takes the job over for the wait and hands it back finished, so the caller can still read its
// result.
template <typename Job> QCoro::Task<std::unique_ptr<Job>> run(std::unique_ptr<Job> job)
{
    // A QtKeychain job deletes itself after finishing by default, which would clash with the
    // unique_ptr that owns it.
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    co_return job;
}

// The split matters to the token store: when a write fails, only Unavailable makes it leave the
// keychain, while Failed is reported to the caller.
KeychainAnswer answerOf(const QKeychain::Job &job)
{
    KeychainAnswer answer;
    switch (job.error()) {
    case QKeychain::NoError:
        answer.status = KeychainAnswer::Status::Ok;
        return answer;
    case QKeychain::EntryNotFound:
        answer.status = KeychainAnswer::Status::NotFound;
        return answer;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
    case QKeychain::OtherError:
        // Also what a keyring daemon that is gone or locked comes to.
        answer.status = KeychainAnswer::Status::Unavailable;
        break;
    default:
        answer.status = KeychainAnswer::Status::Failed;
        break;
    }
    answer.error = job.errorString();
    return answer;
}

} // namespace

QCoro::Task<KeychainAnswer> SystemKeychain::read(QString service, QString key)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(service);
    job->setKey(key);
    job = co_await run(std::move(job));
    KeychainAnswer answer = answerOf(*job);
    // The text is filled in only on success; otherwise it stays empty.
    if (answer.ok())
        answer.text = job->textData();
    co_return answer;
}

QCoro::Task<KeychainAnswer> SystemKeychain::write(QString service, QString key, QString value)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service);
    job->setKey(key);
    job->setTextData(value);
    job = co_await run(std::move(job));
    co_return answerOf(*job);
}

QCoro::Task<KeychainAnswer> SystemKeychain::remove(QString service, QString key)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(service);
    job->setKey(key);
    job = co_await run(std::move(job));
    co_return answerOf(*job);
}

} // namespace velmora
