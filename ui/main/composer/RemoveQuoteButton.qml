// The button of the unencrypted-reply warning that asks the logic to take
// the quote of the encrypted email out of the reply.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Rectangle {
    id: root
    readonly property real lang: Language.language
    objectName: "reply_security_remove_quote"
    width: remove_label.implicitWidth + 20
    height: 30
    radius: 6
    border.width: 1
    border.color: Palette.colors.remove_quote_border
    color: remove_area.containsMouse ? Palette.colors.remove_quote_hover : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: remove_label.text
    Accessible.onPressAction: Composer.remove_quote_clicked()
    Text {
        id: remove_label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: SharedTexts.remove_quote_label(root.lang)
        font.pointSize: 13 * 0.75
        font.weight: Font.Bold
        color: Palette.colors.google_notice_refused_text
        Accessible.ignored: true
    }
    MouseArea {
        id: remove_area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: Composer.remove_quote_clicked()
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        Composer.remove_quote_clicked()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 6 }
    }
}
