/*
 * Converts credits to thousandths, so 2.5 becomes 2500; the 1e12 limit keeps the product within
 * qint64.
 */
#include "credits.h"

#include <cmath>

namespace velmora::service {

bool Credits::fromDouble(double credits, qint64 *milli)
{
    if (!std::isfinite(credits) || std::fabs(credits) > 1e12)
        return false;
    *milli = qint64(std::llround(credits * double(kMilli)));
    return true;
}

} // namespace velmora::service
