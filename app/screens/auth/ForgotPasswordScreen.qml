import QtQuick
import QtQuick.Layouts
import Velmora

// The password reset page: a brand panel on the left (5 parts) and the current
// step on the right (4 parts). All behaviour is in ForgotPasswordScreenState.
FocusScope {
    id: root

    readonly property ForgotPasswordScreenState reset: ForgotPasswordScreenState {
        router: Router
        onStepChanged: revealAnimation.restart()
    }

    // 0 → 1 over 350 ms each time a step is shown: the step's lines fade in
    // one after another, the headline slides in from the left.
    property real reveal: 0

    focus: true

    NumberAnimation {
        id: revealAnimation

        target: root
        property: "reveal"
        from: 0
        to: 1
        duration: 350
    }

    Component.onCompleted: revealAnimation.start()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ResetBrandPanel {
            Layout.fillHeight: true
            Layout.preferredWidth: root.width * 5 / 9
            reset: root.reset
            reveal: root.reveal
        }

        ScrollPage {
            Layout.fillWidth: true
            Layout.fillHeight: true
            focus: true
            margin: 32
            spacing: 0
            maxColumnWidth: 380
            centerVertically: true

            ResetEmailStep {
                Layout.fillWidth: true
                visible: root.reset.step === ForgotPasswordScreenState.EmailStep
                focus: root.reset.step === ForgotPasswordScreenState.EmailStep
                reset: root.reset
                reveal: root.reveal
            }

            ResetCodeStep {
                Layout.fillWidth: true
                visible: root.reset.step === ForgotPasswordScreenState.CodeStep
                focus: root.reset.step === ForgotPasswordScreenState.CodeStep
                reset: root.reset
                reveal: root.reveal
            }

            ResetDoneStep {
                Layout.fillWidth: true
                visible: root.reset.step === ForgotPasswordScreenState.DoneStep
                focus: root.reset.step === ForgotPasswordScreenState.DoneStep
                reset: root.reset
                reveal: root.reveal
            }
        }
    }
}
