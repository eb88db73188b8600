/*
 * Both calls wrap their Crypto work in a closure that owns copies of its texts, and run() takes it
 * to the pool and the result back.
 */
#include "password_hasher.h"

#include "crypto.h"

#include <QThread>

#include <algorithm>

namespace velmora::service {

PasswordHasher::PasswordHasher(QObject *parent)
    : QObject(parent)
{
    // One core gives one worker, eight give kMaxThreads.
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, kMaxThreads));
}

PasswordHasher::~PasswordHasher()
{
    // Running work still uses this object to post its result, so it must end first.
    m_pool.waitForDone();
}

void PasswordHasher::hash(const QString &password, std::function<void(QString)> done)
{
    run<QString>([password] { return Crypto::hashPassword(password); }, std::move(done));
}

void PasswordHasher::verify(const QString &hash, const QString &password, std::function<void(bool)> done)
{
    run<bool>(
        [hash, password] {
            if (hash.isEmpty()) {
                Crypto::burnVerification(password);
                return false;
            }
            return Crypto::verifyPassword(hash, password);
        },
        std::move(done));
}

} // namespace velmora::service
