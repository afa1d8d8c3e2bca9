// The note under a block of settings, 8 px below what precedes it; no note,
// no height.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string note: ""

    implicitHeight: note !== "" ? 8 + body.implicitHeight : 0

    SettingsBodyText {
        id: body
        y: 8
        width: root.width
        height: implicitHeight
        visible: root.note !== ""
        text: root.note
        font_size: 12.5
        color: Palette.colors.text_secondary
    }
}
