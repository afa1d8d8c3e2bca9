// The rounded card of the address pages: what it holds sits inside its
// 1 px border and is cut at the border's inner edge, so a row's fill never
// covers the border.
import Kelvaran.Globals
import QtQuick

Rectangle {
    id: card
    default property alias content: inner.data
    radius: 12
    color: Palette.colors.surface
    border.width: 1
    border.color: Palette.colors.border_subtle
    Item {
        id: inner
        x: 1
        y: 1
        width: Math.max(0, card.width - 2)
        height: Math.max(0, card.height - 2)
        clip: true
    }
}
