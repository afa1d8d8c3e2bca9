// The 8 px dot beside the user's own answer: green accepted, amber maybe,
// red declined, an empty grey ring when not answered yet.
import QtQuick
import Kelvaran.Globals as K

Rectangle {
    property int kind: -1
    width: 8
    height: 8
    radius: 4
    color: kind === 0 ? K.Palette.colors.answer_dot_accepted
         : kind === 1 ? K.Palette.colors.answer_dot_tentative
         : kind === 2 ? K.Palette.colors.answer_dot_declined : "transparent"
    border.width: kind === 3 ? 1 : 0
    border.color: K.Palette.colors.text_muted
    Accessible.ignored: true
}
