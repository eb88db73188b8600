/*
 * Passes jobs from the submitting thread to one worker through a single slot guarded by m_mutex.
 * submit() fills the slot and wakes the worker; run() empties it, encodes without holding the lock
 * and posts the result to the owner's event loop. The destructor sets the stop flag under the same
 * mutex, wakes the worker and joins it.
 */
#include "stream/frame_encoder.h"

#include <QMetaObject>

#include <utility>

namespace velmora {

// The worker starts inside this initialiser list and uses the mutex, the condition and the slot at
// once, so m_thread has to stay the last member declared.
FrameEncoder::FrameEncoder(int quality, Done done, QObject *parent)
    : QObject(parent)
    , m_quality(quality)
    , m_done(std::move(done))
    , m_thread([this] { run(); })
{ }

FrameEncoder::~FrameEncoder()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_waiting.reset();
    }
    m_wake.notify_one();
    m_thread.join();
}

std::optional<quint64> FrameEncoder::submit(Job job)
{
    std::optional<quint64> replaced;
    {
        const std::lock_guard lock(m_mutex);
        if (m_waiting)
            replaced = m_waiting->ticket;
        m_waiting = std::move(job);
    }
    m_wake.notify_one();
    return replaced;
}

void FrameEncoder::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || m_waiting.has_value(); });
            if (m_stopping)
                return;
            job = std::move(*m_waiting);
            m_waiting.reset();
        }
        QByteArray jpeg = encodeJpeg(job.frame, m_quality);
        job.frame.message.clear();
        // Queued to this object's thread: dropped if the encoder is gone by then.
        QMetaObject::invokeMethod(
            this, [this, jpeg = std::move(jpeg), ticket = job.ticket]() mutable { m_done(std::move(jpeg), ticket); },
            Qt::QueuedConnection);
    }
}

} // namespace velmora
