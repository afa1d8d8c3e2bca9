// The join flow of the device being set up, under its row: the check code to
// compare on the other device (DeviceJoinConfirmStep, join step 2), what was
// installed (DeviceJoinDoneStep, 3) and the code typed from the other device
// (DeviceJoinCodeStep, 0, 1 or 4), one at a time.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

FlowPanel {
    id: panel
    objectName: "join_device_panel"
    readonly property int step: DevicesGlobal.join_step
    function at(value) { return Math.abs(panel.step - value) < 1e-6 }

    component Slot: Loader {
        x: 16
        width: panel.width - 32
        visible: active
    }

    component DeviceJoinCodeStep: ColumnLayout {
        objectName: "join_code_step"
        spacing: 6
        Component.onCompleted: field.settings_text_field_focus()
        PairingCodePrompt {
            text: SettingsStrings.code_on_other_device(Language.language)
            wrapMode: Text.WordWrap
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            spacing: 8
            PairingCodeField {
                id: field
                objectName: "join_code_field"
                label: SettingsStrings.code_on_other_device(Language.language)
                text: DevicesGlobal.join_code_input
                onEdited: (typed) => DevicesGlobal.join_code_input = typed
                onAccepted: DevicesGlobal.submit_join_code()
            }
            SettingsChoiceChip {
                objectName: "join_continue_chip"
                text: DevicesTexts.continue_label(Language.language)
                enabled: DevicesGlobal.join_code_input !== "" && Math.abs(DevicesGlobal.join_step - 1) >= 1e-6
                onClicked: DevicesGlobal.submit_join_code()
            }
        }
        SettingsStatusBadge {
            objectName: "join_message"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: implicitHeight
            pending: true
            text: DevicesGlobal.join_error
        }
    }

    component DeviceJoinConfirmStep: ColumnLayout {
        objectName: "join_check_step"
        spacing: 6
        SettingsBodyText {
            Layout.fillWidth: true
            color: Palette.colors.text_secondary
            text: DevicesTexts.join_check_instruction(Language.language)
        }
        PairingCodeText {
            objectName: "join_check_code"
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            text: DevicesGlobal.join_verification_code
        }
        PairingStatusLine {
            Layout.fillWidth: true
            text: DevicesTexts.join_waiting(Language.language)
        }
    }

    component DeviceJoinDoneStep: PairingDoneLine {
        objectName: "join_installed_step"
        // The installed summary: counts with their nouns, singular for exactly
        // 1 in English and German, for 0 and 1 in French.
        function noun(count, one, many) {
            const lang = Language.language
            const single = (Math.abs(lang - 1) < 1e-6 || Math.abs(lang - 2) < 1e-6) ? count === 1 : count <= 1
            return single ? one : many
        }
        function installed_summary() {
            const lang = Language.language
            const a = DevicesGlobal.joined_accounts, s = DevicesGlobal.joined_signatures, k = DevicesGlobal.joined_transfer_keys
            return a + noun(a, DevicesTexts.accounts_one(lang), DevicesTexts.accounts_many(lang)) + ", "
                 + s + noun(s, DevicesTexts.signatures_one(lang), DevicesTexts.signatures_many(lang)) + ", "
                 + k + noun(k, DevicesTexts.keys_one(lang), DevicesTexts.keys_many(lang))
                 + DevicesTexts.installed_end(lang)
        }
        text: installed_summary()
    }

    Slot {
        objectName: "join_check_slot"
        active: panel.at(2)
        sourceComponent: DeviceJoinConfirmStep {}
    }
    Slot {
        objectName: "join_installed_slot"
        active: panel.at(3)
        sourceComponent: DeviceJoinDoneStep {}
    }
    Slot {
        objectName: "join_code_slot"
        active: panel.at(0) || panel.at(1) || panel.at(4)
        sourceComponent: DeviceJoinCodeStep {}
    }
}
