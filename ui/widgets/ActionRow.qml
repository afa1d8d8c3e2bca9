// Row of at most two buttons at the bottom of an account screen, pushed to
// its right edge: the second action (flat), then the main action (primary,
// or danger while `primary_destructive`).
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string primary_text: ""
    property bool primary_destructive: false
    property bool primary_enabled: true
    property string secondary_text: ""
    property bool secondary_enabled: true
    signal primary_clicked()
    signal secondary_clicked()

    implicitWidth: buttons.implicitWidth
    implicitHeight: primary_text !== "" || secondary_text !== "" ? 32 : 0

    Row {
        id: buttons
        anchors.right: parent.right
        spacing: 8
        // Each part exists only while its condition holds, so a button that
        // is not shown is not announced to assistive technology either.
        Loader {
            active: root.secondary_text !== ""
            visible: active
            sourceComponent: PushButton {
                kind: PushButton.Plain
                label: root.secondary_text
                caption_announced: true
                enabled: root.secondary_enabled
                width: implicitWidth
                height: 32
                onClicked: root.secondary_clicked()
            }
        }
        Loader {
            active: root.primary_text !== "" && !root.primary_destructive
            visible: active
            sourceComponent: PushButton {
                kind: PushButton.Primary
                label: root.primary_text
                caption_announced: true
                enabled: root.primary_enabled
                width: implicitWidth
                height: 32
                onClicked: root.primary_clicked()
            }
        }
        Loader {
            active: root.primary_text !== "" && root.primary_destructive
            visible: active
            sourceComponent: DangerButton {
                text: root.primary_text
                enabled: root.primary_enabled
                width: implicitWidth
                height: 32
                onClicked: root.primary_clicked()
            }
        }
    }
}
