// The sending identity's signature under the body, with the cross that
// leaves it out of this message; once left out, the link that brings it
// back. Neither shows without a signature.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    readonly property int lang: Language.language
    readonly property bool has_signature: Composer.signature_text !== ""

    implicitHeight: !has_signature ? 0 : Composer.signature_enabled ? signature.implicitHeight + 12 : 26
    height: implicitHeight

    Item {
        objectName: "signature_block"
        visible: root.has_signature && Composer.signature_enabled
        width: root.width
        height: root.height
        Accessible.role: Accessible.Grouping
        Accessible.name: ReplyTexts.signature_label(root.lang)
        Accessible.ignored: !visible

        Rectangle {
            width: parent.width
            height: 1
            color: Palette.colors.border_strong
        }
        Text {
            id: signature
            objectName: "signature_text"
            textFormat: Text.PlainText
            y: 8
            width: parent.width - 32
            text: Composer.signature_text
            wrapMode: Text.Wrap
            font.pointSize: 13 * 0.75
            color: Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        SquareIconButton {
            objectName: "remove_signature"
            x: parent.width - 24
            y: 4
            size: 24
            icon: "close"
            icon_color: Palette.colors.text_muted
            accessible_label: ReplyTexts.remove_signature_label(root.lang)
            onClicked: {
                Composer.signature_enabled = false
                Composer.signature_toggled(false)
            }
        }
    }
    Text {
        objectName: "add_signature_link"
        textFormat: Text.PlainText
        visible: root.has_signature && !Composer.signature_enabled
        height: 26
        text: SharedTexts.add_signature_label(root.lang)
        font.pointSize: 12 * 0.75
        font.weight: Font.DemiBold
        color: Palette.colors.link
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.Link
        Accessible.name: text
        Accessible.ignored: !visible
        Accessible.onPressAction: add_touch.add()
        MouseArea {
            id: add_touch
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            function add() {
                Composer.signature_enabled = true
                Composer.signature_toggled(true)
            }
            onClicked: add()
        }
    }
}
