#pragma once

#include <QString>

#include <optional>

namespace velmora {

// Decimal numbers typed by people or sent as text by the service, read the
// same way whatever the system's locale: an optional sign, digits with an
// optional decimal point, an optional exponent, white space around ignored.
class DecimalText
{
public:
    // The number, or nullopt when the text is not such a number or its value
    // is not finite (an exponent out of range, say).
    static std::optional<double> parse(const QString &text);
    // Fixed-point with exactly `decimals` decimals and no group separators.
    static QString fixed(double value, int decimals);
};

} // namespace velmora
