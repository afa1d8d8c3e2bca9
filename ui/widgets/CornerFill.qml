// A fill whose corners are rounded only where it lies on a rounded outline
// (the first or last row of a card, the ends of a segmented strip); the
// corners that meet a neighbour stay square. The software renderer clips to
// rectangles only, so a row cannot borrow its card's rounding: it rounds
// its own outer corners (the outline's inner radius) and squares the rest.
import QtQuick

Rectangle {
    id: root
    property real corner_radius: 0
    property bool round_left: true
    property bool round_right: true
    property bool round_top: true
    property bool round_bottom: true

    radius: (round_left || round_right) && (round_top || round_bottom) ? corner_radius : 0

    component CornerPatch: Rectangle {
        property bool square: false
        visible: root.radius > 0 && square
        width: Math.min(root.radius, root.width)
        height: Math.min(root.radius, root.height)
        color: root.color
    }
    CornerPatch { square: !(root.round_left && root.round_top) }
    CornerPatch { square: !(root.round_right && root.round_top); x: root.width - width }
    CornerPatch { square: !(root.round_left && root.round_bottom); y: root.height - height }
    CornerPatch { square: !(root.round_right && root.round_bottom); x: root.width - width; y: root.height - height }
}
