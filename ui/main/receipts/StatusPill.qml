// A small pill-shaped status marker: a delivery's outcome (failed, delayed,
// sent) or a read receipt's (read, deleted unread, waiting).
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Rectangle {
    id: root
    // "delivery" or "read".
    property string form: "delivery"
    property int state_number: 0
    property string label: ""
    property string description: ""
    property real maximum_width: 256
    // A delivery that went well needs no words: the icon alone, the label
    // clipped away (the description still says it all).
    property bool compact: false
    // The same inputs under the names the status rows give them.
    property alias pill_tone: root.state_number
    property alias receipt_kind: root.state_number
    property alias pill_label: root.label
    property alias pill_description: root.description
    property alias pill_max_width: root.maximum_width
    property alias pill_compact: root.compact

    readonly property bool delivery: form === "delivery"
    readonly property int level: delivery ? (state_number === 1 ? 1 : state_number === 2 ? 2 : 5)
                                          : (state_number === 0 ? 0 : state_number === 1 ? 5 : 6)
    // The message banners' shared tone colours: 0 green, 1 red, 2 amber,
    // 5 an opaque neutral fill, 6 muted text without a fill.
    readonly property color foreground: K.Palette.status_tone_foreground(level, K.Palette.dark)

    height: 18
    radius: 9
    width: delivery ? Math.min(maximum_width, compact ? 23 : caption.implicitWidth + 27) : 21 + caption.implicitWidth + 6
    color: K.Palette.status_tone_background(level, K.Palette.dark)
    border.width: (delivery && level === 5) || (!delivery && level === 6) ? 1 : 0
    border.color: K.Palette.colors.border_strong
    Accessible.role: Accessible.StaticText
    Accessible.name: description

    Icon {
        x: 6
        y: 3.5
        source: root.delivery ? (root.level === 1 ? "alert_circle" : root.level === 2 ? "hourglass" : "paper_plane")
                            : (root.level === 0 ? "check_check" : root.level === 5 ? "trash" : "clock")
        size: 11
        tint: root.foreground
        Accessible.ignored: true
    }
    Text {
        id: caption
        visible: !root.compact
        x: 21
        width: Math.max(0, root.width - 27)
        height: 18
        verticalAlignment: Text.AlignVCenter
        text: root.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pointSize: 10.5 * 0.75
        font.weight: Font.DemiBold
        color: root.foreground
        Accessible.role: Accessible.StaticText
        Accessible.name: root.label
    }
}
