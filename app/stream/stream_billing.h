#pragma once

#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace velmora {

// The billing of a live stream: while the stream runs, a heartbeat goes to
// the service every interval (the first one interval after the start); the
// service bills it and answers with the balance and, when the stream must
// end, a stop order.
//
// Every source of the balance (each beat, and each token answer the screen
// reports) takes the next number when it is sent; only an answer newer than
// the last one applied changes the balance. A stop order holds for the stream
// as a whole: it is acted on once, at once while the stream is billed, or at
// the stream's next start if it arrives in between, unless the service has
// granted a new stream token since the beat that carried it was sent. The
// timer does not wait for a beat: each beat applies its own answer.
class StreamBilling : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultIntervalMs = 10000;

    explicit StreamBilling(QObject *parent = nullptr);
    ~StreamBilling() override;

    int interval() const { return m_intervalMs; }
    // Milliseconds between beats; values of 0 or less are ignored.
    void setInterval(int ms);
    // How long one beat waits for its answer.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    bool isRunning() const { return m_timer.isActive(); }
    // How many beats have been sent (for tests, to know which are still on their way).
    int beatsSent() const { return m_beatsSent; }
    // The newest balance known; none before any or after a token answer without one.
    std::optional<double> creditsRemaining() const { return m_credits; }

    // The stream runs (a start while running starts the interval again). A
    // stop order still owed to this stream is acted on instead (stopOrdered).
    void start();
    // No more beats. Answers already on their way are still applied. Returns
    // whether it was running.
    bool stop();

    // A token request is about to be sent: the number its answer is known by.
    quint64 tokenRequested() { return ++m_sequence; }
    // The answer to that request named this balance (none: unknown).
    void reportBalance(quint64 request, std::optional<double> credits);
    // A balance learned outside the stream (a payment confirmed, the profile
    // read again): newer than every answer still on its way.
    void takeBalance(double credits);
    // The service granted a stream token: stop orders sent before it no longer hold.
    void tokenGranted(quint64 request);

Q_SIGNALS:
    void runningChanged();
    // creditsRemaining() changed.
    void balanceChanged();
    // The service ordered the stream to stop; billing has stopped.
    void stopOrdered();
    // A beat's answer was applied, or its failure let go.
    void beatAnswered();

private:
    QCoro::Task<> beat();
    void applyBalance(quint64 sequence, std::optional<double> credits);
    void orderStop(quint64 sequence);

    QTimer m_timer;
    int m_intervalMs = defaultIntervalMs;
    std::chrono::milliseconds m_timeout;
    std::optional<double> m_credits;
    quint64 m_sequence = 0; // the last number taken
    quint64 m_appliedBalance = 0; // the source of the balance shown
    quint64 m_lastGrant = 0; // the newest granted token request
    quint64 m_owedStop = 0; // a stop order not acted on yet (its beat), or 0
    int m_beatsSent = 0;
};

} // namespace velmora
