pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// The sidebar's notice of a newer release: shown while UpdateService knows one
// and the user has not closed it. "Download Update" opens the release's page
// in the browser; a failure to do so is said under the notes.
Rectangle {
    id: root

    readonly property UpdateBannerState banner: UpdateBannerState {}
    readonly property bool shown: UpdateService.hasUpdate && !UpdateService.dismissed

    objectName: "updateBanner"
    visible: root.shown
    implicitWidth: 200
    implicitHeight: root.shown ? column.implicitHeight + 24 : 0
    radius: 10
    color: Theme.tint(Theme.accent, 0.06)
    border.width: Theme.borderWidth
    border.color: Theme.tint(Theme.accent, 0.3)
    Accessible.role: Accessible.Grouping
    Accessible.name: "Update available"

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            AppIcon {
                name: "system_update"
                size: 18
                color: Theme.accent
            }
            Text {
                Layout.fillWidth: true
                text: "Update available"
                font: Theme.labelLarge
                color: Theme.textPrimary
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            AppIconButton {
                objectName: "updateDismiss"
                visible: !UpdateService.latest.mandatory
                iconName: "close"
                iconSize: 14
                padding: 3
                toolTip: "Dismiss"
                onClicked: UpdateService.dismiss()
            }
        }

        Text {
            objectName: "updateVersion"
            Layout.fillWidth: true
            text: "v" + UpdateService.latest.version + " is ready"
            font: Theme.bodySmall
            color: Theme.textSecondary
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }

        Text {
            objectName: "updateNotes"
            Layout.fillWidth: true
            visible: UpdateService.latest.releaseNotes !== ""
            text: UpdateService.latest.releaseNotes
            font: Theme.bodySmall
            color: Theme.textMuted
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }

        Text {
            objectName: "updateError"
            Layout.fillWidth: true
            visible: root.banner.error !== ""
            text: root.banner.error
            font: Theme.bodySmall
            color: Theme.danger
            wrapMode: Text.WrapAnywhere
            textFormat: Text.PlainText
            Accessible.role: Accessible.AlertMessage
            Accessible.name: root.banner.error
        }

        PrimaryButton {
            objectName: "downloadUpdate"
            Layout.fillWidth: true
            Layout.topMargin: 2
            topPadding: 8
            bottomPadding: 8
            leftPadding: 10
            rightPadding: 10
            label: "Download Update"
            iconName: "open_in_new"
            action: Action { onTriggered: root.banner.openDownloadPage(UpdateService.latest.downloadUrl) }
        }
    }
}
