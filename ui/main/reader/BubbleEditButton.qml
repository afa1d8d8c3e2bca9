// The pencil under a sent bubble whose recipients were refused: correct
// the addresses and send again.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "bubble_edit_button"
    property int status_index: 0
    // The width of the footer's row. The label never takes more than what
    // is left of it after the row's 8-px end margin, the pencil's 24 px in
    // front of the label and the 8 px behind it: in a narrow row it ends in
    // an ellipsis rather than running past the row.
    property real row_width: 0
    readonly property real label_maximum_width: Math.max(0, row_width - 8 - 24 - 8)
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
        width: Math.min(implicitWidth, root.label_maximum_width)
        height: 26
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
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
