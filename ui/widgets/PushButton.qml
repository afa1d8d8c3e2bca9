// The shared push button: a rounded rectangle with an optional icon before
// its caption, in one of three kinds (primary: accent fill, plain:
// transparent until hovered, neutral: filled neutral; any other value is
// plain). An outlined plain button is a white box with a thin border and a
// 13.5 px caption. A disabled button looks grey, shows the arrow and ignores
// clicks and accessibility presses.
import Kelvaran.Globals
import QtQuick
import "KeyPress.js" as KeyPress

Item {
    id: root
    enum Kind { Primary, Plain, Neutral }

    property string label: ""
    property int kind: PushButton.Plain
    // A plain button drawn on the surface colour with a thin border.
    property bool outlined: false
    readonly property bool outlined_plain: outlined && kind !== PushButton.Primary && kind !== PushButton.Neutral
    property string icon: ""
    // Whether assistive technology also finds the caption as a text of its
    // own, under the button that carries the same name.
    property bool caption_announced: false
    // The name assistive technology reads, when it differs from the caption
    // ("Change" read as "Edit servers").
    property string accessible_label: label
    signal clicked()

    readonly property bool hovered: touch.containsMouse
    readonly property color caption_color: !enabled ? Palette.colors.button_disabled_text
                                          : kind === PushButton.Primary ? Palette.colors.on_accent
                                          : Palette.colors.text_primary
    readonly property color background_color: !enabled ? Palette.colors.button_disabled
        : kind === PushButton.Primary ? (hovered ? Palette.colors.accent_hover : Palette.colors.accent_fixed)
        : kind === PushButton.Neutral ? (hovered ? Palette.colors.button_neutral_hover : Palette.colors.subtle_background)
        : outlined_plain ? (hovered ? Palette.colors.hover_background : Palette.colors.surface)
        : hovered ? Palette.colors.hover_background : "transparent"
    readonly property bool has_icon: icon !== ""
    readonly property real content_width: caption.implicitWidth + (has_icon ? 16 + 6 : 0)

    // The content row and its 12-px paddings, and never less than a 32 px
    // square to click, even with no caption and no icon.
    implicitWidth: Math.max(32, 12 + content_width + 12)
    // The row keeps its whole caption: the narrowest the button is laid out
    // is its preferred width. (A host that sets a smaller width itself gets
    // the caption cut at its end.)
    readonly property real minimum_width: implicitWidth
    implicitHeight: Math.max(32, caption.implicitHeight)
    Accessible.role: Accessible.Button
    Accessible.name: accessible_label
    // Whether it can be pressed now, as "true" or "false".
    Accessible.description: enabled ? "true" : "false"
    Accessible.onPressAction: if (root.enabled) root.clicked()
    // Reached by Tab, pressed by Space or Return.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        if (root.enabled) root.clicked()
    }

    Rectangle {
        objectName: "push_button_background"
        anchors.fill: parent
        radius: 8
        border.width: root.outlined_plain ? 1 : 0
        border.color: Palette.colors.border_strong
        color: root.background_color
    }
    Item {
        // The content row, centred when the button is wider than it.
        x: Math.max(12, (root.width - root.content_width) / 2)
        width: Math.min(root.content_width, Math.max(0, root.width - 24))
        height: root.height
        Loader {
            active: root.has_icon
            visible: active
            y: (root.height - 16) / 2
            sourceComponent: Icon {
                source: root.icon
                size: 16
                color: root.caption_color
                Accessible.ignored: true
            }
        }
        Text {
            id: caption
            textFormat: Text.PlainText
            text: root.label
            x: root.has_icon ? 16 + 6 : 0
            width: Math.max(0, parent.width - x)
            height: root.height
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            font.pointSize: (root.outlined_plain ? 13.5 : 13) * 0.75
            font.weight: Font.DemiBold
            color: root.caption_color
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: !root.caption_announced
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: root.enabled
        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.clicked()
    }
    // The ring exists only while the button holds the keyboard.
    property Item focus_ring: null
    onActiveFocusChanged: KeyPress.follow_focus(root, ring_component)
    Component {
        id: ring_component
        FocusRing { corner_radius: 8 }
    }
}
