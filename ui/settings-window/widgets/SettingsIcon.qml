// A line icon of ui/icons tinted with one colour, at a given size: the
// settings window's name for the shared `Icon`. The drawing is chosen by
// its file name (`source`, "plus" for ui/icons/plus.svg); `color` is the
// tint under its other name.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Icon {
    id: root
    property alias color: root.tint
}
