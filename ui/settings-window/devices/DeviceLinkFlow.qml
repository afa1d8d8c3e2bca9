// The device-link flow of the signed-in device, under the "Add a device"
// row: one step panel at a time, chosen by the application's link step
// (Start, Failed, Expired DeviceLinkStartStep; Preparing DeviceLinkPreparingStep;
// Code DeviceLinkQrStep; Compare DeviceLinkCompareStep; Sending
// DeviceLinkSendingStep; Sent DeviceLinkSentStep).
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

FlowPanel {
    id: panel
    objectName: "link_device_panel"
    readonly property int step: DevicesGlobal.link_step
    readonly property real view_width: width - 32
    function at(value) { return panel.step === value }

    component Slot: Loader {
        x: 16
        width: panel.view_width
        visible: active
    }

    component DeviceLinkStartStep: ColumnLayout {
        objectName: "link_start_step"
        spacing: 8
        SettingsBodyText {
            objectName: "link_explanation"
            Layout.fillWidth: true
            font_size: 13
            color: Palette.colors.text_secondary
            text: DevicesTexts.link_explanation(Language.language)
        }
        SettingsStatusBadge {
            objectName: "link_status_badge"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            attention: true
            text: DevicesGlobal.link_step === LinkStep.Expired ? DevicesTexts.link_expired(Language.language) : DevicesGlobal.link_error
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 34
            spacing: 0
            SettingsChoiceChip {
                objectName: "show_qr_chip"
                text: SettingsStrings.show_qr_code(Language.language)
                onClicked: DevicesGlobal.start_link()
            }
            Item { Layout.fillWidth: true }
        }
    }

    component DeviceLinkPreparingStep: PairingStatusLine {
        objectName: "link_preparing_step"
        text: SettingsStrings.show_qr_code(Language.language)
    }

    component DeviceLinkQrStep: Item {
        objectName: "link_code_step"
        implicitWidth: 208 + 16 + column.implicitWidth
        implicitHeight: Math.max(208, column.implicitHeight)
        Rectangle {
            objectName: "link_qr_frame"
            width: 208
            height: 208
            radius: 8
            color: Palette.colors.qr_frame
            Accessible.role: Accessible.Graphic
            Accessible.name: DevicesTexts.qr_label(Language.language)
            Image {
                objectName: "link_qr_image"
                x: 4
                y: 4
                width: 200
                height: 200
                source: DevicesGlobal.link_qr
                smooth: false
                mipmap: false
                fillMode: Image.Stretch
                Accessible.role: Accessible.Graphic
            }
        }
        ColumnLayout {
            id: column
            x: 224
            width: Math.max(0, parent.width - 224)
            spacing: 6
            SettingsBodyText {
                Layout.fillWidth: true
                color: Palette.colors.text_secondary
                text: DevicesTexts.link_instruction(Language.language)
            }
            Text {
                objectName: "link_code_line"
                Layout.fillWidth: true
                Layout.preferredHeight: 36
                verticalAlignment: Text.AlignVCenter
                clip: true
                text: DevicesGlobal.link_code
                textFormat: Text.PlainText
                font.family: Fonts.mono_family
                font.pixelSize: 22
                font.weight: 700
                font.letterSpacing: 3
                color: Palette.colors.text_primary
                Accessible.role: Accessible.StaticText
                Accessible.name: DevicesGlobal.link_code
            }
            PairingStatusLine {
                objectName: "link_waiting_line"
                Layout.fillWidth: true
                text: DevicesTexts.link_waiting(Language.language) + DevicesGlobal.link_expires_in
            }
            // The button row keeps 6 px of its own above Cancel, after the
            // column's gap: 38 px in all for a 32 px button.
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 6
                spacing: 0
                SettingsButton {
                    objectName: "link_cancel_button"
                    Layout.minimumWidth: 40
                    text: SettingsStrings.pairing_cancel(Language.language)
                    onClicked: DevicesGlobal.cancel_link()
                }
                Item { Layout.fillWidth: true }
            }
        }
    }

    component DeviceLinkCompareStep: ColumnLayout {
        objectName: "link_check_step"
        spacing: 6
        SettingsBodyText {
            Layout.fillWidth: true
            color: Palette.colors.text_secondary
            text: DevicesTexts.link_check_instruction(Language.language)
        }
        PairingCodeText {
            objectName: "link_check_code"
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            text: DevicesGlobal.link_verification_code
        }
        SettingsBodyText {
            Layout.fillWidth: true
            font_size: 12.5
            color: Palette.colors.caution_text
            text: DevicesTexts.link_check_warning(Language.language)
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SettingsChoiceChip {
                objectName: "link_confirm_chip"
                Layout.alignment: Qt.AlignTop
                text: DevicesTexts.link_confirm(Language.language)
                onClicked: DevicesGlobal.confirm_link()
            }
            SettingsButton {
                objectName: "link_differs_button"
                Layout.alignment: Qt.AlignTop
                Layout.minimumWidth: 40
                text: DevicesTexts.link_differs(Language.language)
                onClicked: DevicesGlobal.cancel_link()
            }
            Item { Layout.fillWidth: true }
        }
    }

    component DeviceLinkSendingStep: PairingStatusLine {
        objectName: "link_sending_step"
        text: DevicesTexts.link_sending(Language.language)
    }

    component DeviceLinkSentStep: ColumnLayout {
        objectName: "link_sent_step"
        spacing: 8
        PairingDoneLine {
            Layout.fillWidth: true
            text: DevicesTexts.link_sent(Language.language)
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            SettingsButton {
                objectName: "link_done_button"
                Layout.minimumWidth: 40
                text: DevicesTexts.done(Language.language)
                onClicked: DevicesGlobal.reset_link_step()
            }
            Item { Layout.fillWidth: true }
        }
    }

    Slot {
        objectName: "link_start_slot"
        active: panel.at(LinkStep.Start) || panel.at(LinkStep.Failed) || panel.at(LinkStep.Expired)
        sourceComponent: DeviceLinkStartStep {}
    }
    Slot {
        objectName: "link_preparing_slot"
        active: panel.at(LinkStep.Preparing)
        sourceComponent: DeviceLinkPreparingStep {}
    }
    Slot {
        objectName: "link_code_slot"
        active: panel.at(LinkStep.Code)
        sourceComponent: DeviceLinkQrStep {}
    }
    Slot {
        objectName: "link_check_slot"
        active: panel.at(LinkStep.Compare)
        sourceComponent: DeviceLinkCompareStep {}
    }
    Slot {
        objectName: "link_sending_slot"
        active: panel.at(LinkStep.Sending)
        sourceComponent: DeviceLinkSendingStep {}
    }
    Slot {
        objectName: "link_sent_slot"
        active: panel.at(LinkStep.Sent)
        sourceComponent: DeviceLinkSentStep {}
    }
}
