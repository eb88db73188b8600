/*
 * Keeps one message on screen and the rest in a waiting list. A single-shot timer calls dismiss(),
 * which brings up the next message or leaves the screen empty.
 */
#include "widgets/snack_queue.h"

#include <QJSEngine>

namespace velmora {

SnackQueue *SnackQueue::instance()
{
    // Created at first use and kept for the whole run.
    static SnackQueue *queue = new SnackQueue;
    return queue;
}

SnackQueue *SnackQueue::create(QQmlEngine *, QJSEngine *)
{
    SnackQueue *queue = instance();
    // Otherwise the QML engine would take ownership and could delete the object that instance()
    // still returns.
    QJSEngine::setObjectOwnership(queue, QJSEngine::CppOwnership);
    return queue;
}

SnackQueue::SnackQueue(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SnackQueue::dismiss);
}

void SnackQueue::setDuration(int ms)
{
    if (ms == m_duration || ms <= 0)
        return;
    // A running timer keeps its old interval; the new one applies from the next message.
    m_duration = ms;
    Q_EMIT durationChanged();
}

void SnackQueue::show(const QString &text, Kind kind)
{
    if (text.isEmpty())
        return;
    m_waiting.append({ text, kind });
    // The message on screen is not counted: with A shown and B, C, D waiting, adding E drops B.
    while (m_waiting.size() > maxWaiting)
        m_waiting.removeFirst();
    if (!m_current)
        showNext();
}

void SnackQueue::dismiss()
{
    if (!m_current)
        return;
    m_timer.stop();
    m_current.reset();
    if (m_waiting.isEmpty())
        Q_EMIT currentChanged();
    else
        showNext();
}

void SnackQueue::clear()
{
    m_waiting.clear();
    m_timer.stop();
    if (!m_current)
        return;
    m_current.reset();
    Q_EMIT currentChanged();
}

void SnackQueue::showNext()
{
    // takeFirst() needs a non-empty list, which both callers ensure.
    m_current = m_waiting.takeFirst();
    m_timer.start(m_duration);
    Q_EMIT currentChanged();
}

} // namespace velmora
