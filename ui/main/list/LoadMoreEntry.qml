// The footer of the message list while more messages can be fetched: a
// centred plain button over a thin line that runs across the whole entry,
// through the button's middle, behind it; disabled while any load runs.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property bool loading: false
    signal load_more()
    implicitHeight: 48

    Rectangle {
        objectName: "load_more_line"
        y: 23.5
        width: root.width
        height: 1
        color: Palette.colors.border_subtle
    }
    PushButton {
        id: button
        objectName: "load_more_button"
        kind: PushButton.Plain
        y: 8
        height: 32
        // Its own width cut to the pane's, never below its minimum.
        width: Math.max(minimum_width, Math.min(implicitWidth, root.width))
        x: Math.max(0, (root.width - width) / 2)
        caption_announced: true
        enabled: !root.loading
        label: SharedTexts.load_more_messages_label(Language.language)
        onClicked: if (enabled) root.load_more()
    }
}
