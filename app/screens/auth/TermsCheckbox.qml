pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// The terms box of the create-account form: a check box, the sentence with
// its two links, and the error line under the sentence.
ColumnLayout {
    id: root

    required property bool ticked
    required property bool showError

    signal toggledTo(bool ticked)
    signal openTerms
    signal openPrivacy

    spacing: 4

    RowLayout {
        id: termsRow

        Layout.fillWidth: true
        spacing: 8

        AppCheckBox {
            id: box

            objectName: "termsCheckBox"
            Layout.alignment: Qt.AlignTop
            checked: root.ticked
            Accessible.name: "I have read and agree to the Terms of Use and Privacy Policy"
            onToggled: root.toggledTo(box.checked)
        }
        Text {
            id: sentence

            objectName: "termsText"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            topPadding: 2
            text: "I have read and agree to the <a href=\"terms\">Terms&nbsp;of&nbsp;Use</a> and <a href=\"privacy\">Privacy&nbsp;Policy</a>."
            textFormat: Text.StyledText
            linkColor: Theme.accent
            font: Theme.bodyMedium
            color: Theme.textSecondary
            wrapMode: Text.WordWrap
            onLinkActivated: (link) => link === "terms" ? root.openTerms() : root.openPrivacy()

            HoverHandler {
                cursorShape: sentence.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
        }
    }

    Text {
        objectName: "termsError"
        Layout.fillWidth: true
        Layout.leftMargin: box.width + termsRow.spacing
        visible: root.showError
        text: "You must agree to continue"
        font: Theme.bodySmall
        color: Theme.danger
        textFormat: Text.PlainText
    }
}
