// One button of the composer's title bar: 0 minimise or reopen, 1 maximise
// or restore, any other kind close.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property real kind: 2
    readonly property bool is_minimise: Math.abs(kind) < 1e-6
    readonly property bool is_maximise: Math.abs(kind - 1) < 1e-6
    readonly property string accessible_label: is_minimise
        ? (Composer.composer_minimised ? ComposerViewTexts.reopen_label(Language.language)
                                       : ComposerViewTexts.minimise_label(Language.language))
        : is_maximise
          ? (Composer.composer_maximised ? ComposerViewTexts.restore_label(Language.language)
                                         : ComposerViewTexts.maximise_label(Language.language))
          : SharedTexts.panel_close_label(Language.language)
    readonly property real icon_size: is_maximise ? 13 : 14

    width: 28
    height: 28
    Accessible.role: Accessible.Button
    Accessible.name: accessible_label
    Accessible.onPressAction: root.activate()

    function activate() {
        if (is_minimise) {
            Composer.composer_minimised = !Composer.composer_minimised
        } else if (is_maximise) {
            Composer.composer_maximised = !Composer.composer_maximised
            Composer.composer_minimised = false
        } else {
            Composer.close_requested()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: touch.containsMouse ? Palette.colors.title_button_hover : "transparent"
    }
    Icon {
        x: (28 - root.icon_size) / 2
        y: x
        size: root.icon_size
        source: root.is_minimise ? "minus" : root.is_maximise ? "maximize" : "close"
        tint: Palette.colors.on_accent
        Accessible.ignored: true
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activate()
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        root.activate()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 4 }
    }
}
