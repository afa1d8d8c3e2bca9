// The one-line link that brings a left-out signature back into the draft.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    readonly property int lang: Language.language
    height: 26
    implicitHeight: 26

    Text {
        objectName: "add_signature_link"
        textFormat: Text.PlainText
        height: 26
        text: SharedTexts.add_signature_label(root.lang)
        font.pointSize: 12 * 0.75
        font.weight: Font.DemiBold
        color: Palette.colors.link
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.Link
        Accessible.name: text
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
