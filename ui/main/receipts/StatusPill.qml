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

    readonly property bool delivery: form === "delivery"
    readonly property int level: delivery ? (state_number === 1 ? 1 : state_number === 2 ? 2 : 5)
                                          : (state_number === 0 ? 0 : state_number === 1 ? 5 : 6)
    readonly property color foreground: level === 0 ? K.Palette.colors.status_pill_foreground_0
                                      : level === 1 ? K.Palette.colors.status_pill_foreground_1
                                      : level === 2 ? K.Palette.colors.status_pill_foreground_2
                                      : level === 5 ? K.Palette.colors.text_secondary : K.Palette.colors.text_muted

    height: 18
    radius: 9
    width: delivery ? Math.min(maximum_width, caption.implicitWidth + 27) : 21 + caption.implicitWidth + 6
    color: level === 0 ? K.Palette.colors.status_pill_background_0
         : level === 1 ? K.Palette.colors.status_pill_background_1
         : level === 2 ? K.Palette.colors.status_pill_background_2
         : level === 5 ? K.Palette.colors.status_pill_background_5 : "transparent"
    border.width: (delivery && level === 5) || (!delivery && level === 6) ? 1 : 0
    border.color: K.Palette.colors.border_strong
    Accessible.role: Accessible.StaticText
    Accessible.name: description

    Icon {
        x: 6
        y: 3.5
        name: root.delivery ? (root.level === 1 ? "alert_circle" : root.level === 2 ? "hourglass" : "paper_plane")
                            : (root.level === 0 ? "check_check" : root.level === 5 ? "trash" : "clock")
        size: 11
        tint: root.foreground
        Accessible.ignored: true
    }
    Text {
        id: caption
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
