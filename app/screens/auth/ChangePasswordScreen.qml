import QtQuick
import QtQuick.Layouts
import Velmora

// The password change page of the workspace: the form (or, once the service
// accepted the change, the success view), centred and scrolling when the
// window is short. The shell's title says where the user is, so the page has
// no title bar of its own. All rules are in ChangePasswordScreenState.
ScrollPage {
    id: root

    readonly property ChangePasswordScreenState change: ChangePasswordScreenState {
        router: Router
    }

    focus: true
    spacing: 0
    verticalMargin: 32
    maxColumnWidth: root.change.changed ? 420 : 500
    centerVertically: true

    ChangePasswordForm {
        Layout.fillWidth: true
        visible: !root.change.changed
        focus: !root.change.changed
        change: root.change
    }

    PasswordChangedView {
        Layout.fillWidth: true
        visible: root.change.changed
        focus: root.change.changed
        change: root.change
    }
}
