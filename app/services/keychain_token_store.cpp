#include "services/keychain_token_store.h"

#include <QDebug>

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace velmora {

namespace {

// Errors that mean "there is no keychain to talk to", as opposed to a missing entry.
bool keychainUnavailable(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented
        || error == QKeychain::AccessDeniedByUser || error == QKeychain::AccessDenied || error == QKeychain::OtherError;
}

template <typename Job> QCoro::Task<std::unique_ptr<Job>> run(std::unique_ptr<Job> job)
{
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    co_return job;
}

} // namespace

KeychainTokenStore::KeychainTokenStore(QString service)
    : m_service(std::move(service))
{ }

void KeychainTokenStore::switchToFallback(const QString &reason)
{
    if (m_fallbackActive)
        return;
    m_fallbackActive = true;
    qDebug().noquote() << "[TokenStore] No usable system keychain (" + reason
            + "); the login is kept in memory for this run only.";
}

QCoro::Task<ApiResult<std::optional<QString>>> KeychainTokenStore::read(QString key)
{
    if (m_fallbackActive)
        co_return co_await m_fallback.read(key);
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    job = co_await run(std::move(job));
    if (job->error() == QKeychain::NoError)
        co_return std::optional<QString>(job->textData());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::optional<QString>();
    switchToFallback(job->errorString());
    co_return co_await m_fallback.read(key);
}

QCoro::Task<VoidResult> KeychainTokenStore::write(QString key, QString value)
{
    if (m_fallbackActive)
        co_return co_await m_fallback.write(key, value);
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(value);
    job = co_await run(std::move(job));
    if (job->error() == QKeychain::NoError)
        co_return Unit{};
    if (!keychainUnavailable(job->error()))
        co_return ApiError::other(QStringLiteral("Could not store the login: ") + job->errorString());
    switchToFallback(job->errorString());
    co_return co_await m_fallback.write(key, value);
}

QCoro::Task<VoidResult> KeychainTokenStore::remove(QString key)
{
    (void)co_await m_fallback.remove(key);
    if (m_fallbackActive)
        co_return Unit{};
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    job = co_await run(std::move(job));
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
        co_return Unit{};
    switchToFallback(job->errorString());
    co_return Unit{};
}

} // namespace velmora
