import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Velmora

// (No "ComponentBehavior: Bound": the content Loader creates its pages in a
// context of its own, which Qt 6.4 refuses for bound components.)

// The frame of the signed-in area: the sidebar (logo, balance, menu, update
// notice, the user's footer), the top bar (title, user pill and menu) and the
// content area that shows the current page. One shell stays while the router
// moves between its pages; only the content is swapped. All rules are in
// MainShellState.
FocusScope {
    id: root

    objectName: "mainShell"

    readonly property MainShellState shell: MainShellState {
        auth: AuthProvider
        router: Router
        updates: UpdateService
    }

    // The shell's pages by the router's screen names. A page not in this table
    // shows a stand-in that names it. A new page: one entry and its Component.
    readonly property var screens: ({
        "DashboardScreen": dashboardScreen,
        "ApiKeysScreen": apiKeysScreen,
        "BillingScreen": billingScreen,
        "UsageScreen": usageScreen,
        "ChangePasswordScreen": changePasswordScreen,
        "PlaygroundScreen": playgroundScreen
    })

    Component {
        id: dashboardScreen

        DashboardScreen {}
    }

    Component {
        id: apiKeysScreen

        ApiKeysScreen {}
    }

    Component {
        id: billingScreen

        BillingScreen {}
    }

    Component {
        id: usageScreen

        UsageScreen {}
    }

    Component {
        id: changePasswordScreen

        ChangePasswordScreen {}
    }

    Component {
        id: playgroundScreen

        PlaygroundScreen {}
    }

    Component {
        id: standIn

        PlaceholderScreen {
            title: root.shell.pageName
            path: root.shell.location
            inShell: true
        }
    }

    // The one update check of this shell, after its first frame.
    readonly property Window shownIn: root.Window.window
    onShownInChanged: root.shell.watchFirstFrame(root.shownIn)
    Component.onCompleted: root.shell.watchFirstFrame(root.shownIn)

    Shortcut {
        sequence: "Ctrl+L"
        onActivated: goToBox.open()
    }

    // ---- small parts --------------------------------------------------------

    // The square with the user's initial.
    component Avatar: Rectangle {
        id: avatar

        property string letter
        property int size: 32

        implicitWidth: avatar.size
        implicitHeight: avatar.size
        radius: Math.round(avatar.size / 4)
        color: Theme.accentTint
        border.width: Theme.borderWidth
        border.color: Theme.tint(Theme.accent, 0.3)
        Accessible.ignored: true

        Text {
            anchors.centerIn: parent
            text: avatar.letter
            font.family: Theme.fontFamily
            font.pixelSize: Math.round(avatar.size * 0.45)
            font.weight: Font.Bold
            color: Theme.accent
            textFormat: Text.PlainText
        }
    }

    // The plan name upper-cased in a small gold pill.
    component PlanBadge: Rectangle {
        id: badge

        property string plan

        implicitWidth: planText.implicitWidth + 12
        implicitHeight: planText.implicitHeight + 4
        radius: 4
        color: Theme.accentTint

        Text {
            id: planText

            anchors.centerIn: parent
            text: badge.plan
            font.family: Theme.fontFamily
            font.pixelSize: 10
            font.weight: Font.Bold
            font.letterSpacing: 0.5
            color: Theme.accent
            textFormat: Text.PlainText
        }
    }

    // A small upper-case caption ("MENU", "VELMORA BALANCE", "PLAN").
    component Caption: Text {
        font.family: Theme.fontFamily
        font.pixelSize: 11
        font.weight: Font.DemiBold
        font.letterSpacing: 1.0
        color: Theme.textMuted
        textFormat: Text.PlainText
    }

    // One menu entry: icon, label and, when active, a dot; the highlight
    // fades over 150 ms.
    component NavButton: Button {
        id: nav

        required property string iconName
        required property string label
        required property string route
        property bool active: false

        Layout.fillWidth: true
        text: nav.label
        hoverEnabled: true
        leftPadding: 12
        rightPadding: 12
        topPadding: 10
        bottomPadding: 10
        Accessible.name: nav.label
        Accessible.description: nav.active ? "Current page" : ""
        Keys.onReturnPressed: nav.clicked()
        Keys.onEnterPressed: nav.clicked()

        contentItem: RowLayout {
            spacing: 12

            AppIcon {
                name: nav.iconName
                color: nav.active ? Theme.accent : (nav.hovered ? Theme.textPrimary : Theme.textSecondary)

                Behavior on color { ColorAnimation { duration: Theme.fastAnimation } }
            }
            Text {
                Layout.fillWidth: true
                text: nav.label
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: nav.active ? Font.DemiBold : Font.Normal
                color: nav.active ? Theme.accent : (nav.hovered ? Theme.textPrimary : Theme.textSecondary)
                elide: Text.ElideRight
                textFormat: Text.PlainText

                Behavior on color { ColorAnimation { duration: Theme.fastAnimation } }
            }
            Rectangle {
                implicitWidth: 6
                implicitHeight: 6
                radius: 3
                color: Theme.accent
                opacity: nav.active ? 1 : 0

                Behavior on opacity { NumberAnimation { duration: Theme.fastAnimation } }
            }
        }

        background: Rectangle {
            radius: 8
            color: nav.active ? Theme.accentTint : (nav.hovered ? Theme.tint(Theme.textPrimary, 0.04) : "transparent")
            border.width: Theme.borderWidth
            border.color: nav.active ? Theme.tint(Theme.accent, 0.2) : "transparent"

            Behavior on color { ColorAnimation { duration: Theme.fastAnimation } }
            Behavior on border.color { ColorAnimation { duration: Theme.fastAnimation } }

            FocusRing {
                shown: nav.visualFocus
                radius: 10
            }
        }
    }

    // One action of the user menu: icon and label in one colour.
    component MenuEntry: Button {
        id: entry

        required property string iconName
        required property color tone

        hoverEnabled: true
        leftPadding: 10
        topPadding: 10
        bottomPadding: 10
        Accessible.name: entry.text
        Keys.onReturnPressed: entry.clicked()
        Keys.onEnterPressed: entry.clicked()

        contentItem: RowLayout {
            spacing: 10

            AppIcon {
                name: entry.iconName
                size: 18
                color: entry.tone
            }
            Text {
                Layout.fillWidth: true
                text: entry.text
                font: Theme.labelLarge
                color: entry.tone
                textFormat: Text.PlainText
            }
        }

        background: Rectangle {
            radius: 8
            color: entry.down ? Theme.tint(entry.tone, 0.16)
                 : entry.hovered || entry.visualFocus ? Theme.tint(entry.tone, 0.08) : "transparent"
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // ---- sidebar -------------------------------------------------------
        Rectangle {
            id: sidebar

            objectName: "sidebar"
            Layout.preferredWidth: 224
            Layout.fillHeight: true
            color: Theme.surface

            Rectangle {
                anchors.right: parent.right
                width: Theme.dividerThickness
                height: parent.height
                color: Theme.border
                z: 1
            }

            ColumnLayout {
                anchors.fill: parent
                anchors.rightMargin: Theme.dividerThickness
                spacing: 0

                // Scrolls when the window is too low for all of it; the
                // account block under it always stays on screen.
                Flickable {
                    id: sideScroll

                    objectName: "sidebarScroll"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    contentWidth: width
                    contentHeight: Math.max(height, side.implicitHeight)
                    interactive: side.implicitHeight > height
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true

                    ScrollBar.vertical: ScrollBar {}

                    ColumnLayout {
                        id: side

                        width: sideScroll.width
                        height: sideScroll.contentHeight
                        spacing: 0

                        Image {
                            Layout.fillWidth: true
                            Layout.preferredHeight: Math.round(width * 340 / 800)
                            Layout.topMargin: 8
                            Layout.leftMargin: 8
                            Layout.rightMargin: 8
                            source: "qrc:/assets/images/logo_transparent_800x340.png"
                            sourceSize.width: 400
                            fillMode: Image.PreserveAspectFit
                            horizontalAlignment: Image.AlignLeft
                            smooth: true
                            Accessible.ignored: true
                        }

                        // Balance card.
                        Rectangle {
                            Layout.fillWidth: true
                            Layout.leftMargin: 12
                            Layout.rightMargin: 12
                            Layout.topMargin: 4
                            implicitHeight: balanceColumn.implicitHeight + 28
                            radius: Theme.cardRadius
                            color: Theme.surfaceRaised
                            border.width: Theme.borderWidth
                            border.color: Theme.border

                            ColumnLayout {
                                id: balanceColumn

                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.margins: 14
                                spacing: 6

                                Caption {
                                    text: "VELMORA BALANCE"
                                }
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 8

                                    AppIcon {
                                        name: "timer"
                                        color: Theme.accent
                                    }
                                    Text {
                                        objectName: "balance"
                                        Layout.fillWidth: true
                                        text: root.shell.balance
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 22
                                        font.weight: Font.Bold
                                        font.letterSpacing: -0.5
                                        color: Theme.textPrimary
                                        elide: Text.ElideRight
                                        textFormat: Text.PlainText
                                        Accessible.name: "Balance " + root.shell.balance
                                    }
                                }
                                PrimaryButton {
                                    objectName: "topUpButton"
                                    Layout.fillWidth: true
                                    Layout.topMargin: 4
                                    topPadding: 9
                                    bottomPadding: 9
                                    label: "Top Up"
                                    iconName: "add"
                                    action: Action { onTriggered: root.shell.navigate("/billing") }
                                }
                            }
                        }

                        Caption {
                            Layout.leftMargin: 24
                            Layout.topMargin: 24
                            Layout.bottomMargin: 8
                            text: "MENU"
                        }

                        Repeater {
                            model: root.shell.navItems

                            delegate: NavButton {
                                required property var modelData

                                objectName: "nav:" + modelData.route
                                Layout.leftMargin: 12
                                Layout.rightMargin: 12
                                Layout.bottomMargin: 2
                                iconName: modelData.icon
                                label: modelData.label
                                route: modelData.route
                                active: root.shell.activeRoute === modelData.route
                                onClicked: root.shell.navigate(modelData.route)
                            }
                        }

                        // Pushes the bottom section down.
                        Item {
                            Layout.fillHeight: true
                            Layout.minimumHeight: 16
                        }

                        UpdateBanner {
                            Layout.fillWidth: true
                            Layout.leftMargin: 12
                            Layout.rightMargin: 12
                            Layout.bottomMargin: 12
                        }
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: Theme.dividerThickness
                    color: Theme.border
                }

                // Footer: the user and the sign-out button.
                RowLayout {
                    objectName: "sidebarFooter"
                    Layout.fillWidth: true
                    Layout.margins: 12
                    spacing: 10

                    Avatar {
                        objectName: "footerAvatar"
                        Layout.alignment: Qt.AlignTop
                        letter: root.shell.initial
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        TruncatedText {
                            objectName: "footerUsername"
                            Layout.fillWidth: true
                            text: root.shell.username
                            font: Theme.titleMedium
                            color: Theme.textPrimary
                        }
                        TruncatedText {
                            objectName: "footerEmail"
                            Layout.fillWidth: true
                            text: root.shell.email
                            font: Theme.bodySmall
                            color: Theme.textMuted
                        }
                        PlanBadge {
                            objectName: "footerPlan"
                            Layout.topMargin: 2
                            plan: root.shell.plan
                        }
                    }
                    AppIconButton {
                        objectName: "footerSignOut"
                        Layout.alignment: Qt.AlignVCenter
                        iconName: "logout"
                        toolTip: "Sign out"
                        onClicked: root.shell.requestSignOut()
                    }
                }
            }
        }

        // ---- top bar and page ---------------------------------------------
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Rectangle {
                objectName: "topBar"
                Layout.fillWidth: true
                implicitHeight: 48
                color: Theme.surface

                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: Theme.dividerThickness
                    color: Theme.border
                }

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 24
                    anchors.rightMargin: 16
                    spacing: 12

                    Text {
                        objectName: "pageTitle"
                        visible: root.shell.title !== ""
                        text: root.shell.title
                        font: Theme.appBarTitle
                        color: Theme.textPrimary
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.Heading
                        Accessible.name: root.shell.title
                    }

                    Item {
                        Layout.fillWidth: true
                    }

                    // The balance as streaming time, beside the user pill.
                    Rectangle {
                        objectName: "topBarBalance"
                        implicitWidth: topBalanceRow.implicitWidth + 20
                        implicitHeight: 30
                        radius: 15
                        color: Theme.accentTint
                        border.width: Theme.borderWidth
                        border.color: Theme.tint(Theme.accent, 0.25)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "Balance: " + root.shell.balance

                        RowLayout {
                            id: topBalanceRow

                            anchors.centerIn: parent
                            spacing: 6

                            AppIcon {
                                name: "timer"
                                size: 16
                                color: Theme.accent
                            }
                            Text {
                                objectName: "topBarBalanceText"
                                text: root.shell.balance
                                font: Theme.labelLarge
                                color: Theme.textPrimary
                                textFormat: Text.PlainText
                            }
                        }
                    }

                    // The user pill: opens the user menu.
                    Button {
                        id: pill

                        objectName: "userPill"
                        hoverEnabled: true
                        leftPadding: 6
                        rightPadding: 10
                        topPadding: 4
                        bottomPadding: 4
                        Accessible.name: "Account menu"
                        Accessible.description: root.shell.username
                        Keys.onReturnPressed: pill.clicked()
                        Keys.onEnterPressed: pill.clicked()
                        onClicked: userMenu.open()

                        contentItem: RowLayout {
                            spacing: 8

                            Avatar {
                                letter: root.shell.initial
                                size: 26
                            }
                            TruncatedText {
                                objectName: "pillUsername"
                                Layout.maximumWidth: 160
                                text: root.shell.username
                                font: Theme.labelLarge
                                color: Theme.textPrimary
                            }
                            PlanBadge {
                                plan: root.shell.plan
                            }
                            AppIcon {
                                name: "expand_more"
                                size: 18
                            }
                        }

                        background: Rectangle {
                            radius: 18
                            color: pill.down ? Theme.border : pill.hovered ? Theme.surfaceRaised : "transparent"
                            border.width: Theme.borderWidth
                            border.color: Theme.border

                            FocusRing {
                                shown: pill.visualFocus
                                radius: 20
                            }
                        }
                    }
                }
            }

            Loader {
                id: content

                objectName: "content"
                Layout.fillWidth: true
                Layout.fillHeight: true
                focus: true
                sourceComponent: root.screens[root.shell.screen] ?? standIn
            }
        }
    }

    // ---- the user menu ----------------------------------------------------
    Popup {
        id: userMenu

        // The user as it was when the menu opened.
        property var user: ({})

        objectName: "userMenu"
        parent: T.Overlay.overlay
        x: (parent ? parent.width : 0) - width - 16
        y: 52
        width: 240
        padding: 0
        modal: true
        dim: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        onAboutToShow: userMenu.user = root.shell.userSnapshot()
        onOpened: menuApiKeys.forceActiveFocus(Qt.TabFocusReason)

        background: Rectangle {
            radius: Theme.cardRadius
            color: Theme.surface
            border.width: Theme.borderWidth
            border.color: Theme.border
        }

        contentItem: ColumnLayout {
            spacing: 0
            Accessible.role: Accessible.PopupMenu
            Accessible.name: "Account menu"

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 14
                spacing: 12

                Avatar {
                    letter: userMenu.user.initial ?? ""
                    size: 40
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    TruncatedText {
                        objectName: "menuUsername"
                        Layout.fillWidth: true
                        text: userMenu.user.username ?? ""
                        font: Theme.titleMedium
                        color: Theme.textPrimary
                    }
                    // The whole address, broken over lines where it must.
                    Text {
                        objectName: "menuEmail"
                        Layout.fillWidth: true
                        text: userMenu.user.email ?? ""
                        font: Theme.bodySmall
                        color: Theme.textMuted
                        wrapMode: Text.WrapAnywhere
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 14
                Layout.rightMargin: 14
                Layout.bottomMargin: 12

                Caption {
                    Layout.fillWidth: true
                    text: "PLAN"
                }
                PlanBadge {
                    plan: userMenu.user.plan ?? ""
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: Theme.dividerThickness
                color: Theme.border
            }

            MenuEntry {
                id: menuApiKeys

                objectName: "menuApiKeys"
                Layout.fillWidth: true
                Layout.leftMargin: 6
                Layout.rightMargin: 6
                Layout.topMargin: 6
                text: "API Keys"
                iconName: "vpn_key"
                tone: Theme.textPrimary
                onClicked: {
                    userMenu.close()
                    root.shell.navigate("/keys")
                }
            }

            MenuEntry {
                id: menuSignOut

                objectName: "menuSignOut"
                Layout.fillWidth: true
                Layout.leftMargin: 6
                Layout.rightMargin: 6
                Layout.bottomMargin: 6
                text: "Sign out"
                iconName: "logout"
                tone: Theme.danger
                onClicked: {
                    userMenu.close()
                    root.shell.requestSignOut()
                }
            }
        }
    }

    // ---- "Go to address" (Ctrl+L) -----------------------------------------
    Popup {
        id: goToBox

        objectName: "goToBox"
        parent: T.Overlay.overlay
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: 80
        width: 380
        padding: 16
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        onOpened: {
            addressField.text = ""
            addressField.forceActiveFocus()
        }

        background: Rectangle {
            radius: Theme.cardRadius
            color: Theme.surface
            border.width: Theme.borderWidth
            border.color: Theme.border
        }

        contentItem: ColumnLayout {
            spacing: 8
            Accessible.role: Accessible.Dialog
            Accessible.name: "Go to address"

            AppTextField {
                id: addressField

                objectName: "addressField"
                Layout.fillWidth: true
                focus: true
                label: "Go to address"
                placeholderText: "/keys"
                leadingIcon: "link"
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhUrlCharactersOnly
                onAccepted: {
                    const address = addressField.text
                    goToBox.close()
                    root.shell.goTo(address)
                }
            }
            Text {
                Layout.fillWidth: true
                text: "Enter to go, Esc to close"
                font: Theme.bodySmall
                color: Theme.textMuted
                textFormat: Text.PlainText
            }
        }
    }
}
