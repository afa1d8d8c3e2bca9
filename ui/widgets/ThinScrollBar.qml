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
    // What the view scrolls over: its content with the margins around it,
    // from its top margin's start (a list's origin moves as it makes rows).
    readonly property real start: view !== null ? view.originY - view.topMargin : 0
    readonly property real extent: view !== null ? view.contentHeight + view.topMargin + view.bottomMargin : 0
    readonly property bool needed: view !== null && extent > view.height + 0.5
    readonly property real ratio: needed ? view.height / extent : 1
    // The thumb never gets shorter than 24 px: the view's scroll range is
    // laid over the track the thumb leaves, so that its end meets the end.
    readonly property real range: needed ? extent - view.height : 0
    readonly property real track: needed ? view.height - end_margin - height : 0
    property color idle_color: Palette.colors.border_strong
    property color active_color: Palette.colors.text_faint

    visible: needed
    width: 6
    radius: 3
    y: needed ? view.y + (view.contentY - start) * track / range : 0
    height: needed ? Math.max(24, (view.height - end_margin) * ratio) : 0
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
            if (root.track <= 0) return
            root.view.contentY = Math.max(root.start, Math.min(root.start + root.range,
                                                               start_content_y + dy * root.range / root.track))
        }
    }
}
