/*
 * Makes see-through variants of a colour by setting the alpha, clamped to 0..1, on a copy.
 */
#include "theme/palette.h"

#include <algorithm>

namespace velmora {

Palette::Palette(QObject *parent)
    : QObject(parent)
{ }

QColor Palette::tint(const QColor &color, qreal opacity)
{
    QColor tinted = color;
    tinted.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return tinted;
}

} // namespace velmora
