#include "utils/credit_display.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {
constexpr double kSecondsPerCredit = 0.5;
// Doubles hold every whole number up to 2^53 exactly; clamping there keeps the
// conversion to an integer defined for absurd inputs.
constexpr double kLargestWholeSecond = 9007199254740992.0;
} // namespace

CreditDisplay::CreditDisplay(QObject *parent)
    : QObject(parent)
{ }

QString CreditDisplay::toTime(double credits)
{
    // A value that is not a number (or infinite) buys no time we can name.
    if (!std::isfinite(credits))
        return QStringLiteral("0s");
    const double whole = std::clamp(std::floor(credits * kSecondsPerCredit), -kLargestWholeSecond, kLargestWholeSecond);
    const auto seconds = static_cast<qint64>(whole);
    if (seconds < 60)
        return QString::number(seconds) + QLatin1Char('s');
    if (seconds < 3600) {
        const qint64 minutes = seconds / 60;
        return QStringLiteral("%1m %2s").arg(minutes).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    // From an hour on the seconds no longer matter to anyone reading it.
    const qint64 hours = seconds / 3600;
    return QStringLiteral("%1h %2m").arg(hours).arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'));
}

} // namespace velmora
