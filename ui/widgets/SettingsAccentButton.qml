// The filled main action of a settings form: white on the accent colour,
// grey and inert while disabled.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    // Where the label sits between the paddings when the button is wider
    // than its text.
    property int label_alignment: Text.AlignHCenter
    signal clicked()

    implicitWidth: 14 + label.implicitWidth + 14
    implicitHeight: 34
    height: 34
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (root.enabled) root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: !root.enabled ? Palette.colors.button_disabled
             : touch.containsMouse ? Palette.colors.accent_hover : Palette.colors.accent_fixed
    }
    Text {
        id: label
        x: 14
        width: Math.max(0, root.width - 28)
        height: 34
        horizontalAlignment: root.label_alignment
        verticalAlignment: Text.AlignVCenter
        text: root.text
        textFormat: Text.PlainText
        font: Fonts.font("Nunito", 13.5, 600)
        color: root.enabled ? Palette.colors.on_accent : Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: root.enabled
        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.clicked()
    }
}
