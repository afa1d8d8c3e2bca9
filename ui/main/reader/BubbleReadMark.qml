// The green double check under a sent bubble that someone read. While the
// pointer is over it, a dark bubble under it says who read the message; it
// reaches below the footer over the next message, so the reader draws this
// entry above the others meanwhile (`entry_index` names it).
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "bubble_read_mark"
    property string mark: ""
    property int entry_index: -1
    width: 14
    height: 22
    Accessible.role: Accessible.StaticText
    Accessible.name: mark

    // Leaving gives the place back only when no other mark took it
    // meanwhile, whichever of the leave and the enter came first.
    function give_back() {
        if (entry_index >= 0 && K.Reader.highlighted_entry === entry_index) K.Reader.highlighted_entry = -1
    }
    // A mark that goes away under the pointer gives its place back too.
    property bool hovered: false
    Component.onDestruction: if (hovered) give_back()

    Icon {
        y: 4
        source: "check_check"
        size: 14
        tint: K.Palette.colors.success_text
        Accessible.ignored: true
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
        onContainsMouseChanged: {
            root.hovered = containsMouse
            if (containsMouse) {
                if (root.entry_index >= 0) K.Reader.highlighted_entry = root.entry_index
            } else {
                root.give_back()
            }
        }
        Loader {
            active: area.containsMouse && root.mark !== ""
            sourceComponent: ReadReceiptTooltip {}
        }
    }
    // Who read the message, in a dark bubble under the mark.
    component ReadReceiptTooltip: Rectangle {
        objectName: "bubble_read_tooltip"
        x: 14 - width
        y: 24
        // 4 px between the text and every edge.
        width: tooltip_text.implicitWidth + 8
        height: tooltip_text.implicitHeight + 8
        radius: 4
        color: K.Palette.colors.hint_bubble
        Text {
            id: tooltip_text
            x: 4
            y: 4
            text: root.mark
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: K.Palette.colors.on_accent
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
