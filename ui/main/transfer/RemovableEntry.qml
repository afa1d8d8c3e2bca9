// One chosen item of a list of the encrypted-file dialog: its text and a
// small square button that asks for its removal.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K
import Kelvaran.Widgets

Rectangle {
    id: root
    property string label: ""
    property string remove_label: ""
    signal remove_clicked()

    implicitHeight: 34
    height: 34
    // However narrow its list, the entry keeps its paddings, the spacing
    // and the whole button: 12 + 8 + 26 + 4 around a label that may shrink
    // to nothing.
    Layout.minimumWidth: 50
    Layout.minimumHeight: 34
    Layout.maximumHeight: 34
    radius: 8
    color: K.Palette.colors.subtle_background
    border.width: 1
    border.color: K.Palette.colors.border_subtle

    Text {
        x: 12
        width: Math.max(0, root.width - 50)
        height: 34
        text: root.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        font: K.Fonts.font("Nunito", 13.5, 400)
        color: K.Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Rectangle {
        objectName: "removable_entry_button"
        x: root.width - 30
        y: 4
        width: 26
        height: 26
        radius: 4
        color: touch.containsMouse ? K.Palette.colors.hover_background : "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: root.remove_label
        Accessible.onPressAction: root.remove_clicked()
        Icon {
            x: 6
            y: 6
            size: 14
            source: "close"
            tint: K.Palette.colors.text_muted
        }
        MouseArea {
            id: touch
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.remove_clicked()
        }
    }
}
