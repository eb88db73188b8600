/*
 * Keeps three linked inputs, dollars, credits and minutes, in step. edit() marks an input as the
 * one being worked in and passes its text to recalcFrom(), which parses it, converts it with the
 * two rates, applies the dollar cap and rewrites the other texts and the note. The rates must stay
 * above 0 because the conversions divide by them, and the setters enforce that. The validator
 * filters keystrokes separately and leaves the meaning of the text to parseInput().
 */
#include "screens/billing/credit_calculator.h"

#include "screens/billing/decimal_text.h"

#include <QRegularExpression>

#include <cmath>

namespace velmora {

namespace {
// Indexed by Field: dollars get two decimals, credits none and minutes one.
constexpr int decimalsOf[3] = { 2, 0, 1 };
const QString initialDollars = QStringLiteral("10");

// A rate as the strip shows it: up to two decimals, without trailing zeros.
QString rateFigure(double value)
{
    QString text = DecimalText::fixed(value, 2);
    // Without a decimal point the zeros belong to the number itself: stripping "100" would leave
    // "1", whereas "100.00" correctly becomes "100".
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}
} // namespace

CreditCalculatorState::CreditCalculatorState(QObject *parent)
    : QObject(parent)
{
    m_texts[Dollars] = initialDollars;
    recalcFrom(Dollars, initialDollars);
}

// Repeats the constructor's calculation, now with any rates that were set while the component was
// being created.
void CreditCalculatorState::componentComplete()
{
    recalcFrom(Dollars, initialDollars);
}

// Commas are dropped as group separators, so "1,250.5" reads as 1250.5. Text that does not parse
// counts as 0.
double CreditCalculatorState::parseInput(const QString &text)
{
    QString plain = text;
    plain.remove(u',');
    return DecimalText::parse(plain).value_or(0.0);
}

// At 100 credits per dollar and 0.5 seconds per credit, 10 dollars give 1000 credits and 0.5 *
// 1000 / 60, about 8.33 minutes. In the other direction, 5 minutes give 600 credits and 6 dollars.
CreditCalculatorState::Values CreditCalculatorState::convert(
    Field field, double value, double creditsPerDollar, double secondsPerCredit)
{
    const double c = creditsPerDollar;
    const double s = secondsPerCredit;
    Values v;
    switch (field) {
    case Dollars:
        v.dollars = value;
        v.credits = c * value;
        v.minutes = s * v.credits / 60;
        break;
    case Credits:
        v.dollars = value / c;
        v.credits = value;
        v.minutes = s * value / 60;
        break;
    case Minutes:
        v.credits = 60 * value / s;
        v.dollars = v.credits / c;
        v.minutes = value;
        break;
    }
    return v;
}

QString CreditCalculatorState::format(Field field, double value)
{
    // "> 0" is false for NaN too; a product that overflowed names no amount.
    if (!(value > 0) || !std::isfinite(value))
        return {};
    return DecimalText::fixed(value, decimalsOf[field]);
}

void CreditCalculatorState::setCreditsPerDollar(double rate)
{
    // The negated comparison also refuses NaN; a refused rate leaves the previous one in force.
    if (rate == m_creditsPerDollar || !(rate > 0))
        return;
    m_creditsPerDollar = rate;
    Q_EMIT ratesChanged();
}

void CreditCalculatorState::setSecondsPerCredit(double rate)
{
    if (rate == m_secondsPerCredit || !(rate > 0))
        return;
    m_secondsPerCredit = rate;
    Q_EMIT ratesChanged();
}

QString CreditCalculatorState::dollarRate() const
{
    return QStringLiteral("= ") + rateFigure(m_creditsPerDollar) + QStringLiteral(" credits");
}

QString CreditCalculatorState::hundredCreditsRate() const
{
    return QStringLiteral("= ") + rateFigure(m_secondsPerCredit * 100) + QLatin1Char('s');
}

QString CreditCalculatorState::minuteRate() const
{
    // Seconds per minute over seconds per credit gives credits, then dollars: 60 / 0.5 / 100 shows
    // as $1.20.
    return QStringLiteral("= $") + DecimalText::fixed(60 / m_secondsPerCredit / m_creditsPerDollar, 2);
}

void CreditCalculatorState::activate(Field field)
{
    if (field == m_lastEdited)
        return;
    m_lastEdited = field;
    Q_EMIT lastEditedChanged();
}

void CreditCalculatorState::edit(Field field, const QString &text)
{
    // Must come first, because recalcFrom() stores the typed text under m_lastEdited.
    activate(field);
    recalcFrom(field, text);
}

void CreditCalculatorState::recalcFrom(Field field, const QString &text)
{
    const double typed = parseInput(text);
    Values v = convert(field, typed, m_creditsPerDollar, m_secondsPerCredit);
    // The cap is checked in dollars whichever input was typed in, and all three values are then
    // derived again from the capped amount so that they still agree.
    const bool capped = v.dollars > maxDollars;
    if (capped)
        v = convert(Dollars, maxDollars, m_creditsPerDollar, m_secondsPerCredit);
    const double values[3] = { v.dollars, v.credits, v.minutes };
    for (int other = Dollars; other <= Minutes; ++other) {
        if (other != m_lastEdited)
            m_texts[other] = format(Field(other), values[other]);
    }
    // The input being worked in keeps exactly what was typed, unless capped.
    m_texts[m_lastEdited] = capped ? format(m_lastEdited, values[m_lastEdited]) : text;
    m_note = capped ? cappedNote : typed < 0 ? negativeNote : QString();
    Q_EMIT textsChanged();
}

QValidator::State CalcInputValidator::validate(QString &input, int &) const
{
    // Unfinished input such as "", "-" or "1." has to pass, or the user could not type on from it.
    // Letters and a second point are refused.
    static const QRegularExpression allowed(QStringLiteral("^-?[0-9,]*(\\.[0-9]*)?$"));
    return allowed.match(input).hasMatch() ? Acceptable : Invalid;
}

} // namespace velmora
