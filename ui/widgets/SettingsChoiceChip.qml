// The filled main action of a settings form: the accent button with the
// settings window's label font, its label at the start of the room between
// the paddings, grey, inert and with the plain pointer while disabled, and
// squeezed by a layout like the other settings controls. `selected` is its
// enabled state.
import Kelvaran.Globals
import QtQuick

AccentButton {
    id: chip
    property alias selected: chip.enabled
    label_font: Fonts.font("Nunito", 13.5, 600)
    disabled_text_color: Palette.colors.text_muted
    caption_announced: true
    squeezable: true
    disabled_cursor: Qt.ArrowCursor
}
