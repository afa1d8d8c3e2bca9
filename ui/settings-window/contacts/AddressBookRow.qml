// One known contact: its initials, its name (or address) with the address
// and what is known of it on a second line, and the button that stops
// suggesting it to the composer (the notice offers to undo).
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    required property int index
    required property var row
    readonly property string shown_name: row && row.name !== "" ? row.name : (row ? row.email : "")

    objectName: "address_book_row_" + index
    width: parent ? parent.width : implicitWidth
    implicitWidth: 420
    implicitHeight: 53
    height: 53

    Rectangle {
        width: root.width
        height: 1
        color: Palette.colors.border_subtle
    }
    Item {
        id: line
        y: 1
        width: root.width
        height: 52
        Rectangle {
            objectName: "contact_avatar"
            x: 16
            y: Math.max(line.height - 32, 0) / 2
            width: 32
            height: 32
            radius: 16
            color: Palette.colors.selected_background
            Text {
                objectName: "contact_initials"
                anchors.centerIn: parent
                text: root.row ? root.row.initials : ""
                textFormat: Text.PlainText
                font: Fonts.font("Nunito", 12, 700)
                color: Palette.colors.accent
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Column {
            x: 16 + 32 + 12
            width: Math.max(0, root.width - 16 - 32 - 12 - 12 - 32 - 12)
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "contact_name_line"
                width: parent.width
                text: root.shown_name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Fonts.font("Nunito", 13.5, 400)
                color: Palette.colors.text_primary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "contact_details_line"
                width: parent.width
                visible: text !== ""
                text: root.row ? root.row.detail : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Fonts.font("Nunito", 12, 400)
                color: Palette.colors.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        SquareIconButton {
            objectName: "stop_suggesting"
            size: 32
            icon_size: 16
            icon_color: Palette.colors.text_secondary
            faded_when_disabled: true
            x: root.width - 12 - 32
            y: Math.max(line.height - 32, 0) / 2
            icon: "user_minus"
            label: GeneralSettingsTexts.stop_suggesting(Language.language).arg(root.shown_name)
            onClicked: SettingsState.hide_contact(root.row.email)
        }
    }
}
