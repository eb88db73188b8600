#pragma once

#include <QHash>
#include <QObject>
#include <QQueue>
#include <QString>

#include <functional>

namespace velmora::service {

// Runs jobs one at a time per key, in the order they came, while jobs of
// other keys run side by side. A job may finish later (after a password hash
// on a worker, say): it gets a function to call when it is done, and the next
// job of its key starts after that. Sign-in attempts for one account go
// through here, so each is judged after the one before it, as if they had
// come one by one.
class KeyedQueue : public QObject
{
    Q_OBJECT
public:
    using Finished = std::function<void()>;
    using Job = std::function<void(Finished)>;

    explicit KeyedQueue(QObject *parent = nullptr);

    void run(const QString &key, Job job);
    // Keys with a job running.
    qsizetype busyKeys() const { return m_waiting.size(); }

private:
    void start(const QString &key, Job job);
    void finished(const QString &key);

    QHash<QString, QQueue<Job>> m_waiting; // a key is here while one of its jobs runs
};

} // namespace velmora::service
