// A thin vertical scroll bar for a Flickable, shown while its content is
// taller than the view; it can be dragged. A view on its own background
// gives the bar its colours: at rest, and under the pointer or dragged.
import Kelvaran.Globals
import QtQuick

Rectangle {
    id: root
    property Flickable view: null
    // Room kept free under the bar's track, for a view whose lower corners
    // are rounded.
    property real end_margin: 0
    readonly property bool needed: view !== null && view.contentHeight > view.height + 0.5
    readonly property real ratio: needed ? (view.height - end_margin) / view.contentHeight : 1
    property color idle_color: Palette.colors.border_strong
    property color active_color: Palette.colors.text_faint

    visible: needed
    width: 6
    radius: 3
    y: needed ? view.y + view.contentY * ratio : 0
    height: needed ? Math.max(24, view.height * ratio) : 0
    color: drag.containsMouse || drag.pressed ? active_color : idle_color
    opacity: 0.9

    MouseArea {
        id: drag
        anchors.fill: parent
        anchors.margins: -4
        hoverEnabled: true
        property real start_y: 0
        property real start_content_y: 0
        onPressed: (mouse) => {
            start_y = mapToItem(root.view, mouse.x, mouse.y).y
            start_content_y = root.view.contentY
        }
        onPositionChanged: (mouse) => {
            if (!pressed) return
            const dy = mapToItem(root.view, mouse.x, mouse.y).y - start_y
            const top = Math.max(0, root.view.contentHeight - root.view.height)
            root.view.contentY = Math.max(0, Math.min(top, start_content_y + dy / root.ratio))
        }
    }
}
