/*
 * Parses and prints decimal numbers without regard to the system's locale; a strict pattern picks
 * the accepted texts before anything is converted, so words such as "inf" or "nan" are refused.
 */
#include "screens/billing/decimal_text.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace velmora {

std::optional<double> DecimalText::parse(const QString &text)
{
    static const QRegularExpression grammar(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString trimmed = text.trimmed();
    if (!grammar.match(trimmed).hasMatch())
        return std::nullopt;
    // The C locale reads "." as the decimal point on every system.
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    // "1e999" fits the pattern but is refused here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString DecimalText::fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace velmora
