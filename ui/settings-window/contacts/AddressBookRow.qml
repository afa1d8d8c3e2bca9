// One known contact: its name and address, and the button that stops
// suggesting it to the composer (the notice offers to undo).
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    required property int index
    required property var row

    objectName: "address_book_row_" + index
    width: parent ? parent.width : implicitWidth
    implicitWidth: 420
    implicitHeight: 1 + line.height

    Rectangle {
        width: root.width
        height: 1
        color: Palette.colors.border_subtle
    }
    Item {
        id: line
        y: 1
        width: root.width
        height: Math.max(52, text_block.implicitHeight + 16)
        SettingRow {
            id: text_block
            objectName: "address_book_text"
            x: 16
            y: 8
            width: Math.max(0, root.width - 32 - 12 - 32)
            height: line.height - 16
            title: root.row && root.row.name !== "" ? root.row.name : (root.row ? root.row.email : "")
            description: root.row && root.row.name !== "" ? root.row.email : ""
        }
        SettingsIconButton {
            objectName: "stop_suggesting"
            x: root.width - 16 - 32
            y: (line.height - 32) / 2
            icon: "eye_off"
            label: GeneralSettingsTexts.stop_suggesting(Language.language).arg(root.row ? root.row.email : "")
            enabled: !SettingsState.contacts_busy
            onClicked: SettingsState.hide_contact(root.row.email)
        }
    }
}
