// The composer's Send button: paper plane and label on the accent, half
// transparent and inert unless the draft can be sent and no send runs; the
// icon turns into an arc while sending.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    readonly property bool ready: Composer.can_send && !Composer.send_in_progress
    readonly property string label_text: !Composer.event_mode ? SharedTexts.send_label(Language.language)
        : Composer.event_is_update ? SharedTexts.send_update_label(Language.language)
        : SharedTexts.send_invitation_label(Language.language)

    y: 6
    width: 12 + 14 + 8 + label.implicitWidth + 12
    height: 32
    opacity: ready ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: label_text + ComposerViewTexts.send_shortcut_suffix(Language.language)
    Accessible.onPressAction: if (root.ready) Composer.send_clicked()

    // A soft shadow 1 px under the button.
    Shadow {
        objectName: "send_shadow"
        y: 1
        width: root.width
        height: root.height
        radius: 4
        blur: 2
        color: Palette.colors.send_shadow
    }
    Rectangle {
        width: root.width
        height: root.height
        radius: 4
        color: touch.containsMouse && Composer.can_send ? Palette.colors.accent_hover : Palette.colors.accent_fixed
    }
    Icon {
        objectName: "send_icon"
        x: 12
        y: 9
        size: 14
        source: Composer.send_in_progress ? "spinner" : "send"
        tint: Palette.colors.on_accent
        Accessible.ignored: true
    }
    Text {
        id: label
        textFormat: Text.PlainText
        x: 12 + 14 + 8
        height: 32
        text: root.label_text
        verticalAlignment: Text.AlignVCenter
        font.pointSize: 13 * 0.75
        font.weight: Font.Bold
        color: Palette.colors.on_accent
        Accessible.ignored: true
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: root.ready
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: Composer.send_clicked()
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        if (root.ready) Composer.send_clicked()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 4 }
    }
}
