// One check of the sending-domain report: its mark, name and detail in the
// colour of its status (0 passed, 1 warning, other failed).
import Kelvaran.Globals
import QtQuick

Text {
    required property int index
    required property string label
    property int status: 0
    property string detail: ""
    objectName: "domain_check_row"
    text: (status === 0 ? "\u2713 " : status === 1 ? "! " : "\u2717 ") + label + " \u2014 " + detail
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    font.pointSize: 12.5 * 0.75
    color: status === 0 ? Palette.colors.success_text
           : status === 1 ? Palette.colors.warning_notice_text : Palette.colors.danger
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
