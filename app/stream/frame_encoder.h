#pragma once

#include "stream/raw_frame.h"

#include <QByteArray>
#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace velmora {

// Encodes raw frames into JPEG images on a thread of its own, so the relay's
// thread (the application's event loop) never spends a frame's time on it.
//
// One frame is encoded at a time and at most one more waits: a newer frame
// replaces the waiting one, which is handed back at once, so no old frame
// ever queues. Each result is delivered on the thread that owns the encoder,
// with the ticket it was submitted with. Destroying the encoder waits for the
// frame being encoded and drops the rest.
class FrameEncoder : public QObject
{
    Q_OBJECT
public:
    struct Job {
        RawFrame frame;
        quint64 ticket = 0;
    };
    // The JPEG (empty when encoding failed) and the job's ticket.
    using Done = std::function<void(QByteArray jpeg, quint64 ticket)>;

    FrameEncoder(int quality, Done done, QObject *parent = nullptr);
    ~FrameEncoder() override;

    // Queues the frame; returns the ticket of a waiting frame it replaced.
    std::optional<quint64> submit(Job job);

private:
    void run();

    const int m_quality;
    Done m_done;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_waiting;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace velmora
