// In place of the add and import forms of a list the service suspended:
// when and why, and whom to write to.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Rectangle {
    id: root
    property string suspended_at: ""
    property string suspended_reason: ""
    objectName: "list_suspended_notice"
    implicitHeight: suspended_text.implicitHeight + 24
    radius: 8
    color: Palette.colors.danger_background
    border.width: 1
    border.color: Palette.colors.lists_suspended_border
    Text {
        id: suspended_text
        x: 12
        y: 12
        width: parent.width - 24
        text: TextFill.fill(ListsTexts.suspended_notice(Language.language), [root.suspended_at, root.suspended_reason])
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font: Fonts.font("Nunito", 13, 400)
        color: Palette.colors.danger_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
