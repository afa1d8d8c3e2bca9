// A scroll bar with a small triangular arrow button at each end, for a
// Flickable, shown only while its content does not fit along the bar.
// Vertical: 14 wide, arrows 8 wide and 6 high; horizontal: 14 high, arrows
// 6 wide and 8 high. An arrow moves the view by one step (repeated while it
// is held), a press on the track by one view, and the thumb can be dragged.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property Flickable view: null
    property int orientation: Qt.Vertical
    // How far one press on an arrow moves the view.
    property real step: 24

    readonly property bool vertical: orientation === Qt.Vertical
    readonly property real view_extent: view === null ? 0 : vertical ? view.height : view.width
    readonly property real content_extent: view === null ? 0 : vertical ? view.contentHeight : view.contentWidth
    readonly property bool needed: view !== null && content_extent > view_extent + 0.5
    readonly property real range: needed ? content_extent - view_extent : 0
    readonly property real position: view === null ? 0 : vertical ? view.contentY : view.contentX
    readonly property real arrow_length: 6
    readonly property real arrow_breadth: 8
    // The track runs between the arrows, 2 clear of each.
    readonly property real track_start: arrow_length + 4
    readonly property real track_length: Math.max(0, (vertical ? height : width) - 2 * track_start)
    readonly property real thumb_length: needed ? Math.min(track_length, Math.max(16, track_length * view_extent / content_extent)) : 0

    visible: needed
    implicitWidth: vertical ? 14 : 0
    implicitHeight: vertical ? 0 : 14

    function scroll_to(v) {
        if (!needed) return
        const clamped = Math.max(0, Math.min(range, v))
        if (vertical) view.contentY = clamped
        else view.contentX = clamped
    }
    function scroll_by(d) { scroll_to(position + d) }

    component Arrow: Item {
        id: arrow
        // -1 towards the start, 1 towards the end.
        property int direction: 1
        readonly property alias pressed: press.pressed
        width: root.vertical ? root.arrow_breadth : root.arrow_length
        height: root.vertical ? root.arrow_length : root.arrow_breadth
        Canvas {
            anchors.fill: parent
            readonly property color tone: press.pressed || press.containsMouse ? Palette.colors.text_secondary : Palette.colors.text_faint
            readonly property bool upright: root.vertical
            onToneChanged: requestPaint()
            onUprightChanged: requestPaint()
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.beginPath()
                const w = width, h = height
                if (upright && arrow.direction < 0) { ctx.moveTo(0, h); ctx.lineTo(w / 2, 0); ctx.lineTo(w, h) }
                else if (upright) { ctx.moveTo(0, 0); ctx.lineTo(w / 2, h); ctx.lineTo(w, 0) }
                else if (arrow.direction < 0) { ctx.moveTo(w, 0); ctx.lineTo(0, h / 2); ctx.lineTo(w, h) }
                else { ctx.moveTo(0, 0); ctx.lineTo(w, h / 2); ctx.lineTo(0, h) }
                ctx.closePath()
                ctx.fillStyle = tone
                ctx.fill()
            }
        }
        MouseArea {
            id: press
            anchors.fill: parent
            anchors.margins: -3
            hoverEnabled: true
            onPressed: root.scroll_by(arrow.direction * root.step)
        }
        Timer {
            running: press.pressed
            interval: 60
            repeat: true
            triggeredOnStart: false
            onTriggered: root.scroll_by(arrow.direction * root.step)
        }
    }

    Arrow {
        objectName: "scroll_arrow_back"
        direction: -1
        x: root.vertical ? (root.width - width) / 2 : 2
        y: root.vertical ? 2 : (root.height - height) / 2
    }
    Arrow {
        objectName: "scroll_arrow_forward"
        direction: 1
        x: root.vertical ? (root.width - width) / 2 : root.width - 2 - width
        y: root.vertical ? root.height - 2 - height : (root.height - height) / 2
    }

    MouseArea {
        objectName: "scroll_track"
        x: root.vertical ? 0 : root.track_start
        y: root.vertical ? root.track_start : 0
        width: root.vertical ? root.width : root.track_length
        height: root.vertical ? root.track_length : root.height
        onPressed: (mouse) => {
            const at = root.vertical ? mouse.y : mouse.x
            root.scroll_by(at < root.thumb_offset ? -root.view_extent : root.view_extent)
        }
    }
    readonly property real thumb_offset: range > 0 ? (track_length - thumb_length) * position / range : 0
    Rectangle {
        objectName: "scroll_thumb"
        x: root.vertical ? (root.width - width) / 2 : root.track_start + root.thumb_offset
        y: root.vertical ? root.track_start + root.thumb_offset : (root.height - height) / 2
        width: root.vertical ? 6 : root.thumb_length
        height: root.vertical ? root.thumb_length : 6
        radius: 3
        color: drag.containsMouse || drag.pressed ? Palette.colors.text_faint : Palette.colors.border_strong
        MouseArea {
            id: drag
            anchors.fill: parent
            anchors.margins: -3
            hoverEnabled: true
            property real start_at: 0
            property real start_position: 0
            function along(mouse) {
                const p = mapToItem(root, mouse.x, mouse.y)
                return root.vertical ? p.y : p.x
            }
            onPressed: (mouse) => { start_at = along(mouse); start_position = root.position }
            onPositionChanged: (mouse) => {
                if (!pressed) return
                const free = root.track_length - root.thumb_length
                if (free <= 0) return
                root.scroll_to(start_position + (along(mouse) - start_at) * root.range / free)
            }
        }
    }
}
