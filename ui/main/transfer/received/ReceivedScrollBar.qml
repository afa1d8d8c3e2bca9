// A slim vertical scroll bar along the right edge of a Flickable, shown
// only while its content is taller than the view; the thumb can be dragged.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property Flickable view: null
    readonly property real view_length: view ? view.height : 0
    readonly property real content_length: view ? view.contentHeight : 0
    readonly property bool needed: view !== null && content_length > view_length + 0.5
    readonly property real thumb_length: needed ? Math.max(24, view_length * view_length / content_length) : 0
    readonly property real travel: Math.max(0, content_length - view_length)

    visible: needed
    x: view ? view.x + view.width - 14 : 0
    y: view ? view.y : 0
    width: 14
    height: view_length
    Accessible.ignored: true

    Rectangle {
        id: thumb
        x: 4
        width: 6
        radius: 3
        height: root.thumb_length
        y: root.travel > 0 && root.view ? (root.view_length - root.thumb_length) * root.view.contentY / root.travel : 0
        color: Palette.colors.text_muted
        opacity: drag.pressed || drag.containsMouse ? 0.7 : 0.45
    }
    MouseArea {
        id: drag
        anchors.fill: parent
        hoverEnabled: true
        property real grab: 0
        onPressed: (mouse) => { grab = mouse.y - thumb.y }
        onPositionChanged: (mouse) => {
            if (!pressed || !root.view || root.view_length <= root.thumb_length) return
            const ratio = Math.max(0, Math.min(1, (mouse.y - grab) / (root.view_length - root.thumb_length)))
            root.view.contentY = ratio * root.travel
        }
    }
}
