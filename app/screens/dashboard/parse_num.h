#pragma once

#include <QJsonValue>

namespace velmora {

// A figure of the service as a real number: absent or null gives 0, a number
// its value; anything else is read as the text of a real number (surrounding
// white space allowed), 0 when it is not one. A result that is not finite
// (NaN, infinity, an overflowing text) also counts as 0.
double parseNum(const QJsonValue &value);

} // namespace velmora
