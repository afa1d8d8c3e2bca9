// A rounded card of the password page: soft (detection) or blue (information).
import Kelvaran.Globals
import QtQuick

Rectangle {
    id: card
    property bool info: false
    default property alias content: inner.data
    radius: 12
    border.width: 1
    color: info ? Palette.colors.badge_background_3 : Palette.colors.subtle_background
    border.color: info ? Palette.colors.badge_background_3 : Palette.colors.border_subtle
    implicitHeight: inner.childrenRect.height + 24
    height: implicitHeight
    Item {
        id: inner
        x: 12
        y: 12
        width: card.width - 24
        height: childrenRect.height
    }
}
