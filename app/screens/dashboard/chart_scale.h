#pragma once

#include <QList>
#include <QPointF>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The vertical scale of a line chart of daily figures, and where each point
// lies in a plot of a given size.
//
// The axis always includes 0 and runs in whole steps of 1, 2 or 5 times a
// power of ten (never below 1), chosen so that about four steps span the
// values; its ends are the multiples of the step at or beyond the lowest and
// highest value. Labels are the tick values cut to whole numbers. A series of
// zeros (or none) spans 0 to 1.
class ChartScale
{
    Q_GADGET
    QML_VALUE_TYPE(chartScale)
    Q_PROPERTY(int pointCount READ pointCount CONSTANT)
    Q_PROPERTY(double minimum READ minimum CONSTANT)
    Q_PROPERTY(double maximum READ maximum CONSTANT)
    Q_PROPERTY(double step READ step CONSTANT)
    Q_PROPERTY(QList<double> ticks READ ticks CONSTANT)
    Q_PROPERTY(QStringList labels READ labels CONSTANT)
    // The label with the most characters: what the axis must make room for.
    Q_PROPERTY(QString longestLabel READ longestLabel CONSTANT)

public:
    ChartScale() = default;
    explicit ChartScale(QList<double> values);

    int pointCount() const { return int(m_values.size()); }
    QList<double> values() const { return m_values; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    double step() const { return m_step; }
    QList<double> ticks() const;
    QStringList labels() const;
    QString longestLabel() const;

    // The distance of a value from the top of a plot `height` high.
    Q_INVOKABLE double yFor(double value, double height) const;
    // The line through the points, in a plot of the given size: point i at
    // x = i / (count - 1) of the width. A single point is drawn as a level line
    // across the whole width (a line without dots could not show it otherwise).
    QList<QPointF> linePoints(double width, double height) const;
    // The line closed along the bottom of the plot: the area under it.
    QList<QPointF> areaPoints(double width, double height) const;
    // The same as lists of points for QML's PathPolyline.
    Q_INVOKABLE QVariantList line(double width, double height) const;
    Q_INVOKABLE QVariantList area(double width, double height) const;

    bool operator==(const ChartScale &) const = default;

private:
    QList<double> m_values;
    double m_minimum = 0;
    double m_maximum = 1;
    double m_step = 1;
};

} // namespace velmora
