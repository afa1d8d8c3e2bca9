// The code of an address being added: that this program reads it in that
// mailbox by itself when it does, where it went (or, while it is read here,
// that the user may type it anyway), the address its mail comes from
// when the service names it, the developer line
// (only when the handler puts a code there, never in a release build), the
// code field, Verify and Cancel.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Rectangle {
    id: root
    objectName: "address_code_form"
    implicitHeight: column.implicitHeight + 24 + 2
    radius: 8
    color: Palette.colors.surface
    border.width: 1
    border.color: Palette.colors.border_strong

    // The code is read in the address's own mailbox by this program.
    component AutoVerificationNote: SettingsBodyText {
        objectName: "address_auto_verify_note"
        font_size: 12.5
        color: Palette.colors.text_secondary
        text: SettingsStrings.code_sent_to(ServiceAccountGlobal.pending_address, Language.language)
    }
    // The code the service echoed, in a developer build only.
    component VerificationDevCodeLine: Text {
        objectName: "address_dev_line"
        text: TextFill.fill(MakerTexts.dev_code(Language.language), [ServiceAccountGlobal.dev_code])
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Fonts.font("Nunito", 12.5, 400)
        color: Palette.colors.dev_code_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ColumnLayout {
        id: column
        x: 12
        y: 1 + 12
        width: root.width - 24
        spacing: 8
        Loader {
            active: ServiceAccountGlobal.code_sent && ServiceAccountGlobal.auto_verify
            visible: active
            Layout.fillWidth: true
            sourceComponent: AutoVerificationNote {}
        }
        SettingsBodyText {
            objectName: "address_code_lead"
            Layout.fillWidth: true
            font_size: 12.5
            color: Palette.colors.text_muted
            // A code the automatic reading saw refused is spent, not unsent.
            text: !ServiceAccountGlobal.code_sent
                  ? (ServiceAccountGlobal.verify_error !== "" ? MakerTexts.code_refused_status(Language.language)
                                                              : MakerTexts.code_not_sent_status(Language.language))
                  : ServiceAccountGlobal.auto_verify ? MakerTexts.enter_it_yourself_label(Language.language)
                  : TextFill.fill(MakerTexts.address_code_sent(Language.language), [ServiceAccountGlobal.pending_address])
        }
        Loader {
            active: ServiceAccountGlobal.pending_sender !== ""
            visible: active
            Layout.fillWidth: true
            sourceComponent: Component {
                SettingsBodyText {
                    objectName: "address_code_sender"
                    font_size: 12.5
                    color: Palette.colors.text_muted
                    text: TextFill.fill(MakerTexts.code_sender(Language.language), [ServiceAccountGlobal.pending_sender])
                }
            }
        }
        Loader {
            active: ServiceAccountGlobal.dev_code !== ""
            visible: active
            Layout.fillWidth: true
            sourceComponent: VerificationDevCodeLine {}
        }
        SettingsTextField {
            objectName: "address_code_field"
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            autofocus: true
            placeholder: "123456"
            label: MakerTexts.verification_code_label(Language.language)
            text: ServiceAccountGlobal.code_input
            onTextChanged: if (ServiceAccountGlobal.code_input !== text) ServiceAccountGlobal.code_input = text
            onAccepted: ServiceAccountGlobal.verify_code()
        }
        RowLayout {
            spacing: 8
            SettingsChoiceChip {
                objectName: "address_code_verify"
                enabled: !ServiceAccountGlobal.address_busy && ServiceAccountGlobal.code_input !== ""
                text: MakerTexts.verify_label(Language.language)
                onClicked: ServiceAccountGlobal.verify_code()
            }
            SettingsButton {
                objectName: "address_code_cancel"
                Layout.minimumWidth: 40
                text: MakerTexts.cancel_label(Language.language)
                onClicked: ServiceAccountGlobal.close_address_form()
            }
            Item { Layout.fillWidth: true }
        }
    }
}
