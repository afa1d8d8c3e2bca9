// "Fix the address and resend", under a delivery that failed: the message
// opens again in the composer, addressed to the recipients it missed. A
// small bordered button: a pen icon 8 px in and its label 24 px in. It asks
// for the host's extra width and 32 px more, at least and by preference,
// and takes the width its host gives it: the send status panel gives no
// extra and stretches it over the panel's width, a bubble's footer gives
// the label's width, so it is as wide as its label and 32 px more. A host
// with little room sets `label_limit`: the label is then cut to that width
// rather than run past the button.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    property real extra_width: 0
    // The widest the label may be; negative: its whole width.
    property real label_limit: -1
    property string label_name: "fix_address_label"
    readonly property real label_width: caption.width
    signal clicked()
    implicitWidth: extra_width + 32
    implicitHeight: 26
    height: 26
    Accessible.role: Accessible.Button
    Accessible.name: caption.text
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 6
        border.width: 1
        border.color: K.Palette.colors.border_strong
        color: touch.containsMouse ? K.Palette.colors.hover_background : "transparent"
        Accessible.ignored: true
    }
    Icon {
        x: 8
        y: 7
        source: "pencil"
        size: 12
        tint: K.Palette.colors.text_primary
        Accessible.ignored: true
    }
    Text {
        id: caption
        objectName: root.label_name
        x: 24
        width: root.label_limit < 0 ? implicitWidth : Math.min(implicitWidth, root.label_limit)
        height: 26
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        text: K.SharedTexts.fix_address_label(K.Language.language)
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: K.Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        root.clicked()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 6 }
    }
}
