pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// A full-width notice in the flow of a page or dialog: a tinted box with an
// icon (a spinner while pending), an optional title over the text, and an
// optional text-button action on the right. Hidden while it has neither
// title nor text.
//   error    danger colours, read out as an alert, and a short shake when it
//            comes into view (ErrorBanner is this kind)
//   warning  the accent's colours with a warning sign
//   info     the accent's colours with an info sign
//   pending  the accent's colours with a spinner: something is on its way
Rectangle {
    id: root

    enum Kind {
        Error,
        Warning,
        Info,
        Pending
    }

    property int kind: InlineNotice.Info
    property string title
    property string text
    property string iconName: root.kind === InlineNotice.Error ? "error_outline" : root.kind === InlineNotice.Warning ? "warning_amber" : "info_outline"
    // The icon's place in the row: by the first line of a text without a
    // title, else centred (also right for one line beside a taller action).
    property int iconAlignment: root.title !== "" ? Qt.AlignVCenter : Qt.AlignTop
    property string actionText
    property string actionIcon
    property real horizontalPadding: 14
    property real verticalPadding: 12
    property font textFont: Theme.bodyMedium
    readonly property alias action: actionButton
    readonly property alias label: body
    readonly property color tone: root.kind === InlineNotice.Error ? Theme.danger : Theme.accent
    readonly property bool presented: root.visible && (root.text !== "" || root.title !== "")

    signal actionTriggered

    visible: root.text !== "" || root.title !== ""
    implicitWidth: 320
    implicitHeight: row.implicitHeight + 2 * root.verticalPadding
    radius: Theme.fieldRadius
    color: Theme.tint(root.tone, 0.08)
    border.width: Theme.borderWidth
    border.color: Theme.tint(root.tone, 0.30)
    Accessible.role: root.kind === InlineNotice.Error ? Accessible.AlertMessage : Accessible.StaticText
    Accessible.name: root.title !== "" && root.text !== "" ? root.title + ". " + root.text : root.title + root.text

    onPresentedChanged: if (root.presented && root.kind === InlineNotice.Error) shake.restart()
    Component.onCompleted: if (root.presented && root.kind === InlineNotice.Error) shake.restart()

    transform: Translate {
        id: offset
    }

    SequentialAnimation {
        id: shake

        objectName: "shake"

        NumberAnimation { target: offset; property: "x"; to: -8; duration: 50; easing.type: Easing.OutQuad }
        NumberAnimation { target: offset; property: "x"; to: 8; duration: 80; easing.type: Easing.InOutQuad }
        NumberAnimation { target: offset; property: "x"; to: -5; duration: 70; easing.type: Easing.InOutQuad }
        NumberAnimation { target: offset; property: "x"; to: 5; duration: 60; easing.type: Easing.InOutQuad }
        NumberAnimation { target: offset; property: "x"; to: 0; duration: 50; easing.type: Easing.OutQuad }
    }

    RowLayout {
        id: row

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: root.horizontalPadding
        anchors.rightMargin: root.actionText !== "" ? 10 : root.horizontalPadding
        spacing: 10

        AppIcon {
            Layout.alignment: root.iconAlignment
            visible: root.kind !== InlineNotice.Pending
            name: root.iconName
            size: 18
            color: root.tone
        }
        AppSpinner {
            visible: root.kind === InlineNotice.Pending
            running: root.kind === InlineNotice.Pending && root.visible
            size: 18
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: root.kind === InlineNotice.Pending ? 4 : 0
            spacing: 2

            Text {
                Layout.fillWidth: true
                visible: root.title !== ""
                text: root.title
                font: Theme.titleMedium
                color: root.tone
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }
            Text {
                id: body

                Layout.fillWidth: true
                visible: root.text !== ""
                text: root.text
                font: root.textFont
                color: root.title !== "" ? Theme.textSecondary : root.tone
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }
        }
        AppTextButton {
            id: actionButton

            visible: root.actionText !== ""
            text: root.actionText
            iconName: root.actionIcon
            onClicked: root.actionTriggered()
        }
    }
}
