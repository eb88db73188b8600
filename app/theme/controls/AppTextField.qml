pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// A labelled text field: the label above, a filled box (surfaceRaised, radius
// 8, insets 16 × 14) with an optional leading icon and optional trailing items
// (e.g. the password eye: trailing: AppIconButton { ... }), and the error
// text below. The outline is
// border 1, accent 1.5 when focused, danger when errorText is set.
// Enter or Return always emits accepted(), whatever the validator thinks, so
// the form can validate and show its messages.
// A screen reader hears the label as the field's name; while `password` hides
// the text, the field reads as bullets there too (MaskedTextAccessible), and
// its real text only while it is shown in clear.
FocusScope {
    id: root

    property string label
    property alias text: input.text
    property alias placeholderText: input.placeholderText
    property string leadingIcon
    property alias trailing: trailingSlot.data
    property string errorText
    property bool password: false
    property alias inputMethodHints: input.inputMethodHints
    property alias validator: input.validator
    property alias maximumLength: input.maximumLength
    property alias readOnly: input.readOnly
    property alias textFont: input.font
    property alias horizontalAlignment: input.horizontalAlignment
    // The inner TextField, for selectAll(), cursorPosition and the like.
    readonly property alias field: input
    readonly property bool hasError: root.errorText !== ""

    signal accepted

    implicitWidth: 320
    implicitHeight: column.implicitHeight
    activeFocusOnTab: false

    // Before the input below exists: the masked reading is in place for it.
    AccessibleTextGuard {}

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 6

        Text {
            Layout.fillWidth: true
            visible: root.label !== ""
            text: root.label
            font: Theme.fieldLabel
            color: root.hasError ? Theme.danger : input.activeFocus ? Theme.accent : Theme.fieldLabelColor
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }

        TextField {
            id: input

            Layout.fillWidth: true
            focus: true
            font: Theme.fieldText
            color: Theme.textPrimary
            placeholderTextColor: Theme.fieldHintColor
            selectionColor: Theme.tint(Theme.accent, 0.35)
            selectedTextColor: Theme.textPrimary
            echoMode: root.password ? TextInput.Password : TextInput.Normal
            leftPadding: Theme.fieldPaddingX + (leading.visible ? leading.width + 12 : 0)
            rightPadding: Theme.fieldPaddingX + (trailingSlot.visible ? trailingSlot.width - 4 : 0)
            topPadding: Theme.fieldPaddingY
            bottomPadding: Theme.fieldPaddingY
            verticalAlignment: TextInput.AlignVCenter
            // Marks this input for MaskedTextAccessible, which reads it to a
            // screen reader (as a password field while masked).
            readonly property bool accessibleTextMasking: true

            Accessible.name: root.label
            // Qt 6.4 reports no accessible name at all for an item flagged as a
            // password edit (a guard for names taken from the typed text), so a
            // screen reader announced the password field without its label.
            // Our name is the label, never the text: keep the flag off. The
            // field is still announced as a password field (from its echo mode).
            Accessible.onPasswordEditChanged: if (input.Accessible.passwordEdit) input.Accessible.passwordEdit = false
            Keys.onReturnPressed: root.accepted()
            Keys.onEnterPressed: root.accepted()

            background: Rectangle {
                implicitHeight: 48
                radius: Theme.fieldRadius
                color: Theme.surfaceRaised
                border.color: root.hasError ? Theme.danger : input.activeFocus ? Theme.accent : Theme.border
                border.width: input.activeFocus ? Theme.fieldFocusBorderWidth : Theme.borderWidth
            }

            AppIcon {
                id: leading

                anchors.left: parent.left
                anchors.leftMargin: Theme.fieldPaddingX
                anchors.verticalCenter: parent.verticalCenter
                visible: root.leadingIcon !== ""
                name: root.leadingIcon
                color: input.activeFocus ? Theme.accent : Theme.iconColor
            }

            Row {
                id: trailingSlot

                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                visible: trailingSlot.children.length > 0
                spacing: 2

                // Keys a focused button here leaves unused would pass up to
                // the text field and be typed into it. Only moving focus,
                // submitting and closing go on.
                Keys.onPressed: (event) => {
                    const passOn = [Qt.Key_Tab, Qt.Key_Backtab, Qt.Key_Return, Qt.Key_Enter, Qt.Key_Escape];
                    event.accepted = !passOn.includes(event.key);
                }
            }
        }

        Text {
            Layout.fillWidth: true
            visible: root.hasError
            text: root.errorText
            font: Theme.bodySmall
            color: Theme.danger
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
    }
}
