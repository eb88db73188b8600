import QtQuick
import QtQuick.Layouts
import Velmora

// A password reset step's title and the line under it.
ColumnLayout {
    id: root

    property string title
    property string subtitle
    property int textAlignment: Text.AlignLeft

    spacing: 8

    Text {
        Layout.fillWidth: true
        text: root.title
        font: Theme.displayMedium
        color: Theme.textPrimary
        wrapMode: Text.WordWrap
        horizontalAlignment: root.textAlignment
        textFormat: Text.PlainText
    }
    Text {
        Layout.fillWidth: true
        text: root.subtitle
        font: Theme.bodyMedium
        color: Theme.textSecondary
        lineHeight: Theme.bodyMediumLineHeight
        wrapMode: Text.WordWrap
        horizontalAlignment: root.textAlignment
        textFormat: Text.PlainText
    }
}
