/*
 * Reads JSON numbers directly and other kinds through their text form, then puts both through one
 * finiteness check.
 */
#include "screens/dashboard/parse_num.h"

#include "models/json_fields.h"

#include <cmath>

namespace velmora {

double parseNum(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return 0;
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else {
        bool ok = false;
        number = json::textForm(value).trimmed().toDouble(&ok);
        if (!ok)
            return 0;
    }
    // Text such as "inf" parses successfully, so ok alone cannot exclude it.
    return std::isfinite(number) ? number : 0;
}

} // namespace velmora
