#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>

namespace velmora::service {

// Runs Argon2id work (hashing and checking passwords) on worker threads, at
// most kMaxThreads at once, and hands each result back on the thread that owns
// this object, so the event loop keeps serving other requests meanwhile. The
// work touches no shared state: it gets the texts it needs and returns a value;
// the database and the rate limiters stay with the event loop.
class PasswordHasher : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxThreads = 2;

    explicit PasswordHasher(QObject *parent = nullptr);
    // Waits for the work that is running; results not delivered yet are dropped.
    ~PasswordHasher() override;

    // The Argon2id hash of the password (empty on failure).
    void hash(const QString &password, std::function<void(QString)> done);
    // Whether the password matches the stored hash. An empty hash (no such
    // account) takes as long as a real check and says no.
    void verify(const QString &hash, const QString &password, std::function<void(bool)> done);
    // Any such work: `work` runs on a worker, `done` gets its result here.
    template <typename Result> void run(std::function<Result()> work, std::function<void(Result)> done);

    // The workers; tests occupy them to hold answers back.
    QThreadPool &pool() { return m_pool; }

private:
    QThreadPool m_pool;
};

template <typename Result> void PasswordHasher::run(std::function<Result()> work, std::function<void(Result)> done)
{
    m_pool.start([this, work = std::move(work), done = std::move(done)] {
        Result result = work();
        QMetaObject::invokeMethod(
            this, [done, result = std::move(result)] { done(result); }, Qt::QueuedConnection);
    });
}

} // namespace velmora::service
