import QtQuick
import Velmora

// A small upper-case label over a group of things ("MENU", "PLAN", "SESSION
// COST"), in the muted colour. The text keeps its own case for screen readers.
Text {
    font.family: Theme.fontFamily
    font.pixelSize: Theme.labelSmall.pixelSize
    font.weight: Font.DemiBold
    font.letterSpacing: 1.0
    font.capitalization: Font.AllUppercase
    color: Theme.textMuted
    textFormat: Text.PlainText
}
