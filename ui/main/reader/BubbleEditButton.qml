// The pencil under a sent bubble whose recipients were refused: correct
// the addresses and send again.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "bubble_edit_button"
    property int status_index: 0
    readonly property string label: K.SharedTexts.fix_address_label(K.Language.language)

    width: caption.width + 32
    height: 26
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: K.Reader.fix_address_and_resend(root.status_index)

    Rectangle {
        anchors.fill: parent
        radius: 6
        border.width: 1
        border.color: K.Palette.colors.border_strong
        color: touch.containsMouse ? K.Palette.colors.hover_background : "transparent"
    }
    Icon {
        x: 8
        y: 7
        name: "pencil"
        size: 12
        tint: K.Palette.colors.text_primary
        Accessible.ignored: true
    }
    Text {
        id: caption
        objectName: "bubble_edit_label"
        x: 24
        width: implicitWidth
        height: 26
        verticalAlignment: Text.AlignVCenter
        text: root.label
        textFormat: Text.PlainText
        font.pointSize: 12 * 0.75
        font.weight: Font.DemiBold
        color: K.Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: K.Reader.fix_address_and_resend(root.status_index)
    }
}
