// The note under a block of settings, 8 px below what precedes it; no note,
// no height: the note exists only while there is one.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string note: ""

    implicitHeight: note_slot.item ? 8 + note_slot.item.implicitHeight : 0

    Loader {
        id: note_slot
        objectName: "group_note_slot"
        y: 8
        width: root.width
        active: root.note !== ""
        sourceComponent: SettingsBodyText {
            width: note_slot.width
            height: implicitHeight
            text: root.note
            font_size: 12.5
            color: Palette.colors.text_secondary
        }
    }
}
