// The quick replies as pill chips packed from the left; a click hands the
// chip's position to the logic, which puts its text into the reply.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

RowLayout {
    id: root
    objectName: "quick_reply_row"
    height: 32
    spacing: 6

    Repeater {
        model: Composer.quick_replies
        delegate: Rectangle {
            id: chip
            objectName: "quick_reply_chip"
            required property int index
            required property string text
            readonly property string reply_text: text
            Layout.minimumWidth: 72
            Layout.maximumWidth: 280
            Layout.preferredWidth: chip_text.implicitWidth + 24
            Layout.preferredHeight: 32
            Layout.minimumHeight: 32
            Layout.maximumHeight: 32
            radius: 16
            border.width: 1
            border.color: Palette.colors.border_strong
            color: touch.containsMouse ? Palette.colors.hover_background : "transparent"
            Accessible.role: Accessible.Button
            Accessible.name: reply_text
            Accessible.onPressAction: Composer.quick_reply_chosen(chip.index)

            Text {
                id: chip_text
                textFormat: Text.PlainText
                x: 12
                width: chip.width - 24
                y: (32 - height) / 2
                text: chip.reply_text
                font.pointSize: 13 * 0.75
                color: Palette.colors.text_primary
                elide: Text.ElideRight
                maximumLineCount: 1
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            MouseArea {
                id: touch
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: Composer.quick_reply_chosen(chip.index)
            }
        }
    }
    // Chips pack from the left; the free room stays on the right.
    Item { Layout.fillWidth: true }
}
