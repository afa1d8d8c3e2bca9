// How people subscribe to the list by mail, and whether this installation
// reads the messages sent to its command address.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

ColumnLayout {
    id: root
    objectName: "list_info_panel"
    property string address: ""
    readonly property int kind: ListsGlobal.command_account_state
    spacing: 2
    SettingsBodyText {
        objectName: "list_command_line"
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
        font_size: 12.5
        color: Palette.colors.text_secondary
        text: TextFill.fill(ListsTexts.command_line(Language.language), [root.address])
    }
    SettingsBodyText {
        objectName: "list_command_state"
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
        font_size: 12.5
        color: root.kind === 2 ? Palette.colors.text_secondary : Palette.colors.caution_text
        text: root.kind === 1 ? ListsTexts.command_gmail(Language.language)
              : root.kind === 2 ? ListsTexts.command_open(Language.language)
              : ListsTexts.command_add_imap(Language.language)
    }
}
