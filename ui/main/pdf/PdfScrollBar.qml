// A scroll bar of the PDF page stack, vertical along its right edge or
// horizontal along its bottom edge, shown only while the pages do not fit
// that way. The thumb follows the view and can be dragged; a press beside
// it moves the view by one view length towards the press.
import QtQuick
import Kelvaran.Globals as K

Item {
    id: root
    property Flickable view: null
    property bool horizontal: false
    readonly property real view_length: view ? (horizontal ? view.width : view.height) : 0
    readonly property real content_length: view ? (horizontal ? view.contentWidth : view.contentHeight) : 0
    readonly property real position: view ? (horizontal ? view.contentX : view.contentY) : 0
    readonly property bool needed: view !== null && content_length > view_length + 0.5
    // The track leaves room for the other bar at its end.
    readonly property real track_length: Math.max(0, view_length - 14)
    readonly property real thumb_length: needed ? Math.max(24, track_length * view_length / content_length) : 0
    readonly property real travel: Math.max(0, content_length - view_length)
    readonly property real thumb_offset: needed && travel > 0
                                         ? (track_length - thumb_length) * Math.max(0, Math.min(1, position / travel)) : 0

    visible: needed
    x: horizontal ? 0 : (view ? view.width - 14 : 0)
    y: horizontal ? (view ? view.height - 14 : 0) : 0
    width: horizontal ? track_length : 14
    height: horizontal ? 14 : track_length
    Accessible.ignored: true

    function move_to(value) {
        const v = Math.max(0, Math.min(root.travel, value))
        if (root.horizontal) root.view.contentX = v
        else root.view.contentY = v
    }

    Rectangle {
        objectName: root.horizontal ? "pdf_scroll_bar_horizontal" : "pdf_scroll_bar_vertical"
        x: root.horizontal ? root.thumb_offset : 4
        y: root.horizontal ? 4 : root.thumb_offset
        width: root.horizontal ? root.thumb_length : 6
        height: root.horizontal ? 6 : root.thumb_length
        radius: 3
        color: drag.containsMouse || drag.pressed ? K.Palette.colors.text_faint : K.Palette.colors.border_strong
        opacity: 0.9
    }
    MouseArea {
        id: drag
        anchors.fill: parent
        hoverEnabled: true
        // The page stack would take the drag as a flick.
        preventStealing: true
        property real start: 0
        property real start_position: 0
        property bool on_thumb: false
        function along(mouse) { return root.horizontal ? mouse.x : mouse.y }
        onPressed: (mouse) => {
            const p = along(mouse)
            on_thumb = p >= root.thumb_offset && p <= root.thumb_offset + root.thumb_length
            start = p
            start_position = root.position
            if (!on_thumb)
                root.move_to(root.position + (p < root.thumb_offset ? -1 : 1) * root.view_length)
        }
        onPositionChanged: (mouse) => {
            if (!pressed || !on_thumb || root.track_length <= root.thumb_length)
                return
            const ratio = root.travel / (root.track_length - root.thumb_length)
            root.move_to(start_position + (along(mouse) - start) * ratio)
        }
    }
}
