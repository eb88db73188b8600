import QtQuick
import QtQuick.Layouts
import Velmora

// A label on the left, its value on the right; read as one label
// "Amount to send: $9.99 USD".
RowLayout {
    id: info

    required property string label
    required property string value

    Layout.fillWidth: true
    spacing: 12
    Accessible.role: Accessible.StaticText
    Accessible.name: info.label + ": " + info.value

    Text {
        text: info.label
        font: Theme.bodyMedium
        color: Theme.textSecondary
        textFormat: Text.PlainText
        Accessible.ignored: true
    }
    Text {
        Layout.fillWidth: true
        text: info.value
        font: Theme.labelLarge
        color: Theme.textPrimary
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideMiddle
        textFormat: Text.PlainText
        Accessible.ignored: true
    }
}
