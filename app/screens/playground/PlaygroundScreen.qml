import QtQuick
import QtQuick.Layouts
import Velmora

// The playground: a header strip with its one tab, "Realtime stream", and the
// tab's two panels: the configuration (mode, face image, session cost, the
// notice and the launch) and the response panel. All behaviour is in
// RealtimeTabState.
FocusScope {
    id: root

    readonly property RealtimeTabState tab: RealtimeTabState {
        auth: AuthProvider
        router: Router
        face: SessionFace
    }

    focus: true

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PlaygroundHeader {
            Layout.fillWidth: true
            tab: root.tab
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ConfigurationPanel {
                Layout.preferredWidth: 300
                Layout.fillHeight: true
                tab: root.tab
            }
            ResponsePanel {
                Layout.fillWidth: true
                Layout.fillHeight: true
                tab: root.tab
            }
        }
    }
}
