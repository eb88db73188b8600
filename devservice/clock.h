#pragma once

#include <QDateTime>
#include <QString>

namespace velmora::service {

// The service's one source of time, in UTC milliseconds. Tests move it
// forward to check token lifetimes, code expiry and heartbeat billing.
class Clock
{
public:
    qint64 nowMs() const;
    QDateTime now() const;
    void advance(qint64 ms) { m_offsetMs += ms; }
    // Stops the clock at its current time; from then on only advance() moves it.
    void freeze();

    // ISO-8601 in UTC with a "Z", to the second: 2025-03-05T14:30:00Z.
    static QString iso(qint64 ms);
    // Parses an ISO-8601 date-time (with a zone designator or offset); -1 when it does not parse.
    static qint64 parseIso(const QString &text);

private:
    qint64 m_offsetMs = 0;
    qint64 m_frozenAtMs = -1;
};

} // namespace velmora::service
