// A folded section of a digest (the list's introduction, or what follows
// its last message): a disclosure button and, while open, the text.
import QtQuick
import Kelvaran.Globals as K

Column {
    id: root
    property string title: ""
    property string text: ""
    property bool open: false
    property bool framed: true
    property real text_size: 13
    property color text_color: K.Palette.colors.text_secondary
    signal toggled()

    spacing: root.framed ? 6 : 4
    DisclosureButton {
        width: root.width
        text: root.title
        open: root.open
        onClicked: root.toggled()
    }
    Loader {
        active: root.open
        visible: active
        width: root.width
        sourceComponent: WrappedLabel {
            width: root.width
            text: root.text
            font_size: root.text_size
            color: root.text_color
        }
    }
}
