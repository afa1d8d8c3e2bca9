// The running version is no longer supported: a modal card over the whole
// window while the offered version installs, with its progress, the
// restart, or the failure and a retry. It cannot be dismissed: it holds
// the keyboard (Tab goes round its buttons) and Escape does nothing.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

ModalScope {
    id: root
    objectName: "version_unsupported_notice"
    readonly property real card_width: Math.min(width - 32, 440)
    readonly property int state_value: Updater.update_state
    readonly property bool installed: state_value === UpdateState.Installed
    readonly property bool failed: state_value === UpdateState.Failed
    readonly property string step_text: SharedTexts.update_progress_text(
        Updater.update_phase_index, Updater.delta_usable, Updater.downloaded_amount, Updater.downloaded_unit,
        Updater.total_amount, Updater.total_unit, Language.language)

    // A row holding one accent button against its right edge: the button's
    // own width within the column, never under its minimum, so a column
    // narrower than that lets it start at the left edge and run past.
    component ButtonRow: Item {
        id: button_row
        property string name: ""
        property string label: ""
        readonly property real minimum_width: button.minimum_width
        signal clicked()
        implicitHeight: 32
        PushButton {
            id: button
            objectName: button_row.name
            kind: PushButton.Primary
            height: 32
            width: Math.max(Math.min(implicitWidth, button_row.width), minimum_width)
            x: Math.max(button_row.width - width, 0)
            label: button_row.label
            onClicked: button_row.clicked()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Palette.colors.dialog_backdrop
        MouseArea { anchors.fill: parent }
    }
    Shadow {
        x: card.x
        y: card.y + 8
        width: card.width
        height: card.height
        radius: 14
        blur: 24
        color: Palette.colors.dialog_shadow
    }
    Rectangle {
        id: card
        objectName: "version_unsupported_card"
        width: root.card_width
        height: column.implicitHeight + 40
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        radius: 14
        color: Palette.colors.surface
        ColumnLayout {
            id: column
            x: 20
            y: 20
            width: Math.max(0, root.card_width - 40)
            spacing: 14
            Text {
                objectName: "version_unsupported_title"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: SharedTexts.update_required_label(Language.language)
                color: Palette.colors.text_primary
                font.pixelSize: 20
                font.weight: 800
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            HintText {
                objectName: "version_unsupported_sentence"
                Layout.fillWidth: true
                font_size: 14
                text: DesktopTexts.unsupported_lead(Language.language) + Updater.current_version
                      + DesktopTexts.unsupported_mid(Language.language) + Updater.new_version
                      + DesktopTexts.unsupported_size_lead(Language.language)
                      + SharedTexts.size_with_unit(Updater.update_size, Updater.update_size_unit, Language.language)
                      + DesktopTexts.unsupported_tail(Language.language)
            }
            Loader {
                active: root.failed
                visible: active
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                sourceComponent: NoticeBox {
                    objectName: "version_unsupported_failure"
                    text: SharedTexts.failed_status_text(Updater.update_error, Language.language)
                }
            }
            Loader {
                active: root.failed
                visible: active
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                Layout.preferredHeight: 32
                Layout.minimumWidth: item ? item.minimum_width : 0
                sourceComponent: ButtonRow {
                    name: "version_unsupported_retry"
                    label: SharedTexts.try_again_label(Language.language)
                    onClicked: Updater.install_update()
                }
            }
            Loader {
                active: root.installed
                visible: active
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                Layout.preferredHeight: 32
                Layout.minimumWidth: item ? item.minimum_width : 0
                sourceComponent: ButtonRow {
                    name: "version_unsupported_restart"
                    label: SharedTexts.restart_label(Language.language)
                    onClicked: Updater.restart_now()
                }
            }
            Loader {
                active: !root.installed && !root.failed
                visible: active
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                sourceComponent: Column {
                    spacing: 14
                    HintText {
                        objectName: "version_unsupported_progress_text"
                        width: parent.width
                        font_size: 12.5
                        color: Palette.colors.text_secondary
                        text: root.step_text
                    }
                    ProgressBar {
                        objectName: "version_unsupported_progress_bar"
                        width: parent.width
                        height: 6
                        progress: Updater.update_progress
                        status_label: root.step_text
                        fill_color: Palette.colors.live_dot
                    }
                }
            }
        }
    }
}
