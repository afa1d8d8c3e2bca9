// The rounded card in which the address editor groups the rows of one
// topic; rows are stacked in declaration order with a hairline between them.
import Kelvaran.Globals
import QtQuick

Rectangle {
    id: card
    default property alias rows: stack.data
    radius: 12
    color: Palette.colors.surface
    border.width: 1
    border.color: Palette.colors.border_subtle
    implicitHeight: Math.max(stack.implicitHeight, 52) + 2
    height: implicitHeight
    Column {
        id: stack
        x: 1
        y: 1
        width: card.width - 2
    }
}
