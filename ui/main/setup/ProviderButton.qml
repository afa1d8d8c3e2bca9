// A full-width button of the provider list: a logo (0 Google, 1 Microsoft,
// 2 the at-sign of an ordinary address, any other value none, its cell
// kept) and its label, the two centred together.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Item {
    id: root
    property int kind: 0
    property string label: ""
    signal clicked()
    height: 44
    implicitHeight: 44
    implicitWidth: row.width
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (enabled) root.clicked()
    // Reached by Tab and pressed by Space or Return, as the kit's buttons,
    // with their ring while it holds the keyboard.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        const plain = (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier
        if (!plain || (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)) return
        event.accepted = true
        if (root.enabled) root.clicked()
    }

    Rectangle {
        objectName: "provider_button_background"
        anchors.fill: parent
        radius: 12
        border.width: 1
        border.color: Palette.colors.border_strong
        color: !root.enabled ? Palette.colors.subtle_background
             : touch.containsMouse ? Palette.colors.hover_background : Palette.colors.surface
    }
    Row {
        id: row
        objectName: "provider_row"
        anchors.horizontalCenter: parent.horizontalCenter
        height: 44
        spacing: 10
        Item {
            id: logo
            objectName: "provider_logo"
            y: 13
            width: 18
            height: 18
            Loader {
                active: root.kind === 0
                sourceComponent: Item {
                    width: 18
                    height: 18
                    Text {
                        x: (18 - width) / 2
                        y: (18 - height) / 2
                        text: "G"
                        textFormat: Text.PlainText
                        font.pixelSize: 17
                        font.weight: 800
                        color: Palette.colors.provider_google
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "G"
                    }
                }
            }
            Loader {
                active: root.kind === 1
                sourceComponent: Item {
                    x: 1.5
                    y: 1.5
                    width: 15
                    height: 15
                    Rectangle { width: 7; height: 7; color: Palette.colors.provider_microsoft_red }
                    Rectangle { x: 8; width: 7; height: 7; color: Palette.colors.provider_microsoft_green }
                    Rectangle { y: 8; width: 7; height: 7; color: Palette.colors.provider_microsoft_blue }
                    Rectangle { x: 8; y: 8; width: 7; height: 7; color: Palette.colors.provider_microsoft_yellow }
                }
            }
            Loader {
                active: root.kind === 2
                sourceComponent: Icon {
                    x: 1
                    y: 1
                    source: "at_sign"
                    size: 16
                    tint: Palette.colors.text_primary
                }
            }
        }
        Text {
            objectName: "provider_label"
            height: 44
            text: root.label
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 14
            font.weight: 600
            color: root.enabled ? Palette.colors.text_primary : Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: root.label
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 12 }
    }
}
