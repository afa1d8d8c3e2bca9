// The account-key transfer flow under its row: on the device that holds the
// key, the code of the receiving device is typed and the key sent
// (KeySendForm, then KeySentNotice); on the device without it, a pairing is
// prepared and its code shown until the key comes (KeyReceivePanel).
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

FlowPanel {
    id: panel
    objectName: "key_transfer_panel"
    readonly property bool here: DevicesGlobal.has_account_key
    readonly property int send_state: DevicesGlobal.key_code_state
    readonly property int receive_phase: DevicesGlobal.key_receive_step
    function is(value, n) { return Math.abs(value - n) < 1e-6 }

    component Slot: Loader {
        x: 16
        width: panel.width - 32
        visible: active
    }
    component Block: Loader {
        visible: active
        Layout.fillWidth: true
        Layout.preferredHeight: item ? item.implicitHeight : 0
    }
    component Title: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: Fonts.font("Nunito", 13, 600)
        color: Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    component KeyReceivePreparing: PairingStatusLine {
        objectName: "key_preparing_line"
        text: DevicesTexts.preparing_pairing(Language.language)
    }

    component KeyReceiveCodeStep: ColumnLayout {
        objectName: "key_receive_code_step"
        spacing: 8
        SettingsBodyText {
            objectName: "key_receive_instruction"
            Layout.fillWidth: true
            font_size: 13
            color: Palette.colors.text_secondary
            text: {
                const l = Language.language
                return DevicesTexts.receive_open(l) + DevicesTexts.receive_device(l) + DevicesTexts.receive_setup(l)
                     + SettingsStrings.settings_title(l) + " \u203a " + SettingsStrings.nav_devices(l) + " \u203a "
                     + DevicesTexts.receive_command(l) + DevicesTexts.receive_close(l)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            spacing: 8
            Rectangle {
                objectName: "key_receive_code_box"
                Layout.fillWidth: true
                // The code is never cut: the box stays at least as wide as it.
                Layout.minimumWidth: code_text.implicitWidth
                Layout.preferredHeight: 44
                radius: 8
                color: Palette.colors.surface
                border.width: 1
                border.color: Palette.colors.border_strong
                Text {
                    id: code_text
                    objectName: "key_receive_code"
                    anchors.centerIn: parent
                    text: DevicesGlobal.key_receive_code
                    textFormat: Text.PlainText
                    font.family: Fonts.mono_family
                    font.pixelSize: 18
                    font.letterSpacing: 3
                    color: Palette.colors.text_primary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            SettingsButton {
                objectName: "key_copy_button"
                Layout.minimumWidth: 40
                icon: DevicesGlobal.key_transfer_code_copied ? "check" : "copy"
                text: DevicesTexts.copy(Language.language)
                onClicked: {
                    DevicesGlobal.copy_to_clipboard(DevicesGlobal.key_receive_code)
                    DevicesGlobal.key_transfer_code_copied = true
                }
            }
        }
        PairingStatusLine {
            Layout.fillWidth: true
            text: DevicesGlobal.key_receive_step === KeyReceiveStep.Installing ? DevicesTexts.key_installing(Language.language)
                                                   : DevicesTexts.key_waiting(Language.language)
        }
    }

    component KeyReceiveMessage: SettingsStatusBadge {
        objectName: "key_receive_error"
        attention: true
        text: DevicesGlobal.key_receive_error
    }

    component KeySendForm: ColumnLayout {
        objectName: "key_send_panel"
        spacing: 8
        Component.onCompleted: field.settings_text_field_focus()
        Title { text: SettingsStrings.transfer_account_key(Language.language) }
        PairingCodePrompt {
            objectName: "key_send_label"
            text: SettingsStrings.code_on_new_device(Language.language)
        }
        PairingCodeField {
            id: field
            objectName: "key_send_field"
            placeholder: "XXXXX-XXXXX"
            label: SettingsStrings.code_on_new_device(Language.language)
            text: DevicesGlobal.key_code_input
            onEdited: (typed) => DevicesGlobal.key_code_input = typed
            onAccepted: DevicesGlobal.submit_key_code()
        }
        SettingsStatusBadge {
            objectName: "key_send_error"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            attention: true
            text: DevicesGlobal.key_code_error
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SettingsButton {
                objectName: "key_send_cancel"
                Layout.minimumWidth: 40
                Layout.alignment: Qt.AlignTop
                text: SettingsStrings.pairing_cancel(Language.language)
                enabled: Math.abs(DevicesGlobal.key_code_state - 1) >= 1e-6
                onClicked: DevicesGlobal.close_key_receive()
            }
            SettingsChoiceChip {
                objectName: "key_send_chip"
                text: SettingsStrings.send_key(Language.language)
                enabled: Math.abs(DevicesGlobal.key_code_state - 1) >= 1e-6 && DevicesGlobal.key_code_input !== ""
                onClicked: DevicesGlobal.submit_key_code()
            }
            Item { Layout.fillWidth: true }
        }
    }

    component KeySentNotice: ColumnLayout {
        objectName: "key_sent_step"
        spacing: 8
        PairingDoneLine {
            Layout.fillWidth: true
            text: SettingsStrings.key_sent_notice(Language.language)
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            SettingsButton {
                objectName: "key_sent_close"
                Layout.minimumWidth: 40
                text: DevicesTexts.flow_close(Language.language)
                onClicked: DevicesGlobal.close_key_receive()
            }
            Item { Layout.fillWidth: true }
        }
    }

    component KeyReceivePanel: ColumnLayout {
        objectName: "key_receive_panel"
        spacing: 8
        Title { text: SettingsStrings.transfer_from_other_device(Language.language) }
        Block {
            objectName: "key_preparing_slot"
            active: DevicesGlobal.key_receive_step === KeyReceiveStep.Preparing
            sourceComponent: KeyReceivePreparing {}
        }
        Block {
            objectName: "key_receive_code_slot"
            active: DevicesGlobal.key_receive_step === KeyReceiveStep.Code || DevicesGlobal.key_receive_step === KeyReceiveStep.Installing
            sourceComponent: KeyReceiveCodeStep {}
        }
        Block {
            objectName: "key_receive_error_slot"
            active: DevicesGlobal.key_receive_step === KeyReceiveStep.Failed
            sourceComponent: KeyReceiveMessage {}
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            SettingsButton {
                objectName: "key_receive_cancel"
                Layout.minimumWidth: 40
                text: SettingsStrings.pairing_cancel(Language.language)
                onClicked: DevicesGlobal.close_key_receive()
            }
            Item { Layout.fillWidth: true }
        }
    }

    Slot {
        objectName: "key_sent_slot"
        active: panel.here && panel.is(panel.send_state, 2)
        sourceComponent: KeySentNotice {}
    }
    Slot {
        objectName: "key_send_slot"
        active: panel.here && !panel.is(panel.send_state, 2)
        sourceComponent: KeySendForm {}
    }
    Slot {
        objectName: "key_receive_slot"
        active: !panel.here
        sourceComponent: KeyReceivePanel {}
    }
}
