import QtQuick
import QtQuick.Controls.Basic

// The base of every custom clickable control (chips, cards, pager arrows):
// hover, Tab focus, the button role for screen readers, and Return/Enter
// clicking it like Space does. Give it a contentItem and a background.
AbstractButton {
    id: root

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: root.text
    Accessible.onPressAction: root.clicked()
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
}
