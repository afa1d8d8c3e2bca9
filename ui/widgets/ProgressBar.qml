// Thin progress bar: a determinate fill from the left, or while `progress`
// is negative a pulsing third of the track.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property real progress: -1
    property string status_label: ""
    property color fill_color: Palette.colors.accent
    readonly property bool indeterminate: progress < 0
    readonly property string percent_text: indeterminate ? "" : String(Math.round(progress * 100))
    readonly property real fill_width: indeterminate ? width / 3 : Math.min(progress, 1) * width
    property real phase: 0

    implicitHeight: 6
    Accessible.role: Accessible.ProgressBar
    Accessible.name: status_label
    Accessible.description: percent_text

    NumberAnimation on phase {
        running: root.indeterminate && root.visible
        from: 0
        to: 1
        duration: 1600
        loops: Animation.Infinite
    }

    Rectangle {
        id: track
        width: root.width
        height: 6
        radius: 3
        color: Palette.colors.border_subtle
        clip: true

        Item {
            id: fill_layer
            height: 6
            width: root.fill_width
            opacity: root.indeterminate ? 0.65 + 0.35 * Math.sin(2 * Math.PI * root.phase) : 1
            Behavior on width { NumberAnimation { duration: 200 } }

            Rectangle {
                objectName: "progress_fill"
                visible: fill_layer.width >= 6
                width: fill_layer.width
                height: 6
                radius: 3
                color: root.fill_color
            }
            // A fill narrower than the track's rounded end is also cut to
            // that end: an item clips only to its rectangle, so this sliver
            // is drawn as the two rounded shapes' overlap.
            Loader {
                active: fill_layer.width > 0 && fill_layer.width < 6
                sourceComponent: Canvas {
                    objectName: "progress_fill_sliver"
                    readonly property real fill: fill_layer.width
                    readonly property real track: root.width
                    readonly property color tone: root.fill_color
                    width: 6
                    height: 6
                    onFillChanged: requestPaint()
                    onTrackChanged: requestPaint()
                    onToneChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.beginPath()
                        ctx.roundedRect(0, 0, Math.max(track, 6), 6, 3, 3)
                        ctx.clip()
                        const r = Math.min(3, fill / 2)
                        ctx.beginPath()
                        ctx.roundedRect(0, 0, fill, 6, r, r)
                        ctx.fillStyle = tone
                        ctx.fill()
                    }
                }
            }
        }
    }
}
