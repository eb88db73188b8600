pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Velmora

// The playground: a header strip with its one tab, "Realtime stream", and the
// tab's two panels: the configuration (mode, face image, session cost, the
// notice and the launch) and the response panel. All behaviour is in
// RealtimeTabState.
FocusScope {
    id: root

    readonly property RealtimeTabState tab: realtimeTab

    focus: true

    RealtimeTabState {
        id: realtimeTab

        auth: AuthProvider
        router: Router
        face: SessionFace
    }

    ImageFilePicker {
        id: picker

        title: "Choose a face image"
        onPicked: (fileUrl) => realtimeTab.pickFaceImage(fileUrl)
    }

    // ---- small parts ---------------------------------------------------------

    // A dot that breathes: opacity 1.0 to 0.35 and back, 1400 ms each way.
    component PulseDot: Rectangle {
        id: dot

        implicitWidth: 5
        implicitHeight: 5
        radius: 2.5
        color: Theme.success

        SequentialAnimation on opacity {
            loops: Animation.Infinite

            NumberAnimation { from: 1.0; to: 0.35; duration: 1400; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 0.35; to: 1.0; duration: 1400; easing.type: Easing.InOutQuad }
        }
    }

    component LiveBadge: Rectangle {
        implicitWidth: liveRow.implicitWidth + 14
        implicitHeight: 20
        radius: 4
        color: Theme.tint(Theme.success, 0.08)
        border.width: 1
        border.color: Theme.tint(Theme.success, 0.5)
        Accessible.role: Accessible.StaticText
        Accessible.name: "Live"

        Row {
            id: liveRow

            anchors.centerIn: parent
            spacing: 5

            PulseDot {
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "LIVE"
                font.family: Theme.fontFamily
                font.pixelSize: 10
                font.weight: Font.Bold
                font.letterSpacing: 1.0
                color: Theme.success
                textFormat: Text.PlainText
            }
        }
    }

    // A panel's header: icon, title and an optional element at the far right.
    component PanelHeader: Rectangle {
        id: panelHeader

        required property string iconName
        required property string title
        default property alias trailing: trailingSlot.data

        Layout.fillWidth: true
        implicitHeight: 48
        color: Theme.surface

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.border
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 8

            AppIcon {
                name: panelHeader.iconName
                size: 18
                color: Theme.accent
            }
            Text {
                text: panelHeader.title
                font: Theme.titleMedium
                color: Theme.textPrimary
                textFormat: Text.PlainText
                Accessible.role: Accessible.Heading
                Accessible.name: panelHeader.title
            }
            Item {
                Layout.fillWidth: true
            }
            Item {
                id: trailingSlot

                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
            }
        }
    }

    component SectionLabel: Text {
        font.family: Theme.fontFamily
        font.pixelSize: 11
        font.weight: Font.DemiBold
        font.letterSpacing: 1.2
        font.capitalization: Font.AllUppercase
        color: Theme.textMuted
        textFormat: Text.PlainText
    }

    component RequiredBadge: Rectangle {
        implicitWidth: requiredText.implicitWidth + 10
        implicitHeight: requiredText.implicitHeight + 4
        radius: 3
        color: Theme.tint(Theme.danger, 0.10)

        Text {
            id: requiredText

            anchors.centerIn: parent
            text: "REQUIRED"
            font.family: Theme.fontFamily
            font.pixelSize: 9
            font.weight: Font.Bold
            font.letterSpacing: 0.8
            color: Theme.danger
            textFormat: Text.PlainText
        }
    }

    // A text button over the image preview: icon and label in one colour.
    component OverlayAction: AbstractButton {
        id: action

        required property string iconName
        required property color tint

        hoverEnabled: true
        padding: 6
        Accessible.name: action.text
        Keys.onReturnPressed: action.clicked()
        Keys.onEnterPressed: action.clicked()

        contentItem: Row {
            spacing: 4

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: action.iconName
                size: 14
                color: action.tint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: action.text
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: action.tint
                textFormat: Text.PlainText
            }
        }
        background: Rectangle {
            radius: 4
            color: action.hovered ? Qt.rgba(1, 1, 1, 0.10) : "transparent"

            FocusRing {
                shown: action.visualFocus
                radius: 6
            }
        }
    }

    // The face image: a drop zone without one, the picture with "Change" and
    // "Remove" with one. It decodes the picture at its own size.
    component FaceImageUploader: Item {
        id: uploader

        required property bool hasImage
        required property url imageUrl
        signal pick
        signal remove
        signal filesDropped(var urls)

        implicitHeight: 160

        // A file dragged onto the zone (or onto the picture, to change it) is
        // taken as a picked one.
        ImageDropArea {
            id: drop

            objectName: "faceDropArea"
            anchors.fill: parent
            onFilesDropped: (urls) => uploader.filesDropped(urls)
        }

        AbstractButton {
            id: dropZone

            objectName: "faceDropZone"
            anchors.fill: parent
            visible: !uploader.hasImage
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            Accessible.name: "Upload face image"
            Accessible.description: "JPG, PNG, WEBP; or drop a file here"
            onClicked: uploader.pick()
            Keys.onReturnPressed: uploader.pick()
            Keys.onEnterPressed: uploader.pick()

            background: Item {
                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    color: drop.hovering ? Theme.tint(Theme.accent, 0.10)
                         : dropZone.hovered ? Theme.tint(Theme.accent, 0.04) : Theme.surfaceRaised
                }
                Shape {
                    anchors.fill: parent
                    antialiasing: true

                    ShapePath {
                        strokeColor: dropZone.hovered || drop.hovering ? Theme.accent : Theme.border
                        strokeWidth: 1.5
                        strokeStyle: ShapePath.DashLine
                        dashPattern: [4, 3]
                        fillColor: "transparent"
                        startX: 10
                        startY: 0.75

                        PathLine { x: dropZone.width - 10; y: 0.75 }
                        PathArc { x: dropZone.width - 0.75; y: 10; radiusX: 9.25; radiusY: 9.25 }
                        PathLine { x: dropZone.width - 0.75; y: dropZone.height - 10 }
                        PathArc { x: dropZone.width - 10; y: dropZone.height - 0.75; radiusX: 9.25; radiusY: 9.25 }
                        PathLine { x: 10; y: dropZone.height - 0.75 }
                        PathArc { x: 0.75; y: dropZone.height - 10; radiusX: 9.25; radiusY: 9.25 }
                        PathLine { x: 0.75; y: 10 }
                        PathArc { x: 10; y: 0.75; radiusX: 9.25; radiusY: 9.25 }
                    }
                }
                FocusRing {
                    shown: dropZone.visualFocus
                    radius: 12
                }
            }

            contentItem: Item {
                Column {
                    anchors.centerIn: parent
                    spacing: 6

                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 44
                        height: 44
                        radius: 22
                        color: Theme.accentTint

                        AppIcon {
                            anchors.centerIn: parent
                            name: "face"
                            size: 24
                            color: Theme.accent
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: drop.hovering ? "Drop to use this image" : "Upload face image"
                        font: Theme.labelLarge
                        color: Theme.textPrimary
                        textFormat: Text.PlainText
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "JPG, PNG, WEBP"
                        font: Theme.labelSmall
                        color: Theme.textMuted
                        textFormat: Text.PlainText
                    }
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        implicitWidth: browseText.implicitWidth + 16
                        implicitHeight: browseText.implicitHeight + 6
                        radius: 4
                        color: Theme.accentTint
                        border.width: 1
                        border.color: Theme.tint(Theme.accent, 0.4)

                        Text {
                            id: browseText

                            anchors.centerIn: parent
                            text: "Browse files"
                            font.family: Theme.fontFamily
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: Theme.accent
                            textFormat: Text.PlainText
                        }
                    }
                }
            }
        }

        Rectangle {
            objectName: "facePreview"
            anchors.fill: parent
            visible: uploader.hasImage
            radius: 10
            color: "#000000"
            border.width: 1.5
            border.color: Theme.accent
            clip: true

            Image {
                id: preview

                objectName: "facePreviewImage"
                anchors.fill: parent
                anchors.margins: 1.5
                source: uploader.hasImage ? uploader.imageUrl : ""
                // Decoded at the size it is shown, never at the file's own.
                sourceSize.width: Math.ceil(preview.width * Screen.devicePixelRatio)
                sourceSize.height: Math.ceil(preview.height * Screen.devicePixelRatio)
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                cache: false
                Accessible.role: Accessible.Graphic
                Accessible.name: "Face image preview"
            }

            Rectangle {
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 8
                implicitWidth: readyRow.implicitWidth + 12
                implicitHeight: 22
                radius: 11
                color: Theme.success

                Row {
                    id: readyRow

                    anchors.centerIn: parent
                    spacing: 3

                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "check"
                        size: 13
                        color: "#FFFFFF"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Face ready"
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: "#FFFFFF"
                        textFormat: Text.PlainText
                    }
                }
            }

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 1.5
                height: 44
                gradient: Gradient {
                    GradientStop { position: 0.0; color: "transparent" }
                    GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.85) }
                }

                Row {
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 6
                    spacing: 4

                    OverlayAction {
                        objectName: "changeFaceButton"
                        text: "Change"
                        iconName: "swap_horiz"
                        tint: "#FFFFFF"
                        onClicked: uploader.pick()
                    }
                    OverlayAction {
                        objectName: "removeFaceButton"
                        text: "Remove"
                        iconName: "delete"
                        tint: Theme.danger
                        onClicked: uploader.remove()
                    }
                }
            }
        }
    }

    // One numbered step of the empty state.
    component Step: RowLayout {
        id: step

        required property int number
        required property string text

        spacing: 10

        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 20
            implicitHeight: 20
            radius: 10
            color: Theme.accent

            Text {
                anchors.centerIn: parent
                text: step.number
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.weight: Font.Bold
                color: Theme.textOnAccent
                textFormat: Text.PlainText
            }
        }
        Text {
            Layout.fillWidth: true
            text: step.text
            font: Theme.bodyMedium
            color: Theme.textSecondary
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
    }

    // ---- the page ---------------------------------------------------------------

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header strip: the title and the tab bar.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 56
            color: Theme.surface

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.border
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                spacing: 16

                Column {
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 1

                    Text {
                        objectName: "playgroundTitle"
                        text: "API Playground"
                        font: Theme.headlineSmall
                        color: Theme.textPrimary
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        text: "Test endpoints and see live results"
                        font: Theme.bodySmall
                        color: Theme.textMuted
                        textFormat: Text.PlainText
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
                TabBar {
                    id: tabs

                    Layout.alignment: Qt.AlignVCenter
                    spacing: 0
                    background: Item {}

                    TabButton {
                        id: realtimeTabButton

                        objectName: "realtimeTabButton"
                        text: "Realtime stream"
                        width: implicitWidth
                        padding: 0
                        leftPadding: 14
                        rightPadding: 14
                        topPadding: 7
                        bottomPadding: 7
                        Accessible.name: "Realtime stream"
                        Accessible.description: realtimeTab.missing

                        contentItem: Row {
                            spacing: 6

                            AppIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "bolt"
                                size: 16
                                color: realtimeTabButton.checked ? Theme.textOnAccent : Theme.textSecondary
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: realtimeTabButton.text
                                font: Theme.labelLarge
                                color: realtimeTabButton.checked ? Theme.textOnAccent : Theme.textSecondary
                                textFormat: Text.PlainText
                            }
                        }
                        AppToolTip {
                            objectName: "missingTip"
                            visible: realtimeTabButton.hovered && realtimeTab.missing !== ""
                            text: realtimeTab.missing
                        }

                        background: Rectangle {
                            radius: height / 2
                            color: realtimeTabButton.checked ? Theme.accent : "transparent"

                            FocusRing {
                                shown: realtimeTabButton.visualFocus
                                radius: height / 2 + 2
                            }
                        }
                    }
                }
            }
        }

        // The realtime tab.
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // Configuration.
            Rectangle {
                objectName: "configurationPanel"
                Layout.preferredWidth: 300
                Layout.fillHeight: true
                color: Theme.surface

                Rectangle {
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    anchors.right: parent.right
                    width: 1
                    color: Theme.border
                }

                ColumnLayout {
                    anchors.fill: parent
                    anchors.rightMargin: 1
                    spacing: 0

                    PanelHeader {
                        iconName: "tune"
                        title: "Configuration"

                        LiveBadge {}
                    }

                    FocusInView {
                        flickable: configScroller
                    }

                    Flickable {
                        id: configScroller

                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        contentWidth: width
                        contentHeight: config.implicitHeight + 32
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true

                        ScrollBar.vertical: ScrollBar {}

                        ColumnLayout {
                            id: config

                            x: 16
                            y: 16
                            width: configScroller.width - 32
                            spacing: 0

                            SectionLabel {
                                text: "Mode"
                            }

                            Repeater {
                                model: realtimeTab.modes

                                delegate: AbstractButton {
                                    id: modeCard

                                    required property var modelData
                                    readonly property bool selected: modeCard.modelData.id === realtimeTab.selectedModel

                                    objectName: "modeCard"
                                    Layout.fillWidth: true
                                    Layout.topMargin: 8
                                    hoverEnabled: true
                                    focusPolicy: Qt.StrongFocus
                                    padding: 10
                                    checkable: false
                                    Accessible.role: Accessible.RadioButton
                                    Accessible.name: modeCard.modelData.name
                                    Accessible.description: modeCard.modelData.desc
                                    Accessible.checked: modeCard.selected
                                    onClicked: realtimeTab.selectMode(modeCard.modelData.id)
                                    Keys.onReturnPressed: realtimeTab.selectMode(modeCard.modelData.id)
                                    Keys.onEnterPressed: realtimeTab.selectMode(modeCard.modelData.id)

                                    background: Rectangle {
                                        radius: 8
                                        color: modeCard.selected ? Theme.tint(Theme.accent, 0.08) : Theme.surfaceRaised
                                        border.width: 1
                                        border.color: modeCard.selected ? Theme.accent : Theme.border

                                        Behavior on color { ColorAnimation { duration: 150 } }
                                        Behavior on border.color { ColorAnimation { duration: 150 } }

                                        FocusRing {
                                            shown: modeCard.visualFocus
                                            radius: 10
                                        }
                                    }

                                    contentItem: RowLayout {
                                        spacing: 10

                                        Rectangle {
                                            implicitWidth: 32
                                            implicitHeight: 32
                                            radius: 6
                                            color: modeCard.selected ? Theme.tint(Theme.accent, 0.15) : Theme.background

                                            Behavior on color { ColorAnimation { duration: 150 } }

                                            AppIcon {
                                                anchors.centerIn: parent
                                                name: modeCard.modelData.icon
                                                size: 18
                                                color: modeCard.selected ? Theme.accent : Theme.textMuted

                                                Behavior on color { ColorAnimation { duration: 150 } }
                                            }
                                        }
                                        Column {
                                            Layout.fillWidth: true
                                            spacing: 2

                                            Text {
                                                width: parent.width
                                                text: modeCard.modelData.name
                                                font: Theme.labelLarge
                                                color: modeCard.selected ? Theme.accent : Theme.textPrimary
                                                elide: Text.ElideRight
                                                textFormat: Text.PlainText

                                                Behavior on color { ColorAnimation { duration: 150 } }
                                            }
                                            Text {
                                                width: parent.width
                                                text: modeCard.modelData.desc
                                                font: Theme.bodySmall
                                                color: Theme.textMuted
                                                wrapMode: Text.WordWrap
                                                textFormat: Text.PlainText
                                            }
                                        }
                                        Rectangle {
                                            implicitWidth: 18
                                            implicitHeight: 18
                                            radius: 9
                                            color: Theme.accent
                                            opacity: modeCard.selected ? 1 : 0

                                            Behavior on opacity { NumberAnimation { duration: 150 } }

                                            AppIcon {
                                                anchors.centerIn: parent
                                                name: "check"
                                                size: 13
                                                color: Theme.textOnAccent
                                            }
                                        }
                                    }
                                }
                            }

                            RowLayout {
                                Layout.topMargin: 22
                                spacing: 8

                                SectionLabel {
                                    text: "Source face"
                                }
                                RequiredBadge {}
                            }
                            Text {
                                Layout.fillWidth: true
                                Layout.topMargin: 4
                                text: "Upload the face to use in the live stream"
                                font: Theme.bodySmall
                                color: Theme.textMuted
                                wrapMode: Text.WordWrap
                                textFormat: Text.PlainText
                            }
                            FaceImageUploader {
                                objectName: "faceImageUploader"
                                Layout.fillWidth: true
                                Layout.topMargin: 10
                                hasImage: realtimeTab.hasFaceImage
                                imageUrl: realtimeTab.faceImageUrl
                                onPick: picker.open()
                                onRemove: realtimeTab.removeFaceImage()
                                onFilesDropped: (urls) => realtimeTab.dropFaceImage(urls)
                            }
                            RowLayout {
                                objectName: "faceFileName"
                                Layout.fillWidth: true
                                Layout.topMargin: 8
                                visible: realtimeTab.faceImageName !== ""
                                spacing: 6

                                AppIcon {
                                    name: "insert_drive_file"
                                    size: 14
                                    color: Theme.textMuted
                                }
                                TruncatedText {
                                    objectName: "faceFileNameText"
                                    Layout.fillWidth: true
                                    text: realtimeTab.faceImageName
                                    font: Theme.bodySmall
                                    color: Theme.textSecondary
                                    elide: Text.ElideMiddle
                                }
                            }

                            SectionLabel {
                                Layout.topMargin: 22
                                text: "Session cost"
                            }
                            Rectangle {
                                Layout.fillWidth: true
                                Layout.topMargin: 8
                                implicitHeight: costColumn.implicitHeight + 24
                                radius: 8
                                color: Theme.surfaceRaised
                                border.width: 1
                                border.color: Theme.border

                                Column {
                                    id: costColumn

                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    anchors.leftMargin: 12
                                    anchors.rightMargin: 12
                                    spacing: 8

                                    Row {
                                        spacing: 6

                                        AppIcon {
                                            anchors.verticalCenter: parent.verticalCenter
                                            name: "timer"
                                            size: 16
                                            color: Theme.accent
                                        }
                                        Text {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: "~37 seconds"
                                            font: Theme.labelLarge
                                            color: Theme.textPrimary
                                            textFormat: Text.PlainText
                                        }
                                        Text {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: "per session"
                                            font: Theme.bodySmall
                                            color: Theme.textMuted
                                            textFormat: Text.PlainText
                                        }
                                    }
                                    Row {
                                        spacing: 6

                                        AppIcon {
                                            anchors.verticalCenter: parent.verticalCenter
                                            name: "timer"
                                            size: 14
                                            color: realtimeTab.enoughCredits ? Theme.success : Theme.danger
                                        }
                                        Text {
                                            objectName: "balanceText"
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: realtimeTab.balanceText
                                            font: Theme.bodySmall
                                            color: realtimeTab.enoughCredits ? Theme.success : Theme.danger
                                            textFormat: Text.PlainText
                                        }
                                    }
                                }
                            }
                        }
                    }

                    // The notice and the launch stay in view below the
                    // scrolling settings, at any window height.
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: Theme.border
                    }
                    ColumnLayout {
                        objectName: "launchFooter"
                        Layout.fillWidth: true
                        Layout.margins: 16
                        spacing: 12

                        ErrorBanner {
                            objectName: "launchError"
                            Layout.fillWidth: true
                            text: realtimeTab.launchError
                        }
                        Rectangle {
                            objectName: "faceNotice"
                            Layout.fillWidth: true
                            visible: realtimeTab.launchError === "" && !realtimeTab.hasFaceImage
                            implicitHeight: noticeRow.implicitHeight + 24
                            radius: Theme.fieldRadius
                            color: Theme.tint(Theme.accent, 0.08)
                            border.width: 1
                            border.color: Theme.tint(Theme.accent, 0.30)
                            Accessible.role: Accessible.StaticText
                            Accessible.name: noticeText.text

                            RowLayout {
                                id: noticeRow

                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.leftMargin: 14
                                anchors.rightMargin: 14
                                spacing: 10

                                AppIcon {
                                    Layout.alignment: Qt.AlignTop
                                    name: "warning"
                                    size: 18
                                    color: Theme.accent
                                }
                                Text {
                                    id: noticeText

                                    objectName: "faceNoticeText"
                                    Layout.fillWidth: true
                                    text: realtimeTab.missing
                                    font: Theme.bodyMedium
                                    color: Theme.accent
                                    wrapMode: Text.WordWrap
                                    textFormat: Text.PlainText
                                }
                            }
                        }

                        PrimaryButton {
                            objectName: "launchButton"
                            Layout.fillWidth: true
                            label: "Launch live stream"
                            iconName: "play_arrow"
                            Accessible.name: "Launch live stream"
                            action: Action {
                                onTriggered: realtimeTab.launch()
                            }
                        }
                    }
                }
            }

            // Response.
            Rectangle {
                objectName: "responsePanel"
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: Theme.background

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0

                    PanelHeader {
                        iconName: "terminal"
                        title: "Response"

                        Row {
                            objectName: "faceThumbnailRow"
                            visible: realtimeTab.hasFaceImage
                            spacing: 6

                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Face: "
                                font: Theme.bodySmall
                                color: Theme.textMuted
                                textFormat: Text.PlainText
                            }
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 24
                                height: 24
                                radius: 4
                                color: Theme.surfaceRaised
                                clip: true

                                Image {
                                    id: thumbnail

                                    objectName: "faceThumbnail"
                                    anchors.fill: parent
                                    source: realtimeTab.hasFaceImage ? realtimeTab.faceImageUrl : ""
                                    sourceSize.width: Math.ceil(24 * Screen.devicePixelRatio)
                                    sourceSize.height: Math.ceil(24 * Screen.devicePixelRatio)
                                    fillMode: Image.PreserveAspectCrop
                                    asynchronous: true
                                    cache: false
                                }
                            }
                            AppIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "check_circle"
                                size: 16
                                color: Theme.success
                            }
                        }
                    }

                    // The empty state.
                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true

                        ColumnLayout {
                            objectName: "emptyState"
                            anchors.centerIn: parent
                            width: Math.min(420, parent.width - 48)
                            spacing: 0

                            Rectangle {
                                Layout.alignment: Qt.AlignHCenter
                                implicitWidth: 72
                                implicitHeight: 72
                                radius: 36
                                color: Theme.accentTint

                                AppIcon {
                                    anchors.centerIn: parent
                                    name: "podcasts"
                                    size: 34
                                    color: Theme.accent
                                }
                            }
                            Text {
                                Layout.fillWidth: true
                                Layout.topMargin: 18
                                text: "Ready to stream"
                                font: Theme.headlineMedium
                                color: Theme.textPrimary
                                horizontalAlignment: Text.AlignHCenter
                                textFormat: Text.PlainText
                            }
                            Text {
                                Layout.fillWidth: true
                                Layout.topMargin: 6
                                text: "Upload a face image and launch the stream to see your response"
                                font: Theme.bodyMedium
                                color: Theme.textSecondary
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.WordWrap
                                textFormat: Text.PlainText
                            }
                            Rectangle {
                                objectName: "stepsCard"
                                Layout.alignment: Qt.AlignHCenter
                                Layout.topMargin: 24
                                implicitWidth: 360
                                implicitHeight: steps.implicitHeight + 32
                                radius: Theme.cardRadius
                                color: Theme.surface
                                border.width: 1
                                border.color: Theme.border

                                ColumnLayout {
                                    id: steps

                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    anchors.leftMargin: 16
                                    anchors.rightMargin: 16
                                    spacing: 12

                                    Step {
                                        Layout.fillWidth: true
                                        number: 1
                                        text: "Upload a face image in the panel on the left"
                                    }
                                    Step {
                                        Layout.fillWidth: true
                                        number: 2
                                        text: "Press Launch live stream to open the stream screen"
                                    }
                                    Step {
                                        Layout.fillWidth: true
                                        number: 3
                                        text: "Press START — the Decart SDK will apply your face live"
                                    }
                                    Step {
                                        Layout.fillWidth: true
                                        number: 4
                                        text: "Your face is swapped on every frame in real time"
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
