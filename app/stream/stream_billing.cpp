#include "stream/stream_billing.h"

#include "services/api_service.h"

#include <QJsonObject>
#include <QPointer>

namespace velmora {

StreamBilling::StreamBilling(QObject *parent)
    : QObject(parent)
    , m_timeout(ApiService::streamHeartbeatTimeout)
{
    connect(&m_timer, &QTimer::timeout, this, [this] { beat(); });
}

StreamBilling::~StreamBilling() = default;

void StreamBilling::setInterval(int ms)
{
    if (ms <= 0 || ms == m_intervalMs)
        return;
    m_intervalMs = ms;
    if (m_timer.isActive())
        m_timer.setInterval(ms);
}

void StreamBilling::start()
{
    if (m_owedStop > m_lastGrant) {
        // The service ended this stream while its page was between starts.
        m_owedStop = 0;
        stop();
        Q_EMIT stopOrdered();
        return;
    }
    const bool wasRunning = m_timer.isActive();
    m_timer.start(m_intervalMs);
    if (!wasRunning)
        Q_EMIT runningChanged();
}

bool StreamBilling::stop()
{
    if (!m_timer.isActive())
        return false;
    m_timer.stop();
    Q_EMIT runningChanged();
    return true;
}

void StreamBilling::reportBalance(quint64 request, std::optional<double> credits)
{
    applyBalance(request, credits);
}

void StreamBilling::takeBalance(double credits)
{
    applyBalance(++m_sequence, credits);
}

void StreamBilling::tokenGranted(quint64 request)
{
    m_lastGrant = std::max(m_lastGrant, request);
    if (m_owedStop <= m_lastGrant)
        m_owedStop = 0;
}

QCoro::Task<> StreamBilling::beat()
{
    QPointer self(this);
    ++m_beatsSent;
    const quint64 sequence = ++m_sequence;
    const auto reply = co_await ApiService::instance().streamHeartbeat(m_timeout);
    if (!self)
        co_return;
    // Failures of any kind are let go: the next beat comes on time.
    if (reply) {
        const QJsonObject &answer = reply.value();
        const QJsonValue credits = answer.value(u"credits_remaining");
        // Only the boolean true stops, whatever the balance beside it holds.
        const QJsonValue stopOrder = answer.value(u"stop");
        if (credits.isDouble())
            applyBalance(sequence, credits.toDouble());
        if (stopOrder.isBool() && stopOrder.toBool())
            orderStop(sequence);
    }
    Q_EMIT beatAnswered();
}

void StreamBilling::applyBalance(quint64 sequence, std::optional<double> credits)
{
    if (sequence <= m_appliedBalance)
        return; // older than the balance known
    m_appliedBalance = sequence;
    m_credits = credits;
    Q_EMIT balanceChanged();
}

void StreamBilling::orderStop(quint64 sequence)
{
    if (sequence <= m_lastGrant)
        return; // a new stream was granted after this beat was sent
    if (!m_timer.isActive()) {
        m_owedStop = std::max(m_owedStop, sequence);
        return;
    }
    m_owedStop = 0;
    stop();
    Q_EMIT stopOrdered();
}

} // namespace velmora
