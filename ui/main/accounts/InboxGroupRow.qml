// One inbox group of the accounts page: its name and address count, and the
// buttons that move it up or down and open it in the group editor. The
// first row's up arrow and the last row's down arrow are muted and do
// nothing.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: row
    property string group_id: ""
    property string name: ""
    property int address_count: 0
    property bool is_first: false
    property bool is_last: false
    // The section relays these to InboxGroups with the group's id.
    signal move_up()
    signal move_down()
    signal edit()
    height: 56

    Column {
        x: 8
        width: row.width - 132
        anchors.verticalCenter: parent.verticalCenter
        Text {
            objectName: "group_name_text"
            textFormat: Text.PlainText
            width: parent.width
            text: row.name
            elide: Text.ElideRight
            font.pointSize: 14.5 * 0.75
            font.weight: Font.Medium
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "group_count_text"
            textFormat: Text.PlainText
            width: parent.width
            text: SharedTexts.address_count_text(row.address_count, Language.language)
            elide: Text.ElideRight
            font.pointSize: 12.5 * 0.75
            color: Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 4
        y: 10
        spacing: 4
        SquareIconButton {
            objectName: "group_up"
            icon: "arrow_up"
            size: 36
            icon_color: row.is_first ? Palette.colors.text_muted : Palette.colors.text_primary
            accessible_label: AccountsPageTexts.move_group_up(Language.language).arg(row.name)
            onClicked: if (!row.is_first) row.move_up()
        }
        SquareIconButton {
            objectName: "group_down"
            icon: "arrow_down"
            size: 36
            icon_color: row.is_last ? Palette.colors.text_muted : Palette.colors.text_primary
            accessible_label: AccountsPageTexts.move_group_down(Language.language).arg(row.name)
            onClicked: if (!row.is_last) row.move_down()
        }
        SquareIconButton {
            objectName: "group_edit"
            icon: "pencil"
            size: 36
            accessible_label: AccountsPageTexts.edit_group(Language.language).arg(row.name)
            onClicked: row.edit()
        }
    }
}
