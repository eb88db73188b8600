import QtQuick
import Velmora

// The eye button at the end of a password field. `what` names the field
// ("new password"), so a screen reader tells the page's eye buttons apart:
// "Show new password" / "Hide new password".
AppIconButton {
    id: root

    required property string what
    property bool shownInClear: false

    iconName: root.shownInClear ? "visibility_off" : "visibility"
    toolTip: (root.shownInClear ? "Hide " : "Show ") + root.what
}
