// One device of the linked-devices list: the initial of its name in a
// round badge, its name, under it the key's fingerprint when the device
// has a name of its own, and at the right the telephone mark of a phone.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    required property int index
    required property var row
    readonly property string shown_name: row ? row.name : ""
    readonly property string second_line: row ? row.secondary : ""
    readonly property string mark: row ? row.phone_mark : ""

    objectName: "linked_device_row_" + index
    width: parent ? parent.width : implicitWidth
    implicitWidth: 420
    implicitHeight: 1 + line.height
    height: implicitHeight
    Accessible.role: Accessible.ListItem
    Accessible.name: second_line !== "" ? shown_name + ", " + second_line : shown_name

    Rectangle {
        width: root.width
        height: 1
        color: Palette.colors.border_subtle
        Accessible.ignored: true
    }
    Item {
        id: line
        y: 1
        width: root.width
        height: Math.max(52, lines.implicitHeight + 16)
        Rectangle {
            objectName: "device_avatar"
            x: 16
            y: (line.height - 32) / 2
            width: 32
            height: 32
            radius: 16
            color: Palette.colors.selected_background
            Accessible.ignored: true
            Text {
                objectName: "device_initial"
                anchors.centerIn: parent
                text: root.row ? root.row.initial : ""
                textFormat: Text.PlainText
                font: Fonts.font("Nunito", 12, 700)
                color: Palette.colors.accent
                Accessible.ignored: true
            }
        }
        Column {
            id: lines
            x: 16 + 32 + 12
            width: Math.max(0, root.width - x - 16 - (phone.visible ? phone.width + 12 : 0))
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "device_name"
                width: parent.width
                text: root.shown_name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Fonts.font("Nunito", 13.5, 400)
                color: Palette.colors.text_primary
                Accessible.ignored: true
            }
            // A fingerprint is never cut: it wraps between its groups.
            Text {
                objectName: "device_fingerprint"
                width: parent.width
                visible: text !== ""
                text: root.second_line
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font: Fonts.font("Nunito", 12, 400)
                color: Palette.colors.text_muted
                Accessible.ignored: true
            }
        }
        SettingsPill {
            id: phone
            objectName: "device_phone_mark"
            visible: root.mark !== ""
            x: root.width - 16 - width
            y: (line.height - height) / 2
            text: root.mark
            positive: true
        }
    }
}
