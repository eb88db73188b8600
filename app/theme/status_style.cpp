/*
 * Sorts a status word into a tone, then picks a badge's text and fill colours from that tone. Both
 * colour methods go through tone(), so a new word is added there alone, while a new tone needs a
 * case in both switches.
 */
#include "theme/status_style.h"

#include "theme/palette.h"

namespace velmora {

namespace {
constexpr qreal kFillOpacity = 0.08;
}

StatusStyle::StatusStyle(QObject *parent)
    : QObject(parent)
{ }

StatusStyle::Tone StatusStyle::tone(const QString &status)
{
    const QString word = status.toLower();
    if (word == QLatin1String("confirmed"))
        return Tone::Success;
    if (word == QLatin1String("waiting") || word == QLatin1String("confirming"))
        return Tone::Pending;
    if (word == QLatin1String("failed") || word == QLatin1String("expired"))
        return Tone::Danger;
    return Tone::Neutral;
}

QColor StatusStyle::textColor(const QString &status)
{
    switch (tone(status)) {
    case Tone::Success:
        return Palette::success();
    case Tone::Pending:
        return Palette::accent();
    case Tone::Danger:
        return Palette::danger();
    // Neutral leaves the switch for the return below it, which also gives the function a result on
    // every path.
    case Tone::Neutral:
        break;
    }
    return Palette::textSecondary();
}

QColor StatusStyle::fillColor(const QString &status)
{
    switch (tone(status)) {
    case Tone::Success:
        // The fill is the text's own colour at alpha 0.08, so the two match.
        return Palette::tint(Palette::success(), kFillOpacity);
    case Tone::Pending:
        return Palette::tint(Palette::accent(), kFillOpacity);
    case Tone::Danger:
        return Palette::tint(Palette::danger(), kFillOpacity);
    case Tone::Neutral:
        break;
    }
    return Palette::surfaceRaised();
}

QString StatusStyle::label(const QString &status)
{
    return status.toUpper();
}

} // namespace velmora
