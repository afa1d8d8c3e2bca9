// The chip that switches the reply between everyone and the sender only;
// its text names the other choice.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Rectangle {
    id: root
    objectName: "reply_all_toggle"
    readonly property string label: Composer.reply_all
        ? ReplyTexts.reply_only_to_label(Language.language).split("%1").join(Composer.reply_to_name)
        : ReplyTexts.reply_all_chip_label(Language.language)

    width: chip_text.implicitWidth + 40
    height: 28
    radius: 6
    color: touch.containsMouse ? Palette.colors.hover_background : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: Composer.reply_all
    Accessible.onPressAction: Composer.toggle_reply_all()
    // Reached by Tab, pressed by Space or Return, with the kit's ring.
    activeFocusOnTab: true
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        Composer.toggle_reply_all()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        z: 1
        sourceComponent: FocusRing { corner_radius: 6 }
    }

    Icon {
        x: 10
        y: 7.5
        size: 13
        source: "users"
        tint: Palette.colors.text_secondary
        Accessible.ignored: true
    }
    Text {
        id: chip_text
        textFormat: Text.PlainText
        x: 30
        y: (28 - height) / 2
        text: root.label
        font.pointSize: 12.5 * 0.75
        font.weight: Font.DemiBold
        color: Palette.colors.text_secondary
        maximumLineCount: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: Composer.toggle_reply_all()
    }
}
