/*
 * An entry in m_waiting doubles as the busy flag of its key: run() creates it, finished() starts
 * the next queued job or removes it.
 */
#include "keyed_queue.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace velmora::service {

KeyedQueue::KeyedQueue(QObject *parent)
    : QObject(parent)
{ }

void KeyedQueue::run(const QString &key, Job job)
{
    const auto it = m_waiting.find(key);
    if (it != m_waiting.end()) {
        it->enqueue(std::move(job));
        return;
    }
    // The entry goes in before the job starts, so a run() for the same key from inside that job
    // queues up.
    m_waiting.insert(key, {});
    start(key, std::move(job));
}

void KeyedQueue::start(const QString &key, Job job)
{
    // Shared by the copies of the callback, so calling it twice advances the queue once.
    auto done = std::make_shared<bool>(false);
    job([this, self = QPointer<KeyedQueue>(this), key, done] {
        if (!self || *done)
            return;
        *done = true;
        // The next job starts from the event loop, not inside this one.
        QTimer::singleShot(0, this, [this, key] { finished(key); });
    });
}

void KeyedQueue::finished(const QString &key)
{
    const auto it = m_waiting.find(key);
    if (it == m_waiting.end())
        return;
    if (it->isEmpty()) {
        m_waiting.erase(it);
        return;
    }
    Job next = it->dequeue();
    start(key, std::move(next));
}

} // namespace velmora::service
