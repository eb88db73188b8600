#pragma once

#include <QJsonValue>

namespace velmora::service {

// Balances are kept in thousandths of a credit so that billing by the
// millisecond stays exact; the wire carries plain (decimal) credits.
class Credits
{
public:
    static constexpr qint64 kMilli = 1000;

    static QJsonValue toJson(qint64 milli) { return QJsonValue(double(milli) / double(kMilli)); }
    static double toDouble(qint64 milli) { return double(milli) / double(kMilli); }
    // Whole or decimal credits to thousandths, rounded to the nearest; false when
    // the value is not a finite number or is out of range.
    static bool fromDouble(double credits, qint64 *milli);
};

} // namespace velmora::service
