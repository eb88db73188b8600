/*
 * Fits a chart's vertical axis to its values and places the points in a plot. The constructor
 * fixes the step and both ends of the axis; ticks, labels and points are then derived from them on
 * each call. The step stays positive and the maximum above the minimum, which the divisions in
 * ticks() and yFor() rely on.
 */
#include "screens/dashboard/chart_scale.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr int wantedSteps = 4;

// The smallest of 1, 2, 5 or 10 times a power of ten that is at least `raw`,
// and never below 1 (the labels show whole numbers).
double niceStep(double raw)
{
    // Written as a negation so that NaN also gives 1.
    if (!(raw > 1))
        return 1;
    // For raw 230 the power is 100 and the fraction 2.3, which rounds up to 5: a step of 500.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / power;
    const double nice = fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10;
    return nice * power;
}

} // namespace

ChartScale::ChartScale(QList<double> values)
    : m_values(std::move(values))
{
    double low = 0;
    double high = 0;
    for (const double value : std::as_const(m_values)) {
        if (!std::isfinite(value))
            continue;
        low = std::min(low, value);
        high = std::max(high, value);
    }
    // Values from -30 to 170 give a raw step of 50, kept as 50, and an axis from -50 to 200.
    m_step = niceStep((high - low) / wantedSteps);
    m_minimum = std::floor(low / m_step) * m_step;
    m_maximum = std::ceil(high / m_step) * m_step;
    // With zeros only, both ends are 0; one step is added so the axis has a height.
    if (m_maximum <= m_minimum)
        m_maximum = m_minimum + m_step;
}

QList<double> ChartScale::ticks() const
{
    QList<double> ticks;
    // Rounding absorbs floating-point error in the quotient, which plain truncation could turn
    // into a lost last tick.
    const int count = int(std::llround((m_maximum - m_minimum) / m_step));
    for (int i = 0; i <= count; ++i)
        ticks.append(m_minimum + i * m_step);
    return ticks;
}

QStringList ChartScale::labels() const
{
    QStringList labels;
    for (const double tick : ticks())
        labels.append(QString::number(qint64(std::trunc(tick))));
    return labels;
}

QString ChartScale::longestLabel() const
{
    QString longest;
    for (const QString &label : labels()) {
        if (label.size() > longest.size())
            longest = label;
    }
    return longest;
}

double ChartScale::yFor(double value, double height) const
{
    if (!std::isfinite(value))
        value = 0;
    const double share = (value - m_minimum) / (m_maximum - m_minimum);
    // y grows downwards: on an axis from -50 to 200 and a height of 250, the value 100 has share
    // 0.6 and y 100.
    return height * (1 - std::clamp(share, 0.0, 1.0));
}

QList<QPointF> ChartScale::linePoints(double width, double height) const
{
    QList<QPointF> points;
    const qsizetype count = m_values.size();
    // Handled apart because count - 1 would be a zero divisor below.
    if (count == 1) {
        const double y = yFor(m_values.first(), height);
        points = { QPointF(0, y), QPointF(width, y) };
        return points;
    }
    for (qsizetype i = 0; i < count; ++i)
        points.append(QPointF(width * double(i) / double(count - 1), yFor(m_values.at(i), height)));
    return points;
}

QList<QPointF> ChartScale::areaPoints(double width, double height) const
{
    QList<QPointF> points = linePoints(width, height);
    if (points.isEmpty())
        return points;
    const double left = points.first().x();
    const double right = points.last().x();
    // The area closes at the axis minimum, which lies below the zero line when there are negative
    // values.
    points.append(QPointF(right, height));
    points.append(QPointF(left, height));
    points.append(points.first());
    return points;
}

namespace {

QVariantList toVariants(const QList<QPointF> &points)
{
    QVariantList list;
    list.reserve(points.size());
    for (const QPointF &point : points)
        list.append(point);
    return list;
}

} // namespace

QVariantList ChartScale::line(double width, double height) const
{
    return toVariants(linePoints(width, height));
}

QVariantList ChartScale::area(double width, double height) const
{
    return toVariants(areaPoints(width, height));
}

} // namespace velmora
