// The update area of the banner stack: a new version offered, its
// installation with the current step and a progress bar, the restart
// waiting, or the failure with a retry.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "update_area"
    readonly property int state_value: Updater.update_state
    readonly property bool shown: state_value !== UpdateState.None && !Updater.banner_hidden
    implicitHeight: !shown ? 0 : state_value === UpdateState.Installing ? 62 : 44
    clip: true

    readonly property string step_text: SharedTexts.update_progress_text(
        Updater.update_phase_index, Updater.delta_usable, Updater.downloaded_amount, Updater.downloaded_unit,
        Updater.total_amount, Updater.total_unit, Language.language)

    // The line of the text column shown in the current state.
    component LineSlot: Loader {
        visible: active
        Layout.fillWidth: true
        Layout.preferredWidth: 0
    }
    // A button of the row, there only in the states it acts in.
    component ActionSlot: Loader {
        visible: active
        Layout.alignment: Qt.AlignVCenter
        Layout.preferredWidth: item ? item.implicitWidth : 0
        Layout.preferredHeight: 32
    }

    Item {
        anchors.fill: parent
        visible: root.shown
        Rectangle {
            anchors.fill: parent
            color: Palette.colors.update_background
        }
        Rectangle {
            y: root.height - 1
            width: root.width
            height: 1
            color: Palette.colors.update_line
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 10
            spacing: 10
            Icon {
                source: "download"
                size: 16
                tint: Palette.colors.update_text
                Layout.alignment: Qt.AlignVCenter
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                Layout.alignment: Qt.AlignVCenter
                spacing: 5
                LineSlot {
                    active: root.state_value === UpdateState.Offered || root.state_value === UpdateState.Installed
                    sourceComponent: UpdateStatusLine {}
                }
                LineSlot {
                    active: root.state_value === UpdateState.Failed
                    sourceComponent: UpdateFailureLine {}
                }
                LineSlot {
                    active: root.state_value === UpdateState.Installing
                    sourceComponent: UpdateProgressRow { step_text: root.step_text }
                }
            }
            ActionSlot {
                active: root.state_value === UpdateState.Offered
                sourceComponent: PushButton {
                    objectName: "update_later"
                    label: SharedTexts.later_label(Language.language)
                    onClicked: Updater.dismiss_update()
                }
            }
            ActionSlot {
                active: root.state_value === UpdateState.Offered
                sourceComponent: PushButton {
                    objectName: "update_install"
                    kind: PushButton.Primary
                    label: Updater.apt_installed ? SharedTexts.restart_label(Language.language)
                                                 : DesktopTexts.install_and_restart(Language.language)
                    onClicked: Updater.install_update()
                }
            }
            ActionSlot {
                active: root.state_value === UpdateState.Installed
                sourceComponent: PushButton {
                    objectName: "update_restart"
                    label: SharedTexts.restart_label(Language.language)
                    onClicked: Updater.restart_now()
                }
            }
            ActionSlot {
                active: root.state_value === UpdateState.Failed
                sourceComponent: PushButton {
                    objectName: "update_retry"
                    label: SharedTexts.try_again_label(Language.language)
                    onClicked: Updater.install_update()
                }
            }
        }
    }
}
