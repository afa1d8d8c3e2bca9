// The notice bar over the page column: the current notice's sentence in
// the window's language, in the error look for kind 1, with "Undo" for the
// two notices that can be taken back (15 and 22). The logic shows and
// clears the notice; the bar only follows it.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    readonly property int kind: SettingsState.toast.kind
    readonly property string text: SettingsStrings.settings_notice_text(kind, SettingsState.toast.text,
                                                                        SettingsState.toast.count, Language.language)
    readonly property bool error_look: Math.abs(kind - 1) < 1e-6
    readonly property bool undoable: Math.abs(kind - 15) < 1e-6 || Math.abs(kind - 22) < 1e-6

    Shadow {
        y: 4
        width: root.width
        height: root.height
        radius: 12
        blur: 12
        color: Palette.colors.settings_notice_shadow
    }
    Rectangle {
        objectName: "notice_box"
        anchors.fill: parent
        radius: 12
        border.width: 1
        color: root.error_look ? Palette.colors.settings_notice_error_background : Palette.colors.surface
        border.color: root.error_look ? Palette.colors.settings_notice_error_border : Palette.colors.border_strong
    }
    Text {
        objectName: "notice_text"
        x: 16
        width: Math.max(0, root.width - 32 - (undo.item ? undo.item.width + 8 : 0))
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font: Fonts.font("Nunito", 13.5, 400)
        color: root.error_look ? Palette.colors.settings_notice_error_text : Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: root.text
    }
    Loader {
        id: undo
        objectName: "notice_undo"
        active: root.undoable
        x: item ? root.width - item.width - 8 : 0
        y: item ? (root.height - item.height) / 2 : 0
        sourceComponent: SettingsFlatButton {
            width: implicitWidth
            height: Math.max(32, implicitHeight)
            label: SharedTexts.undo_label(Language.language)
            onClicked: root.undo()
        }
    }

    // Reads the notice at the moment of the click.
    function undo() {
        const notice = SettingsState.toast
        if (Math.abs(notice.kind - 22) < 1e-6) SettingsState.undo_notifications_requested()
        else SettingsState.undo_requested(notice.detail)
    }
}
